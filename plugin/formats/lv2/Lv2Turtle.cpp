// Writes one LV2 bundle's turtle files (manifest.ttl, dsp.ttl, ui.ttl, presets.ttl) from the
// parameter table, the port layout and the factory presets, at build time:
//   dovrik_lv2_turtle CHANNELS BINARY_FILE_NAME BUNDLE_DIR
// Numbers are written as the shortest text that reads back as the very float the code uses, so a
// host's default and range are the plug-in's bit for bit.
#include "Lv2Layout.h"
#include "Presets.h"
#include "ProductVersion.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace
{
using namespace dovrik;
using namespace dovrik::lv2;

std::string number(float value)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    // A turtle decimal needs a point; exponents do not occur for these ranges.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

const char* prefixes = "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                       "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                       "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                       "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                       "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
                       "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                       "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                       "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                       "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                       "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                       "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                       "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";

// A preset's URI: the plug-in's, with the preset's name in lower case, words joined by hyphens
// ("Kick / Snare" is #kick-snare).
std::string presetUri(const Identity& identity, const Preset& preset)
{
    std::string slug;
    bool gap = false;
    for (const char* c = preset.name; *c != '\0'; ++c)
    {
        const char ch = *c;
        const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
        const bool capital = ch >= 'A' && ch <= 'Z';
        if (letter || capital)
        {
            if (gap && !slug.empty())
                slug += '-';
            slug += capital ? static_cast<char>(ch - 'A' + 'a') : ch;
            gap = false;
        }
        else
            gap = true;
    }
    return std::string(pluginUri(identity)) + "#" + slug;
}

std::string manifest(const Identity& identity, const std::string& binary)
{
    std::ostringstream out;
    out << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n\n"
        << "<" << pluginUri(identity) << ">\n\ta lv2:Plugin ;\n\tlv2:binary <" << binary
        << "> ;\n\trdfs:seeAlso <dsp.ttl> .\n\n"
        << "<" << uiUri(identity) << ">\n\ta ui:X11UI ;\n\tlv2:binary <" << binary
        << "> ;\n\trdfs:seeAlso <ui.ttl> .\n";
    for (const auto& preset : factoryPresets)
        out << "\n<" << presetUri(identity, preset) << ">\n\ta pset:Preset ;\n\tlv2:appliesTo <"
            << pluginUri(identity) << "> ;\n\trdfs:seeAlso <presets.ttl> .\n";
    return out.str();
}

// The factory presets: the five compressor controls' port values and none for Bypass or the host's
// lv2:enabled port, so applying one leaves both as they are.
std::string presets(const Identity& identity)
{
    std::ostringstream out;
    out << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
    for (const auto& preset : factoryPresets)
    {
        out << "\n<" << presetUri(identity, preset) << ">\n\ta pset:Preset ;\n\tlv2:appliesTo <"
            << pluginUri(identity) << "> ;\n\trdfs:label \"" << preset.name << "\" ;\n\trdfs:comment \""
            << preset.description << "\" ;\n\tlv2:port";
        for (int i = 0; i < numControls; ++i)
            out << (i == 0 ? " [\n" : " , [\n") << "\t\tlv2:symbol \""
                << parameterTable[static_cast<std::size_t>(i)].key << "\" ;\n\t\tpset:value "
                << number(preset.controls[static_cast<std::size_t>(i)]) << "\n\t]";
        out << " .\n";
    }
    return out.str();
}

void audioPort(std::ostream& out, const char* direction, std::uint32_t index, const char* symbolStem,
               const char* nameStem, int channel)
{
    out << "\t\ta lv2:" << direction << " , lv2:AudioPort ;\n\t\tlv2:index " << index
        << " ;\n\t\tlv2:symbol \"" << symbolStem << channel << "\" ;\n\t\tlv2:name \"" << nameStem << channel
        << "\" ;\n";
}

std::string dsp(const Identity& identity)
{
    const PortLayout layout{identity.numChannels};
    std::ostringstream out;
    out << prefixes << "<" << pluginUri(identity) << ">\n"
        << "\ta lv2:Plugin , lv2:CompressorPlugin , doap:Project ;\n"
        << "\tdoap:name \"" << identity.name << "\" ;\n"
        << "\tdoap:license <https://www.gnu.org/licenses/gpl-3.0.html> ;\n"
        << "\tdoap:maintainer [\n\t\ta foaf:Organization ;\n\t\tfoaf:name \"" << vendorName
        << "\" ;\n\t\tfoaf:homepage <" << DOVRIK_WEBSITE << ">\n\t] ;\n"
        << "\tlv2:minorVersion " << (versionNumber / 10) % 10 << " ;\n"
        << "\tlv2:microVersion " << versionNumber % 10 << " ;\n"
        << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options ;\n"
        << "\topts:supportedOption bufs:maxBlockLength ;\n"
        << "\tlv2:extensionData state:interface ;\n"
        << "\tui:ui <" << uiUri(identity) << "> ;\n"
        << "\tlv2:port [\n";
    bool first = true;
    const auto next = [&]
    {
        if (!first)
            out << "\t] , [\n";
        first = false;
    };
    for (int c = 0; c < identity.numChannels; ++c)
    {
        next();
        audioPort(out, "InputPort", layout.audioIn(c), "audio_in_", "Audio In ", c + 1);
    }
    for (int c = 0; c < identity.numChannels; ++c)
    {
        next();
        audioPort(out, "OutputPort", layout.audioOut(c), "audio_out_", "Audio Out ", c + 1);
    }
    for (const auto& info : parameterTable)
    {
        next();
        out << "\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:index " << layout.parameter(info.index)
            << " ;\n\t\tlv2:symbol \"" << info.key << "\" ;\n\t\tlv2:name \"" << info.name
            << "\" ;\n\t\tlv2:default " << number(info.defaultNative) << " ;\n\t\tlv2:minimum "
            << number(info.range.lowFloat()) << " ;\n\t\tlv2:maximum " << number(info.range.highFloat())
            << " ;\n";
        const std::string unit = info.unit;
        if (unit == "dB")
            out << "\t\tunits:unit units:db ;\n";
        else if (unit == "ms")
            out << "\t\tunits:unit units:ms ;\n";
        if (info.index == bypassIndex)
            out << "\t\tlv2:portProperty lv2:toggled ;\n"
                << "\t\tlv2:scalePoint [ rdfs:label \"" << info.text(0.0f)
                << "\" ; rdf:value 0.0 ] , [ rdfs:label \"" << info.text(1.0f) << "\" ; rdf:value 1.0 ] ;\n";
        if (info.index == ratioIndex)
            out << "\t\tlv2:portProperty pprop:logarithmic ;\n";
    }
    next();
    out << "\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:index " << layout.enabled()
        << " ;\n\t\tlv2:symbol \"" << enabledSymbol << "\" ;\n\t\tlv2:name \"Enabled\" ;\n"
        << "\t\tlv2:designation lv2:enabled ;\n\t\tlv2:default 1 ;\n\t\tlv2:minimum 0 ;\n"
        << "\t\tlv2:maximum 1 ;\n\t\tlv2:portProperty lv2:toggled , pprop:notOnGUI ;\n";
    for (int m = 0; m < PortLayout::numMeters; ++m)
    {
        next();
        const auto& meter = meterTable[m];
        out << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n\t\tlv2:index " << layout.meter(m)
            << " ;\n\t\tlv2:symbol \"" << meter.symbol << "\" ;\n\t\tlv2:name \"" << meter.name
            << "\" ;\n\t\tlv2:minimum " << number(meter.minimum) << " ;\n\t\tlv2:maximum "
            << number(meter.maximum) << " ;\n\t\tunits:unit units:db ;\n";
    }
    for (int c = 0; c < identity.numChannels; ++c)
    {
        next();
        audioPort(out, "InputPort", layout.keyIn(c), "key_in_", "Sidechain In ", c + 1);
        out << "\t\tlv2:portProperty lv2:isSideChain , lv2:connectionOptional ;\n";
    }
    next();
    out << "\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:index " << layout.sidechain()
        << " ;\n\t\tlv2:symbol \"" << sidechainSwitch.key << "\" ;\n\t\tlv2:name \"" << sidechainSwitch.name
        << "\" ;\n\t\tlv2:default 0 ;\n\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 1 ;\n"
        << "\t\tlv2:portProperty lv2:toggled ;\n"
        << "\t\tlv2:scalePoint [ rdfs:label \"" << sidechainSwitch.text(0.0f)
        << "\" ; rdf:value 0.0 ] , [ rdfs:label \"" << sidechainSwitch.text(1.0f)
        << "\" ; rdf:value 1.0 ] ;\n";
    next();
    out << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n\t\tlv2:index " << layout.keyArriving()
        << " ;\n\t\tlv2:symbol \"" << keyArrivingSymbol << "\" ;\n\t\tlv2:name \"Key Arriving\" ;\n"
        << "\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 1 ;\n\t\tlv2:portProperty lv2:toggled ;\n";
    out << "\t] .\n";
    return out.str();
}

std::string ui(const Identity& identity)
{
    const PortLayout layout{identity.numChannels};
    std::ostringstream out;
    out << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n\n"
        << "<" << uiUri(identity) << ">\n"
        << "\tlv2:requiredFeature ui:idleInterface , ui:parent ;\n"
        << "\tlv2:optionalFeature ui:resize , ui:touch , ui:noUserResize ;\n"
        << "\tlv2:extensionData ui:idleInterface ;\n";
    const std::uint32_t notified[] = {layout.meter(0), layout.meter(1), layout.keyArriving()};
    for (std::size_t i = 0; i < std::size(notified); ++i)
        out << "\tui:portNotification [\n\t\tui:plugin <" << pluginUri(identity) << "> ;\n\t\tui:portIndex "
            << notified[i] << " ;\n\t\tui:protocol ui:floatProtocol\n\t]"
            << (i + 1 < std::size(notified) ? " ;\n" : " .\n");
    return out.str();
}

bool write(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file)
        std::cerr << "dovrik_lv2_turtle: cannot write " << path << "\n";
    return static_cast<bool>(file);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || (std::string(argv[1]) != "1" && std::string(argv[1]) != "2"))
    {
        std::cerr << "usage: dovrik_lv2_turtle CHANNELS BINARY_FILE_NAME BUNDLE_DIR\n";
        return 2;
    }
    const Identity& identity = std::string(argv[1]) == "2" ? stereoIdentity : monoIdentity;
    const std::string dir = argv[3];
    const bool ok = write(dir + "/manifest.ttl", manifest(identity, argv[2])) &&
                    write(dir + "/dsp.ttl", dsp(identity)) && write(dir + "/ui.ttl", ui(identity)) &&
                    write(dir + "/presets.ttl", presets(identity));
    return ok ? 0 : 1;
}
