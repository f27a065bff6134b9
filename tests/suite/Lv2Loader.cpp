// The LV2 build through dlopen and lv2_descriptor, with our bare LV2 host (hosts/lv2): the
// host owns the control ports (native units) and keeps them with the plug-in's state property, as
// hosts keep a preset; the plug-in's names and channels come from the bundle's turtle, as an LV2
// host reads them.
#include "Lv2RawHost.h"
#include "Lv2StateText.h"
#include "PluginLoader.h"

#include <lv2/ui/ui.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace dovrik_suite
{
namespace
{
using lv2_raw_host::Instance;
using lv2_raw_host::Library;
using lv2_raw_host::StoredState;

// The port names of dsp.ttl by index, and the audio inputs and outputs it declares.
struct Turtle
{
    std::string name;
    std::string vendor;
    std::vector<std::string> portNames;
    int audioInputs = 0;
    int keyInputs = 0;
    int audioOutputs = 0;
};

std::string textBetweenQuotes(const std::string& line)
{
    const auto first = line.find('"');
    const auto last = line.rfind('"');
    return first == std::string::npos || last == first ? std::string()
                                                       : line.substr(first + 1, last - first - 1);
}

Turtle readTurtle(const std::string& path)
{
    Turtle turtle;
    std::ifstream file(path);
    std::string line;
    std::string kind;
    std::size_t index = 0;
    while (std::getline(file, line))
    {
        if (line.find("doap:name") != std::string::npos)
            turtle.name = textBetweenQuotes(line);
        else if (line.find("foaf:name") != std::string::npos)
            turtle.vendor = textBetweenQuotes(line);
        else if (line.find("lv2:InputPort") != std::string::npos ||
                 line.find("lv2:OutputPort") != std::string::npos)
        {
            kind = line;
            if (line.find("lv2:AudioPort") != std::string::npos)
                ++(line.find("lv2:InputPort") != std::string::npos ? turtle.audioInputs
                                                                   : turtle.audioOutputs);
        }
        else if (line.find("lv2:isSideChain") != std::string::npos)
        {
            // A key input, counted apart from the main ones.
            --turtle.audioInputs;
            ++turtle.keyInputs;
        }
        else if (const auto at = line.find("lv2:index"); at != std::string::npos)
            index = static_cast<std::size_t>(std::strtoul(line.c_str() + at + 9, nullptr, 10));
        else if (line.find("lv2:name") != std::string::npos)
        {
            if (turtle.portNames.size() <= index)
                turtle.portNames.resize(index + 1);
            turtle.portNames[index] = textBetweenQuotes(line);
        }
    }
    return turtle;
}

class Lv2Plugin final : public Plugin
{
public:
    Lv2Plugin(const Deliverable& d, std::unique_ptr<Library> opened)
        : identity(*d.identity), library(std::move(opened)), layout{d.identity->numChannels},
          turtle(readTurtle(std::string(d.lv2Bundle) + "/dsp.ttl"))
    {
        for (const auto& info : dovrik::parameterTable)
            ports[static_cast<std::size_t>(info.index)] = info.defaultNative;
    }

    std::string name() override { return turtle.name; }
    std::string vendor() override { return turtle.vendor; }
    int inputChannels() override { return turtle.audioInputs; }
    int outputChannels() override { return turtle.audioOutputs; }
    int parameterCount() override
    {
        int count = 0;
        for (std::uint32_t port = 0; port < turtle.portNames.size(); ++port)
            count +=
                layout.parameterOf(port) >= 0 || (turtle.keyInputs > 0 && port == layout.sidechain()) ? 1 : 0;
        return count;
    }
    int keyChannels() override { return turtle.keyInputs; }
    std::string parameterName(int index) override
    {
        const auto port = index == dovrik::sidechainIndex ? layout.sidechain() : layout.parameter(index);
        return port < turtle.portNames.size() ? turtle.portNames[port] : std::string();
    }
    std::optional<std::string> displayText(int, float) override { return std::nullopt; }
    void setParameter(int index, float hostValue) override
    {
        setRawParameter(
            index, index == dovrik::sidechainIndex
                       ? dovrik::sidechainSwitch.fromNormalised(hostValue)
                       : dovrik::parameterTable[static_cast<std::size_t>(index)].fromNormalised(hostValue));
    }
    float carriedHostValue(int index, float hostValue) override
    {
        const auto& info = dovrik::parameterTable[static_cast<std::size_t>(index)];
        return std::clamp(info.toNormalised(info.range.clamp(info.fromNormalised(hostValue))), 0.0f, 1.0f);
    }
    void setRawParameter(int index, double value) override
    {
        if (index >= 0 && index <= dovrik::sidechainIndex) // a host has no port to write for any other
            port(index) = static_cast<float>(value);
    }
    double parameter(int index) override
    {
        // What the plug-in ran with: the settings of its saved state.
        const auto& info = dovrik::parameterTable[static_cast<std::size_t>(index)];
        const auto settings = chunkText();
        const std::string key = std::string(" ") + info.key + "=\"";
        const auto at = settings.find(key);
        if (at == std::string::npos)
            return std::nan("");
        return info.toNormalised(std::strtof(settings.c_str() + at + key.size(), nullptr));
    }
    bool start(double rate, int maxBlock) override
    {
        if (rate != 48000.0) // the raw host instantiates at 48 kHz
            return false;
        features.maxBlockLength = maxBlock;
        instance = std::make_unique<Instance>(*library, identity, features.get(), 1);
        if (instance->handle == nullptr)
            return false;
        std::memcpy(instance->controls, ports, sizeof ports);
        instance->sidechain = sidechainPort;
        return true;
    }
    void process(float* const* inputs, float* const* outputs, int frames) override
    {
        for (int c = 0; c < identity.numChannels; ++c)
        {
            connect(layout.audioIn(c), inputs != nullptr ? inputs[c] : nullptr);
            connect(layout.audioOut(c), outputs[c]);
        }
        instance->run(static_cast<std::uint32_t>(frames));
    }
    bool processWithKey(float* const* inputs, float* const* outputs, const float* const* key, int keyChannels,
                        int frames) override
    {
        // A key of fewer runs than ports leaves the others unconnected, as a host does with a
        // connectionOptional port it has nothing for.
        for (int c = 0; c < identity.numChannels; ++c)
            connect(layout.keyIn(c),
                    key != nullptr && c < keyChannels ? const_cast<float*>(key[c]) : nullptr);
        process(inputs, outputs, frames);
        for (int c = 0; c < identity.numChannels; ++c)
            connect(layout.keyIn(c), nullptr);
        return true;
    }
    void processWithoutBuffers(int frames) override
    {
        for (int c = 0; c < identity.numChannels; ++c)
        {
            connect(layout.audioIn(c), nullptr);
            connect(layout.audioOut(c), nullptr);
        }
        instance->run(static_cast<std::uint32_t>(frames));
    }
    // The UI of the same library in the host's window, with the host's idle calls every few
    // milliseconds; its port writes go nowhere.
    bool showEditor(unsigned long parent, int milliseconds) override
    {
        auto* entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library->handle, "lv2ui_descriptor"));
        const LV2UI_Descriptor* ui = entry != nullptr ? entry(0) : nullptr;
        if (ui == nullptr)
            return false;
        const auto* idle =
            static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface));
        const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(parent)};
        const LV2_Feature* uiFeatures[]{&parentFeature, nullptr};
        LV2UI_Widget widget = nullptr;
        LV2UI_Handle handle = ui->instantiate(
            ui, dovrik::lv2::pluginUri(identity), "",
            [](LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {}, this, &widget,
            uiFeatures);
        if (handle == nullptr || idle == nullptr)
        {
            if (handle != nullptr)
                ui->cleanup(handle);
            return false;
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end)
        {
            idle->idle(handle);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ui->cleanup(handle);
        return true;
    }
    // The host's ports, then the text of the plug-in's state property: a string whose size counts
    // its terminating zero, which a host keeps with it and which is added back on loading.
    std::vector<std::uint8_t> saveState() override
    {
        std::vector<std::uint8_t> bytes(sizeof ports);
        std::memcpy(bytes.data(), instance != nullptr ? instance->controls : ports, sizeof ports);
        auto text = storedText();
        if (!text.empty() && text.back() == '\0')
            text.pop_back();
        bytes.insert(bytes.end(), text.begin(), text.end());
        return bytes;
    }
    bool loadState(const std::vector<std::uint8_t>& bytes) override
    {
        if (bytes.size() >= sizeof ports)
        {
            std::memcpy(ports, bytes.data(), sizeof ports);
            if (instance != nullptr)
                std::memcpy(instance->controls, ports, sizeof ports);
        }
        if (instance == nullptr)
            return false;
        StoredState stored;
        const std::size_t skip = std::min(bytes.size(), sizeof ports);
        stored.properties[map(dovrik::lv2::stateKey(identity).c_str())] = {
            std::string(bytes.begin() + static_cast<long>(skip), bytes.end()) + '\0', map(LV2_ATOM__String),
            LV2_STATE_IS_POD};
        return instance->restore(stored) == LV2_STATE_SUCCESS;
    }

private:
    float& port(int index)
    {
        if (index == dovrik::sidechainIndex)
            return instance != nullptr ? instance->sidechain : sidechainPort;
        return (instance != nullptr ? instance->controls : ports)[static_cast<std::size_t>(index)];
    }
    void connect(std::uint32_t port, float* data)
    {
        instance->descriptor->connect_port(instance->handle, port, data);
    }
    std::string storedText()
    {
        if (instance == nullptr)
            return {};
        StoredState stored;
        if (instance->save(stored) != LV2_STATE_SUCCESS)
            return {};
        const auto found = stored.properties.find(map(dovrik::lv2::stateKey(identity).c_str()));
        return found == stored.properties.end() ? std::string() : found->second.value;
    }
    std::string chunkText()
    {
        auto text = storedText();
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        const auto bytes = dovrik::lv2::decodeStateText(text);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }

    const dovrik::Identity& identity;
    std::unique_ptr<Library> library;
    const dovrik::lv2::PortLayout layout;
    Turtle turtle;
    lv2_raw_host::HostFeatures features{0};
    lv2_raw_host::UridMap& map = features.map;
    float ports[dovrik::numParameters]{};
    float sidechainPort = 0.0f;
    std::unique_ptr<Instance> instance;
};
} // namespace

std::unique_ptr<Plugin> createLv2(const Deliverable& d, std::string& error)
{
    const std::string path = std::string(d.lv2Bundle) + "/" + d.identity->fileName + ".so";
    auto library = std::make_unique<Library>(path.c_str());
    if (library->handle == nullptr || library->descriptor == nullptr)
    {
        error = "cannot load " + path;
        return nullptr;
    }
    return std::make_unique<Lv2Plugin>(d, std::move(library));
}
} // namespace dovrik_suite
