#include "Options.h"

#include "ParameterTable.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>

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
        throw UsageError(written + ": out of range (" + rangeText(info.index) + ")");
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

FormatChoice formatChoice(std::string_view text)
{
    if (text == "wav")
        return FormatChoice::wav;
    if (text == "aiff" || text == "aif")
        return FormatChoice::aiff;
    if (text == "flac")
        return FormatChoice::flac;
    if (text == "ogg")
        return FormatChoice::ogg;
    throw UsageError("--format " + std::string(text) + ": not one of wav, aiff, flac, ogg");
}
} // namespace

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

    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];
        if (argument == "--")
        {
            positional.insert(positional.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                              arguments.end());
            break;
        }
        if (argument.size() < 2 || argument.compare(0, 2, "--") != 0)
        {
            if (argument.size() > 1 && argument[0] == '-' && argument != "-h")
                throw UsageError("unknown option " + argument + " (see --help)");
            if (argument == "-h")
                options.help = true;
            else
                positional.push_back(argument);
            continue;
        }

        // --name value or --name=value
        const auto equals = argument.find('=');
        const std::string name =
            argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const bool hasInlineValue = equals != std::string::npos;
        const std::string option = "--" + name;
        auto value = [&]() -> std::string
        {
            if (hasInlineValue)
                return argument.substr(equals + 1);
            if (i + 1 >= arguments.size())
                throw UsageError(option + " needs a value");
            return arguments[++i];
        };
        auto noValue = [&]
        {
            if (hasInlineValue)
                throw UsageError(option + " takes no value");
        };

        if (name == "help")
        {
            noValue();
            options.help = true;
        }
        else if (name == "list-params")
        {
            noValue();
            options.listParams = true;
        }
        else if (name == "plugin")
            options.pluginPath = value();
        else if (name == "plot")
            options.plotPath = value();
        else if (name == "format")
            options.format = formatChoice(value());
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
            throw UsageError("unknown option " + option + " (see --help)");
    }

    if (options.help)
        return options;
    if (options.listParams)
    {
        // IN is optional here: it only chooses the default plug-in by its channel count.
        if (positional.size() > 1)
            throw UsageError("--list-params takes at most IN");
        if (!positional.empty())
            options.input = positional[0];
        return options;
    }
    if (positional.size() != 2)
        throw UsageError(positional.size() < 2 ? "expected IN and OUT (see --help)"
                                               : "too many arguments: expected IN and OUT");
    options.input = positional[0];
    options.output = positional[1];
    return options;
}

std::string helpText()
{
    return R"(Usage: dovrik-render [options] IN OUT
       dovrik-render --list-params [options] [IN]

Renders the audio file IN through a VST 2.4 plug-in into OUT, at IN's sample rate, in host blocks.
OUT keeps IN's format, sample rate and channel count (a plug-in with another number of outputs
gives OUT that many); it is written beside itself under a temporary name and appears only when the
render has succeeded. Reads WAV, AIFF, FLAC, Ogg and the other formats libsndfile knows.

Plug-in:
  --plugin PATH        any VST 2.4 plug-in (.so exporting VSTPluginMain). Without it, Dovrik
                       Compressor Stereo for a 2-channel IN, Dovrik Compressor Mono for 1 channel,
                       searched in this order: the plug-in this renderer was built with (its build
                       tree), then $VST_DIR, then ~/.vst.
  --block N            host block size, 1 to 65536 samples (default 512)
  --list-params        print the plug-in's parameters (index, name, host value, display text) after
                       applying the parameter options below, and exit

Dovrik Compressor parameters, in the units the plug-in shows (printed back as it displays them):
  --ratio R            1:60 to 60:1; write 4, 4:1 or 1:2
  --threshold DB       -40 to +40 dB
  --attack MS          0 to 500 ms
  --release MS         0 to 500 ms
  --makeup DB          make-up gain, -80 to +80 dB
  --bypass             the plug-in's own Bypass on (--bypass=off to say it is off)
  --param INDEX=VALUE  set any plug-in's parameter INDEX to the host value VALUE (0 to 1)

Output:
  --format F           wav, aiff, flac or ogg instead of IN's format (OUT's extension, when it is
                       one of these, also chooses the format)
  --plot FILE.png      a picture of input level, output level and gain change over time
  -h, --help           this text

On a terminal a progress bar runs on stderr. At the end one summary line goes to stdout: input and
output peak and RMS in dBFS, the range of gain change (output against input RMS over 20 ms windows
where the input is above -60 dBFS; the VST 2.4 interface shows no compressor meter), and the speed
as a multiple of real time.

Exit status: 0 done, 1 a file or plug-in error, 2 a mistake on the command line.
)";
}
} // namespace dovrik::render
