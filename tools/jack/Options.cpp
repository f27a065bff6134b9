/*
 * Turns the JACK program's arguments into Options, pairs the requested ports with channels and
 * writes the help text. parseOptions walks the list once, splitting each argument at "=" and
 * trying the switches first, then the options with handling of their own, then the parameter
 * table. Values are read through OptionAt, which shares the loop's index, so an option that
 * consumes further arguments moves the loop on. Parameters are collected as an ordered list in
 * which a later entry wins, and that is how single options override a preset. A mistake leaves as
 * a UsageError, so no partly filled Options is returned.
 */
#include "Options.h"

#include "CommandLine.h"

#include "ParameterTable.h"
#include "Presets.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace dovrik::jack
{
namespace
{
// The pointer leads into parameterTable, so there is nothing to free; null makes parseOptions
// report an unknown option.
const ParameterInfo* namedParameter(const std::string& name)
{
    for (const auto& info : parameterTable)
        if (name == info.key)
            return &info;
    return nullptr;
}

// The renderer's ranges, written as it writes them.
std::string rangeText(int index)
{
    // Used only for messages: the check itself uses info.range, so a range changed in the table
    // must be changed here and in helpText as well. Bypass does not get this far, since
    // nativeRequest returns before its range check.
    switch (index)
    {
    case ratioIndex:
        return "1:60 to 60:1";
    case attackIndex:
    case releaseIndex:
        return "0 to 500 ms";
    case thresholdIndex:
        return "-40 to +40 dB";
    default:
        return "-80 to +80 dB";
    }
}

// The options that take no value and set a switch.
constexpr std::array<tools::SwitchOption<Options>, 3> switches{{
    {"help", &Options::help, true},
    {"version", &Options::version, true},
    {"no-gui", &Options::noGui, true},
}};

// Turns the text of one parameter option into the native value stored in Options, or throws with a
// reason that quotes the option and the text.
float nativeRequest(const ParameterInfo& info, const std::string& option, const std::string& text)
{
    const std::string written = option + " " + text;
    const auto native = info.parse(text);
    // Bypass has its own error text and no range to check. parseOptions comes here for it only
    // with an inline value, as in --bypass=off; in "--bypass off" the word "off" is an argument of
    // its own and is refused as unexpected.
    if (info.index == bypassIndex)
    {
        if (!native)
            throw UsageError(written + ": not a switch (write on or off)");
        return *native;
    }
    if (!native)
        throw UsageError(written + ": not " +
                         std::string(info.index == ratioIndex ? "a ratio such as 4, 4:1 or 1:2"
                                     : info.index == attackIndex || info.index == releaseIndex
                                         ? "a time in ms"
                                         : "a level in dB"));
    // Tested after parsing, so the limits apply to the native value and not to the text: a
    // threshold that parses to 50 dB is refused here, with the range in the message.
    if (!info.range.contains(*native))
        throw UsageError(written + ": out of range (" + rangeText(info.index) + ")");
    return *native;
}
} // namespace

Options parseOptions(const std::vector<std::string>& arguments)
{
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];
        // The length test refuses a bare "--", which names nothing; short options such as "-r" are
        // refused too.
        if (argument.size() < 3 || argument.compare(0, 2, "--") != 0)
            throw UsageError("unexpected argument " + argument + " (see --help)");
        const auto equals = argument.find('=');
        // The argument starts with "--", so an "=" is at position 2 or later and the subtraction
        // cannot wrap. In "--ratio=4" it is at 7, which leaves 5 characters, "ratio".
        const std::string name =
            argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const bool hasInlineValue = equals != std::string::npos;
        const std::string option = "--" + name;
        // Holds a reference to i, so at.value() moves this loop past a value it takes. The
        // reference argument was bound before that and still names the option itself.
        const tools::OptionAt at{arguments, i, option,
                                 hasInlineValue ? std::optional<std::string>(argument.substr(equals + 1))
                                                : std::nullopt};
        auto value = [&at] { return at.value(); };
        // --connect-in A B ...: the ports up to the next option.
        auto ports = [&]
        {
            std::vector<std::string> list;
            // An inline port does not end the list: "--connect-in=A B" gives A and B.
            if (hasInlineValue)
                list.push_back(argument.substr(equals + 1));
            // Each port taken moves i, so the outer loop resumes at the next option. Unlike
            // at.value(), this stops at anything that begins with "--".
            while (i + 1 < arguments.size() && arguments[i + 1].compare(0, 2, "--") != 0)
                list.push_back(arguments[++i]);
            if (list.empty() || list.size() > maxPorts)
                throw UsageError(option + " needs 1 to " + std::to_string(maxPorts) + " ports");
            // "--connect-in=" gives a list of one empty name, which passes the count check above
            // and is caught here.
            for (const auto& port : list)
                if (port.empty())
                    throw UsageError(option + ": an empty port name");
            return list;
        };

        // Tried first, and a switch written with a value, such as --help=yes, throws from inside
        // the call.
        if (tools::setSwitch(switches, name, at, options))
            continue;
        if (name == "name")
        {
            options.name = value();
            // Catches "--name=", where there is a value but an empty one. It must not pass,
            // because an empty name in Options means that none was given.
            if (options.name.empty())
                throw UsageError("--name needs a client name");
        }
        else if (name == "preset")
        {
            // The preset's five values first, so that a parameter option beside it overrides one.
            const Preset& preset = tools::factoryPresetNamed(value(), "");
            std::vector<std::pair<int, float>> values;
            for (int c = 0; c < numControls; ++c)
                values.emplace_back(c, preset.controls[static_cast<std::size_t>(c)]);
            // Put in front of what is already there, so the order on the command line does not
            // matter: "--ratio 4" before --preset still comes later in the list and wins over the
            // preset's ratio.
            options.parameters.insert(options.parameters.begin(), values.begin(), values.end());
        }
        else if (name == "connect-in")
            options.connectIn = ports();
        else if (name == "connect-out")
            options.connectOut = ports();
        else if (const auto* info = namedParameter(name))
        {
            // --bypass alone switches it on; --bypass=off is allowed for scripts, as in the renderer.
            if (info->index == bypassIndex && !hasInlineValue)
                options.parameters.emplace_back(bypassIndex, 1.0f);
            else
                options.parameters.emplace_back(info->index, nativeRequest(*info, option, value()));
        }
        else
            throw UsageError("unknown option " + option + " (see --help)");
    }
    return options;
}

