// The renderer's command line: what to render, through which plug-in, with which parameter values,
// and the help text that documents it. Parsing checks every value's range before anything is loaded.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dovrik::render
{
// A mistake on the command line; main reports it with exit status 2.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// One parameter the user asked for, kept in command-line order so that a later one wins.
struct ParameterRequest
{
    enum class Kind
    {
        named, // --ratio, --threshold, ...: index is a parameterTable index, value a native value
        raw    // --param INDEX=VALUE: index is the plug-in's parameter index, value a host value 0..1
    };
    Kind kind;
    int index;
    float value;
    std::string option; // as written, for messages: "--threshold -18"
};

enum class FormatChoice
{
    keep, // the input's format, or the one OUT's extension names
    wav,
    aiff,
    flac,
    ogg
};

struct Options
{
    std::string input;
    std::string output;
    std::string pluginPath; // empty: Dovrik Compressor Stereo or Mono by the input's channel count
    int blockSize = 512;
    std::vector<ParameterRequest> parameters;
    FormatChoice format = FormatChoice::keep;
    std::string plotPath; // empty: no plot
    bool listParams = false;
    bool help = false;
};

inline constexpr int minBlockSize = 1;
inline constexpr int maxBlockSize = 65536;

// The native range a named option accepts for parameterTable index i (0..4), in the units the
// option takes. Wider ranges would reach host values outside 0..1.
struct NativeRange
{
    float low;
    float high;
};
NativeRange nativeRange(int index);

// Throws UsageError with a one-line reason. argv[0] is the program name.
Options parseOptions(int argc, const char* const* argv);
Options parseOptions(const std::vector<std::string>& arguments); // without the program name

std::string helpText();
} // namespace dovrik::render
