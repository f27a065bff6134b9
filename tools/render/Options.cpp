#include "Options.h"

#include "CommandLine.h"

#include "ParameterTable.h"
#include "Presets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>

namespace dovrik::render
{
namespace
{
std::string rangeText(int index)
{
    const auto range = nativeRange(index);
    switch (index)
    {
    case ratioIndex:
        return "1:60 to 60:1";
    case attackIndex:
    case releaseIndex:
        return formatOneDecimal(range.low) + " to " + formatOneDecimal(range.high) + " ms";
    default:
        return decibelText(range.low) + " to " + decibelText(range.high);
    }
}

const char* valueHint(int index)
{
    switch (index)
    {
    case ratioIndex:
        return "a ratio such as 4, 4:1 or 1:2";
    case attackIndex:
    case releaseIndex:
        return "a time in ms";
    default:
        return "a level in dB";
    }
}

std::optional<int> parseInteger(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<float> parseFloat(std::string_view text)
{
    float value = 0.0f;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

const ParameterInfo* namedParameter(std::string_view name)
{
    for (const auto& info : parameterTable)
        if (name == info.key)
            return &info;
    return nullptr;
}

ParameterRequest namedRequest(const ParameterInfo& info, const std::string& option, std::string_view text)
{
    const std::string written = option + " " + std::string(text);
    const auto native = info.parse(text);
    if (info.index == bypassIndex)
    {
        if (!native)
            throw UsageError(written + ": not a switch (write on or off)");
        return {ParameterRequest::Kind::named, info.index, *native, written};
    }
    if (!native)
        throw UsageError(written + ": not " + valueHint(info.index));
    const auto range = nativeRange(info.index);
    if (!(*native >= range.low && *native <= range.high))
    {
        // -r 48000 is a sample rate typed as sox users type it.
        const auto whole = parseInteger(text);
        const bool looksLikeRate = info.index == ratioIndex && whole && *whole >= 4000 && *whole <= maxRate;
        throw UsageError(written + ": out of range (" + rangeText(info.index) + ")" +
                         (looksLikeRate
                              ? "; -r is the ratio: for a sample rate write --rate " + std::string(text)
                              : std::string()));
    }
    return {ParameterRequest::Kind::named, info.index, *native, written};
}

ParameterRequest rawRequest(std::string_view text)
{
    const std::string written = "--param " + std::string(text);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos)
        throw UsageError(written + ": write INDEX=VALUE, for example --param 1=0.25");
    const auto index = parseInteger(text.substr(0, equals));
    const auto value = parseFloat(text.substr(equals + 1));
    if (!index || *index < 0)
        throw UsageError(written + ": the index must be a whole number from 0");
    if (!value || *value < 0.0f || *value > 1.0f)
        throw UsageError(written + ": the value must be a host value from 0 to 1");
    return {ParameterRequest::Kind::raw, *index, *value, written};
}

struct FormatName
{
    const char* name;
    FormatChoice format;
};
// In the order --help and the messages list them; the first name of a format is its extension.
constexpr FormatName formatNames[] = {
    {"wav", FormatChoice::wav},   {"aiff", FormatChoice::aiff}, {"aif", FormatChoice::aiff},
    {"flac", FormatChoice::flac}, {"ogg", FormatChoice::ogg},   {"oga", FormatChoice::ogg},
    {"opus", FormatChoice::opus}, {"mp3", FormatChoice::mp3},   {"w64", FormatChoice::w64},
    {"rf64", FormatChoice::rf64},
};

FormatChoice formatChoice(std::string_view text)
{
    for (const auto& entry : formatNames)
        if (text == entry.name)
            return entry.format;
    throw UsageError("--format " + std::string(text) + ": not one of " + formatList());
}

// The long options, for the loop below and for suggestions. Parameter options come from the table.
struct OptionName
{
    const char* name;
    char shortName; // 0: none
    bool takesValue;
};
constexpr OptionName optionNames[] = {
    {"help", 'h', false},     {"version", 0, false},      {"quiet", 'q', false},
    {"verbose", 'v', false},  {"json", 0, false},         {"list-params", 0, false},
    {"plugin", 'p', true},    {"block", 0, true},         {"param", 0, true},
    {"channels", 0, true},    {"load-timeout", 0, true},  {"no-latency-compensation", 0, false},
    {"no-preroll", 0, false}, {"no-dither", 0, false},    {"format", 0, true},
    {"quality", 0, true},     {"plot", 0, true},          {"output-dir", 0, true},
    {"jobs", 'j', true},      {"true-peak", 0, false},    {"force", 'f', false},
    {"bits", 'b', true},      {"encoding", 'e', true},    {"rate", 0, true},
    {"preset", 0, true},      {"list-presets", 0, false}, {"key", 0, true},
};

// Short forms of the parameter options.
constexpr std::pair<char, int> parameterShortNames[] = {
    {'r', ratioIndex}, {'t', thresholdIndex}, {'a', attackIndex}, {'R', releaseIndex}, {'m', makeupGainIndex},
};

std::size_t editDistance(std::string_view a, std::string_view b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
    {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
        {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

[[noreturn]] void unknownOption(const std::string& option)
{
    const std::string suggestion = closestOption(option);
    if (!suggestion.empty())
        throw UsageError(option + ": unknown option; did you mean " + suggestion + "?");
    throw UsageError("unknown option " + option + " (see --help)");
}

std::vector<int> parseChannelMap(const std::string& text)
{
    const std::string written = "--channels " + text;
    std::vector<int> map;
    std::size_t start = 0;
    for (;;)
    {
        const auto comma = text.find(',', start);
        const auto item = std::string_view(text).substr(start, comma == std::string::npos ? std::string::npos
                                                                                          : comma - start);
        const auto channel = parseInteger(item);
        if (!channel || *channel < 0 || *channel > 1024)
            throw UsageError(written + ": write one IN channel per plug-in input, counted from 1, or 0 for "
                                       "silence (for example 1,2,0)");
        map.push_back(*channel - 1);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return map;
}
// The factory preset a user named (any case), as the table spells it.
// The options that take no value and set a switch.
constexpr std::array<tools::SwitchOption<Options>, 10> switches{{
    {"help", &Options::help, true},
    {"version", &Options::version, true},
    {"json", &Options::json, true},
    {"true-peak", &Options::truePeak, true},
    {"force", &Options::force, true},
    {"list-params", &Options::listParams, true},
    {"list-presets", &Options::listPresets, true},
    {"no-preroll", &Options::preroll, false},
    {"no-dither", &Options::dither, false},
    {"no-latency-compensation", &Options::latencyCompensation, false},
}};
} // namespace

std::string presetListing()
{
    std::string text;
    for (const auto& preset : factoryPresets)
    {
        char line[512];
        std::snprintf(line, sizeof line, "%-16s %s\n", preset.name, preset.description);
        text += line;
    }
    return text;
}

NativeRange nativeRange(int index)
{
    const auto& range = parameterTable.at(static_cast<std::size_t>(index)).range;
    return {range.lowFloat(), range.highFloat()};
}

Options parseOptions(int argc, const char* const* argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return parseOptions(arguments);
}

Options parseOptions(const std::vector<std::string>& arguments)
{
    Options options;
    std::vector<std::string> positional;
    bool verboseSeen = false;
    bool quietSeen = false;

    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];
        if (argument == "--")
        {
            positional.insert(positional.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                              arguments.end());
            break;
        }
        if (argument.size() < 2 || argument[0] != '-')
        {
            positional.push_back(argument); // "-" alone is standard input or output
            continue;
        }

        // --name value, --name=value, -x value or -xvalue
        std::string name;
        bool hasInlineValue = false;
        std::string inlineValue;
        std::string option;
        if (argument[1] == '-')
        {
            const auto equals = argument.find('=');
            name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            hasInlineValue = equals != std::string::npos;
            if (hasInlineValue)
                inlineValue = argument.substr(equals + 1);
            option = "--" + name;
        }
        else
        {
            const char letter = argument[1];
            option = argument.substr(0, 2);
            hasInlineValue = argument.size() > 2;
            inlineValue = argument.substr(2);
            bool takesValue = false;
            for (const auto& [shortName, index] : parameterShortNames)
                if (letter == shortName)
                {
                    name = parameterTable[static_cast<std::size_t>(index)].key;
                    takesValue = true;
                }
            for (const auto& entry : optionNames)
                if (entry.shortName != 0 && letter == entry.shortName)
                {
                    name = entry.name;
                    takesValue = entry.takesValue;
                }
            if (name.empty())
                unknownOption(argument);
            if (hasInlineValue && !takesValue)
                throw UsageError(option + " takes no value (in " + argument + ")");
        }

        const tools::OptionAt at{arguments, i, option,
                                 hasInlineValue ? std::optional<std::string>(inlineValue) : std::nullopt};
        auto value = [&at] { return at.value(); };
        auto wholeNumber = [&](int low, int high, const char* unit)
        {
            const std::string text = value();
            const auto number = parseInteger(text);
            if (!number || *number < low || *number > high)
                throw UsageError(option + " " + text + ": out of range (" + std::to_string(low) + " to " +
                                 std::to_string(high) + unit + ")");
            return *number;
        };

        if (tools::setSwitch(switches, name, at, options))
            continue;
        if (name == "quiet")
        {
            at.noValue();
            quietSeen = true;
        }
        else if (name == "verbose")
        {
            at.noValue();
            verboseSeen = true;
        }
        else if (name == "preset")
            options.preset = tools::factoryPresetNamed(value(), "(see --list-presets)").name;
        else if (name == "plugin")
            options.pluginPath = value();
        else if (name == "plot")
        {
            options.plotPath = value();
            std::string extension = std::filesystem::path(options.plotPath).extension().string();
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (extension != ".png")
                throw UsageError("--plot " + options.plotPath + ": the plot is written as PNG; name it .png");
        }
        else if (name == "format")
            options.format = formatChoice(value());
        else if (name == "bits")
        {
            const std::string text = value();
            const auto bits = parseInteger(text);
            if (!bits || (*bits != 8 && *bits != 16 && *bits != 24 && *bits != 32))
                throw UsageError(option + " " + text + ": write 8, 16, 24 or 32");
            options.sampleFormat.bits = *bits;
        }
        else if (name == "encoding")
        {
            const std::string text = value();
            if (text == "signed-integer" || text == "signed")
                options.sampleFormat.encoding = Encoding::signedInteger;
            else if (text == "floating-point" || text == "float")
                options.sampleFormat.encoding = Encoding::floatingPoint;
            else
                throw UsageError(option + " " + text + ": write signed-integer or floating-point");
        }
        else if (name == "rate")
            options.rate = wholeNumber(minRate, maxRate, " Hz");
        else if (name == "quality")
        {
            const std::string text = value();
            const auto quality = parseFloat(text);
            if (!quality || *quality < 0.0f || *quality > 10.0f)
                throw UsageError("--quality " + text + ": out of range (0 to 10)");
            options.quality = *quality;
        }
        else if (name == "key")
        {
            options.keyPath = value();
            if (options.keyPath.empty())
                throw UsageError("--key needs a file");
            if (options.keyPath == standardStream)
                throw UsageError("--key reads a file, not standard input");
        }
        else if (name == "output-dir")
        {
            options.outputDir = value();
            if (options.outputDir.empty())
                throw UsageError("--output-dir needs a folder");
        }
        else if (name == "jobs")
            options.jobs = wholeNumber(1, maxJobs, "");
        else if (name == "load-timeout")
            options.loadTimeoutSeconds = wholeNumber(1, 3600, " s");
        else if (name == "channels")
            options.channelMap = parseChannelMap(value());
        else if (name == "block")
        {
            const std::string text = value();
            const auto block = parseInteger(text);
            if (!block || *block < minBlockSize || *block > maxBlockSize)
                throw UsageError("--block " + text + ": out of range (" + std::to_string(minBlockSize) +
                                 " to " + std::to_string(maxBlockSize) + " samples)");
            options.blockSize = *block;
        }
        else if (name == "param")
            options.parameters.push_back(rawRequest(value()));
        else if (const auto* info = namedParameter(name))
        {
            // --bypass alone switches it on; --bypass=off is allowed for scripts.
            if (info->index == bypassIndex && !hasInlineValue)
                options.parameters.push_back({ParameterRequest::Kind::named, bypassIndex, 1.0f, option});
            else
                options.parameters.push_back(namedRequest(*info, option, value()));
        }
        else
            unknownOption(option);
    }

    if (options.sampleFormat.bits != 0 && options.sampleFormat.bits != 32 &&
        options.sampleFormat.encoding == Encoding::floatingPoint)
        throw UsageError("--bits " + std::to_string(options.sampleFormat.bits) +
                         " --encoding floating-point: floating-point samples are 32-bit");
    if (quietSeen && verboseSeen)
        throw UsageError("--quiet and --verbose contradict each other");
    options.verbosity = quietSeen ? Verbosity::quiet : verboseSeen ? Verbosity::verbose : Verbosity::normal;
    if (!options.preset.empty())
    {
        // The preset's five values come first, so that any parameter option beside it, before or
        // after, overrides its value.
        const auto& preset = factoryPresets[static_cast<std::size_t>(*findFactoryPreset(options.preset))];
        std::vector<ParameterRequest> fromPreset;
        for (int i = 0; i < numControls; ++i)
            fromPreset.push_back({ParameterRequest::Kind::named, i,
                                  preset.controls[static_cast<std::size_t>(i)],
                                  "--preset \"" + options.preset + "\"", true});
        options.parameters.insert(options.parameters.begin(), fromPreset.begin(), fromPreset.end());
    }
    if (options.help || options.version || options.listPresets)
        return options;
    if (!options.keyPath.empty() && !options.pluginPath.empty())
        throw UsageError("--key renders through Dovrik Compressor's own key input, which is built into "
                         "dovrik-render; it does not go with --plugin");
    if (!options.keyPath.empty() && options.listParams)
        throw UsageError("--key is for a render; --list-params takes none");
    if (options.listParams)
    {
        // IN is optional here: it only chooses the default plug-in by its channel count.
        if (positional.size() > 1)
            throw UsageError("--list-params takes at most IN");
        if (!positional.empty())
            options.input = positional[0];
        if (options.input == standardStream)
            throw UsageError("--list-params reads IN only for its channels and rate; give a file, not -");
        return options;
    }

    if (!options.outputDir.empty())
    {
        if (positional.empty())
            throw UsageError("--output-dir needs at least one IN");
        for (const auto& input : positional)
            if (input == standardStream)
                throw UsageError("- (standard input) cannot be part of a batch with --output-dir");
        if (!options.plotPath.empty())
            throw UsageError("--plot draws one render: give IN and OUT without --output-dir");
        options.inputs = positional;
        options.input = positional[0];
        return options;
    }
    if (options.jobs != 1)
        throw UsageError("--jobs renders several inputs at once: use it with --output-dir");
    if (positional.size() != 2)
        throw UsageError(
            positional.size() < 2
                ? "expected IN and OUT (see --help)"
                : "too many arguments: expected IN and OUT (several inputs need --output-dir DIR)");
    options.input = positional[0];
    options.output = positional[1];
    options.inputs = {options.input};
    if (options.output == standardStream)
    {
        if (options.format == FormatChoice::keep)
            throw UsageError("OUT - (standard output) needs --format to say which format to write");
        if (!options.plotPath.empty() && options.plotPath == standardStream)
            throw UsageError("--plot cannot go to standard output");
    }
    else if (options.format == FormatChoice::keep)
    {
        const auto extension = std::filesystem::path(options.output).extension().string();
        if (!extension.empty() && formatOfExtension(options.output) == FormatChoice::keep)
            throw UsageError("OUT " + options.output + ": dovrik-render cannot write " + extension +
                             " files; name OUT with one of " + formatList() +
                             " (or no extension for IN's format), or choose with --format");
    }
    return options;
}

FormatChoice formatOfExtension(const std::string& path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& entry : formatNames)
        if (extension == std::string(".") + entry.name)
            return entry.format;
    return FormatChoice::keep;
}

std::string extensionOf(FormatChoice format)
{
    for (const auto& entry : formatNames)
        if (entry.format == format)
            return std::string(".") + entry.name;
    return {};
}

std::string formatList()
{
    return "wav, aiff, flac, ogg, opus, mp3, w64, rf64";
}

std::string closestOption(std::string_view written)
{
    std::string_view name = written;
    while (!name.empty() && name.front() == '-')
        name.remove_prefix(1);
    if (const auto equals = name.find('='); equals != std::string_view::npos)
        name = name.substr(0, equals);
    if (name.size() < 3)
        return {};
    std::vector<std::string> names;
    for (const auto& entry : optionNames)
        names.emplace_back(entry.name);
    for (const auto& info : parameterTable)
        names.emplace_back(info.key);
    std::string best;
    std::size_t bestDistance = std::max<std::size_t>(2, name.size() / 4) + 1;
    for (const auto& candidate : names)
    {
        const auto distance = editDistance(name, candidate);
        // A prefix of a longer name counts as close as well: --thresh, --no-lat.
        const bool prefix = candidate.size() > name.size() && candidate.compare(0, name.size(), name) == 0;
        const std::size_t score = prefix ? 1 : distance;
        if (score < bestDistance)
        {
            bestDistance = score;
            best = "--" + candidate;
        }
    }
    return best;
}

std::string helpText()
{
    return R"(Usage: dovrik-render [options] IN OUT
  or:  dovrik-render [options] --output-dir DIR IN...
  or:  dovrik-render --list-params [options] [IN]
  or:  dovrik-render --list-presets
Render audio files through a VST 2.4 plug-in, Dovrik Compressor by default.

Renders the audio file IN through a VST 2.4 plug-in into OUT, at IN's sample rate, in host blocks.
OUT keeps IN's format, sample rate (unless --rate) and channel count (a plug-in with another number
of outputs gives OUT that many); a file OUT is written beside itself under a temporary name and
appears only when the render has succeeded, with the permissions of the file it replaces (a
read-only one only with --force). A write that fails (a full disk, a file-size limit) is an error,
and OUT is not made. A symbolic link is followed to the file it names. A FIFO, socket or device is
written directly, as a stream (FLAC and AIFF, which libsndfile cannot stream, are made whole in a
temporary file first and then copied to it). IN or OUT "-" is standard input or output (OUT - needs
--format; the report then goes to stderr; a standard output that is IN's file is refused). Reads
WAV, AIFF, FLAC, Ogg, Opus, MP3 and the other formats libsndfile knows.

Before the file the plug-in gets silence, in the same host blocks, whose output is thrown away: at
least 32768 frames (0.7 s at 48 kHz), rounded up to whole blocks. A host that has just opened a
plug-in would otherwise hear it settle: Dovrik Compressor's make-up gain starts from nothing and
needs about 17000 samples to reach its level, so the first moments of the file would be faded in
(and with --bypass the first block would crossfade). --no-preroll leaves it out, and then the
output is that of a freshly opened plug-in.

Plug-in:
  -p, --plugin PATH    any VST 2.4 plug-in (.so exporting VSTPluginMain), or a file name to look
                       for in the folders below. Without it, Dovrik Compressor Stereo for a 2-channel
                       IN, Dovrik Compressor Mono for 1 channel, looked for in $VST_PATH, then
                       $LXVST_PATH (lists of folders separated by colons), ~/.vst, ~/.lxvst,
                       /usr/local/lib/vst and /usr/lib/vst (run from its build tree, dovrik-render
                       looks first at the plug-ins built beside it)
  --block N            host block size, 1 to 65536 samples (default 512)
  --channels LIST      which IN channel feeds each plug-in input, counted from 1, 0 for silence:
                       --channels 1,2,0 feeds a side-chain input with silence, --channels 1,2,1
                       with the left channel (default: channel N to input N)
  --key FILE           a key (side-chain) for Dovrik Compressor: the detector hears FILE in place
                       of IN, and the gain it gives is applied to IN (music ducked under a voice, a
                       bass under a kick). FILE has IN's sample rate and 1 channel or as many as
                       the build (1 feeds both channels of Stereo); a shorter FILE is padded with
                       silence, a longer one cut at IN's end, each with a note on stderr, and the
                       pre-roll feeds the key silence too. The VST 2.4 build has no key input: with
                       --key the render runs the compressor's core built into dovrik-render with
                       its Sidechain switch on, as the VST3, CLAP and LV2 builds run it (the same
                       bits), and the options below apply to it as to the VST 2.4 build. Not with
                       --plugin; with --output-dir every IN is rendered with the same key
  --load-timeout S     give up on a plug-in that has not loaded in S seconds (default 10)
  --no-latency-compensation
                       keep the delay a plug-in reports (initialDelay) in the output; by default
                       the output is moved back by it and the plug-in is fed that much silence
                       after the file, so OUT is as long as IN and in time with it
  --no-preroll         no silence before the file (see above)
  --list-params        print the plug-in's parameters (index, name, host value, display text) after
                       applying the parameter options below, and exit

Dovrik Compressor parameters, in the units the plug-in shows (printed back as it displays them):
  -r, --ratio R        1:60 to 60:1; write 4, 4:1 or 1:2
  -t, --threshold DB   -40 to +40 dB
  -a, --attack MS      0 to 500 ms
  -R, --release MS     0 to 500 ms
  -m, --makeup DB      make-up gain, -80 to +80 dB
  --bypass             the plug-in's own Bypass on (--bypass=off to say it is off)
  --preset NAME        start from one of Dovrik Compressor's factory presets (the five values
                       above; Bypass stays as it is); any option above given beside it overrides
                       that value. Names as --list-presets prints them, in any case
  --list-presets       print the factory presets' names and what each is for, and exit
  --param INDEX=VALUE  set any plug-in's parameter INDEX to the host value VALUE (0 to 1)

Output:
  --format F           wav, aiff, flac, ogg, opus, mp3, w64 or rf64 instead of IN's format. Without
                       it OUT's extension chooses (one of these, or none for IN's format); another
                       extension is refused. .wav keeps an RF64, Wave64 or WAVE_FORMAT_EXTENSIBLE IN
                       as it is (--format wav asks for a plain WAV). A WAV that may outgrow the
                       4 GiB its header can declare is written as RF64 (made plain WAV again at the
                       end if it stayed below); an AIFF that would outgrow them is refused before
                       the render starts.
  -b, --bits N         8, 16, 24 or 32 bits per sample (WAV, AIFF, FLAC, W64, RF64); default IN's
  -e, --encoding E     signed-integer or floating-point (32-bit); default IN's, or signed-integer
                       when --bits names a width IN's floating-point samples do not have
  --rate HZ            resample the plug-in's output to HZ (1000 to 768000) with libsoxr; the
                       plug-in and the levels run at IN's rate. Opus takes 8000, 12000, 16000,
                       24000 or 48000 Hz and MP3 up to 48000 Hz: another rate is refused with a
                       hint to use --rate
  --quality Q          Ogg Vorbis, Opus and MP3 quality from 0 (smallest) to 10 (best), default 7
  --no-dither          16- and 8-bit output is dithered (TPDF, +-1 step) unless this is given;
                       24-bit, 32-bit and float output never is
  --plot FILE.png      a picture of input level, output level and gain change over time
  --output-dir DIR     render every IN into DIR under its own name (the extension from --format
                       or IN), each through its own plug-in instance; one that fails does not
                       stop the others
  -j, --jobs N         with --output-dir, render N files at a time (default 1)
  -f, --force          replace an OUT that is read-only (it stays read-only)

Messages:
  -q, --quiet          errors only
  -v, --verbose        also the formats, the block size, the pre-roll and the plug-in's latency
                       (in a batch on a terminal: each file's plug-in, settings and summary too)
  --json               the summary as one JSON object on stdout (a batch: one object for all),
                       with every figure that was measured (with --key: "key", the file, its channels
                       and frames, how many were used and padded, and whether it was cut)
  --true-peak          also measure the true peak of input and output (EBU R 128, 4x oversampled):
                       it takes several times as long as the rest of the render together
  --version            the version, and those of libsndfile and libebur128
  -h, --help           this text

On a terminal a progress line runs on stderr: the share done, the speed as a multiple of real time
and the time left, redrawn at most ten times a second (in a batch, one line per finished file, and
each file's messages name it). At the end one summary line goes to stdout: input and output peak and
RMS in dBFS, loudness (EBU R 128: integrated LUFS and loudness range, and with --true-peak the true
peak; none at sample rates below 16 Hz or above 2822400 Hz, which the meter cannot take), the range
of gain change (output against input RMS over 20 ms windows where the input is above -60 dBFS; the
VST 2.4 interface shows no compressor meter), and the speed as a multiple of real time. Integer
output that clips, float output over 0 dBFS, an IN shorter than its header says and NaN or infinite
samples in IN (counted, and passed to the plug-in as they are) are warned about on stderr. A hidden
.OUT.part file that a render which did not finish left beside OUT is removed, with a warning; one
that a running render holds (each locks its own) is left alone.

Exit status: 0 done, 1 a file or plug-in error (in a batch: any file failed), 2 a mistake on the
command line, 128 + N when ended by signal N (SIGINT, SIGTERM, SIGHUP).
)";
}
} // namespace dovrik::render