// Each given port and each channel gets at least one pair, so the count is the larger of the two,
// and the shorter side repeats its last entry. With 2 channels, A alone gives (0, A) and (1, A),
// while A, B, C give (0, A), (1, B) and (1, C). channels must be at least 1, or the channel index
// would be negative.
std::vector<std::pair<int, std::string>> portPairs(const std::vector<std::string>& given, int channels)
{
    std::vector<std::pair<int, std::string>> pairs;
    // No ports asked for means no connections. It also protects given.size() - 1 below, which
    // would wrap for an empty list.
    if (given.empty())
        return pairs;
    const std::size_t count = std::max(given.size(), static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < count; ++i)
        pairs.emplace_back(std::min(static_cast<int>(i), channels - 1), given[std::min(i, given.size() - 1)]);
    return pairs;
}

std::string helpText(const std::string& program, const Identity& identity)
{
    const bool stereo = identity.numChannels == 2;
    const std::string ins = stereo ? "in_1 and in_2" : "in_1";
    const std::string outs = stereo ? "out_1 and out_2" : "out_1";
    // The ranges and exit statuses are plain text, not built from the parameter table or
    // ExitStatus, so a change to either has to be repeated here.
    return "Usage: " + program + " [OPTION]...\n" + identity.name +
           " as a JACK program: a live input or a stream through the compressor, with its editor in\n"
           "a window of its own, or headless with --no-gui. Its JACK ports are " +
           ins + " (inputs) and " + outs +
           "\n(outputs); nothing is connected unless asked.\n"
           "\n"
           "Options:\n"
           "  --no-gui               no window: run until SIGINT or SIGTERM\n"
           "  --name NAME            the JACK client name (default " +
           program +
           ", numbered by JACK when taken;\n"
           "                         a NAME given here that is taken is an error)\n"
           "  --connect-in PORT...   connect the inputs to these JACK ports, the first to in_1 and so on;\n"
           "                         a single PORT feeds every input, the last input takes any more\n"
           "  --connect-out PORT...  connect the outputs to these JACK ports, likewise: a single PORT\n"
           "                         takes every output, the last output feeds any more\n"
           "  --help                 print this help and exit\n"
           "  --version              print the version and exit\n"
           "\n"
           "Parameters, with the names and ranges of dovrik-render (they replace the remembered ones):\n"
           "  --ratio R              1:60 to 60:1; write 4, 4:1 or 1:2\n"
           "  --threshold DB         -40 to +40 dB\n"
           "  --attack MS            0 to 500 ms\n"
           "  --release MS           0 to 500 ms\n"
           "  --makeup DB            make-up gain, -80 to +80 dB\n"
           "  --bypass               Bypass on (--bypass=off to say it is off)\n"
           "  --preset NAME          start from a factory preset (dovrik-render --list-presets names them);\n"
           "                         any parameter option beside it overrides that value\n"
           "\n"
           "Settings are remembered per client name in $XDG_CONFIG_HOME/dovrik-compressor/jack/NAME.state\n"
           "(~/.config when XDG_CONFIG_HOME is not set): loaded at start, saved at exit. Under a session\n"
           "manager (NSM_URL set) the session's folder holds them and the session gives the name.\n"
           "\n"
           "Exit status:\n"
           "  0  ended by SIGINT, SIGTERM or the window's close button\n"
           "  1  another failure (a settings file that cannot be written, no window system)\n"
           "  2  a mistake on the command line\n"
           "  3  no JACK server running (none is started)\n"
           "  4  the JACK server went away while it ran\n"
           "  5  the client name given with --name is taken\n"
           "  6  a port named in --connect-in or --connect-out does not exist or cannot be connected\n"
           "  7  under NSM: no answer or no session from the session manager\n";
}
} // namespace dovrik::jack
