// The renderer's command line: what to render, through which plug-in, with which parameter values,
// and the help text that documents it. Parsing checks every value's range before anything is loaded.
#pragma once

#include "CommandLine.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dovrik::render
{
// A mistake on the command line; main reports it with exit status 2.
using UsageError = tools::UsageError;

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
    std::string option;      // as written, for messages: "--threshold -18"
    bool fromPreset = false; // one of --preset's five values, which only Dovrik Compressor takes
};

enum class FormatChoice
{
    keep, // the input's format, or the one OUT's extension names
    wav,
    aiff,
    flac,
    ogg,
    opus,
    mp3,
    w64, // Sony Wave64: WAV with 64-bit sizes
    rf64 // EBU RF64: WAV with 64-bit sizes, as broadcast writers make it
};

// --encoding: the kind of sample OUT holds; keep takes IN's (or what --bits implies).
enum class Encoding
{
    keep,
    signedInteger,
    floatingPoint
};

// OUT's sample format as --bits and --encoding ask for it; bits 0 keeps IN's.
struct SampleFormat
{
    int bits = 0;
    Encoding encoding = Encoding::keep;
};

// The format an extension names ("out.FLAC" -> flac); keep when it names none of ours.
FormatChoice formatOfExtension(const std::string& path);
// The extension written for a format: ".wav", ...; empty for keep.
std::string extensionOf(FormatChoice format);
// "wav, aiff, flac, ogg, opus, mp3", for messages.
std::string formatList();

// Standard input or output in place of IN or OUT.
inline constexpr const char* standardStream = "-";

enum class Verbosity
{
    quiet,  // errors only
    normal, // the plug-in, its settings, warnings and the summary
    verbose // and the formats, block size, pre-roll and latency
};

struct Options
{
    std::string input; // the first of inputs, for the single-file form and --list-params
    std::string output;
    std::vector<std::string> inputs; // several with --output-dir
    std::string outputDir;           // empty: the single-file form IN OUT
    int jobs = 1;                    // files rendered at once in a batch
    std::string pluginPath;          // empty: Dovrik Compressor Stereo or Mono by the input's channel count
    // --key: the file the detector hears, through the core with its key input; empty: none.
    std::string keyPath;
    int blockSize = 512;
    std::vector<ParameterRequest> parameters;
    FormatChoice format = FormatChoice::keep;
    SampleFormat sampleFormat;
    int rate = 0;          // --rate: OUT's sample rate, resampled after the plug-in; 0: IN's
    double quality = -1.0; // 0..10 for lossy output; below 0: the default
    std::string plotPath;  // empty: no plot
    // One entry per plug-in input: the IN channel (from 0) that feeds it, or -1 for silence. Empty:
    // channel i feeds input i.
    std::vector<int> channelMap;
    int loadTimeoutSeconds = 10;
    bool preroll = true;
    bool dither = true;
    bool latencyCompensation = true;
    bool truePeak = false; // true peak of input and output in the summary (costly: 4x oversampling)
    bool force = false;    // replace an OUT that is read-only
    bool json = false;
    Verbosity verbosity = Verbosity::normal;
    bool listParams = false;
    bool listPresets = false;
    std::string preset; // the factory preset --preset named, as the table spells it; empty: none
    bool help = false;
    bool version = false;
};

inline constexpr int minBlockSize = 1;
inline constexpr int maxBlockSize = 65536;
inline constexpr double defaultQuality = 7.0;
inline constexpr int maxJobs = 64;
inline constexpr int minRate = 1000;
inline constexpr int maxRate = 768000;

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
// The factory presets, one a line: the name, then what it is for.
std::string presetListing();

// The closest option name to a mistyped one, "--threshold" for "--thresold"; empty when none is close.
std::string closestOption(std::string_view written);
} // namespace dovrik::render
