#include "AudioFile.h"

namespace dovrik::render
{
namespace
{
int formatFromChoice(FormatChoice choice)
{
    switch (choice)
    {
    case FormatChoice::wav:
        return SF_FORMAT_WAV;
    case FormatChoice::aiff:
        return SF_FORMAT_AIFF;
    case FormatChoice::flac:
        return SF_FORMAT_FLAC;
    case FormatChoice::ogg:
        return SF_FORMAT_OGG;
    case FormatChoice::opus:
        return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    case FormatChoice::mp3:
        return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    case FormatChoice::w64:
        return SF_FORMAT_W64;
    case FormatChoice::rf64:
        return SF_FORMAT_RF64;
    case FormatChoice::keep:
        break;
    }
    return 0;
}

bool highResolution(int subtype)
{
    return subtype == SF_FORMAT_PCM_24 || subtype == SF_FORMAT_PCM_32 || subtype == SF_FORMAT_FLOAT ||
           subtype == SF_FORMAT_DOUBLE;
}
} // namespace

bool formatWritable(int format, int sampleRate, int channels)
{
    SF_INFO info{};
    info.format = format;
    info.samplerate = sampleRate;
    info.channels = channels;
    return sf_format_check(&info) != 0;
}

bool isWavFamily(int major)
{
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 ||
           major == SF_FORMAT_W64;
}

namespace
{
int bitsOf(int subtype)
{
    switch (subtype)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        return 32;
    default:
        return 16; // PCM_16, and decoded lossy or companded input
    }
}

// The encoding --bits and --encoding ask for in this container. WAV's 8-bit samples are unsigned,
// the others' signed.
int requestedSubtype(int major, int inputSubtype, SampleFormat sample)
{
    const bool inputFloat = inputSubtype == SF_FORMAT_FLOAT || inputSubtype == SF_FORMAT_DOUBLE;
    Encoding encoding = sample.encoding;
    if (encoding == Encoding::keep)
        encoding = inputFloat && (sample.bits == 0 || sample.bits == 32) ? Encoding::floatingPoint
                                                                         : Encoding::signedInteger;
    if (encoding == Encoding::floatingPoint)
        return SF_FORMAT_FLOAT;
    switch (sample.bits == 0 ? bitsOf(inputSubtype) : sample.bits)
    {
    case 8:
        return isWavFamily(major) ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
    case 24:
        return SF_FORMAT_PCM_24;
    case 32:
        return SF_FORMAT_PCM_32;
    default:
        return SF_FORMAT_PCM_16;
    }
}

std::string rateText(int sampleRate)
{
    return std::to_string(sampleRate) + " Hz";
}
} // namespace

int chooseOutputFormat(int inputFormat, FormatChoice choice, const std::string& outputPath, int sampleRate,
                       int channels, SampleFormat sample)
{
    const bool byExtension = choice == FormatChoice::keep && outputPath != standardStream;
    if (byExtension)
        choice = formatOfExtension(outputPath);
    int chosen = formatFromChoice(choice);
    // "out.wav" keeps the WAV IN is: RF64, Wave64 or WAVE_FORMAT_EXTENSIBLE stay what they are.
    // --format wav asks for the plain one.
    if (byExtension && chosen == SF_FORMAT_WAV && isWavFamily(majorOf(inputFormat)))
        chosen = majorOf(inputFormat);
    const bool sampleFormatAsked = sample.bits != 0 || sample.encoding != Encoding::keep;
    const int major = majorOf(chosen) != 0 ? majorOf(chosen) : majorOf(inputFormat);
    const bool lossy = subtypeOf(chosen) != 0          ? isLossy(chosen)
                       : major == majorOf(inputFormat) ? isLossy(inputFormat)
                                                       : major == SF_FORMAT_OGG;
    if (lossy && sampleFormatAsked)
        throw UsageError("--bits and --encoding set uncompressed and FLAC output; OUT is " +
                         describeFormat(subtypeOf(chosen) != 0 ? chosen : major));
    const int lossyFormat = subtypeOf(chosen) != 0 ? chosen : major == majorOf(inputFormat) ? inputFormat : 0;
    if (lossyFormat != 0 && lossyFormat != inputFormat)
    {
        // Opus and MP3 name their encoding as well as their container.
        if (const auto problem = capabilityProblem(lossyFormat); !problem.empty())
            throw FileError(problem);
    }
    if (subtypeOf(lossyFormat) == SF_FORMAT_OPUS && sampleRate != 8000 && sampleRate != 12000 &&
        sampleRate != 16000 && sampleRate != 24000 && sampleRate != 48000)
        throw FileError("Opus is written at 8000, 12000, 16000, 24000 or 48000 Hz, and OUT would be at " +
                        rateText(sampleRate) + "; resample with --rate 48000 or choose another format");
    if (majorOf(lossyFormat) == SF_FORMAT_MPEG && sampleRate > 48000)
        throw FileError("MP3 is written at 48000 Hz or less, and OUT would be at " + rateText(sampleRate) +
                        "; resample with --rate 48000 or choose another format");
    if (lossyFormat != 0 && subtypeOf(chosen) != 0)
    {
        if (formatWritable(chosen, sampleRate, channels))
            return chosen;
        throw FileError("cannot write " + describeFormat(chosen) + " with " + std::to_string(channels) +
                        " channels at " + rateText(sampleRate));
    }

    if (sampleFormatAsked)
    {
        const int format = major | requestedSubtype(major, subtypeOf(inputFormat), sample);
        if (formatWritable(format, sampleRate, channels))
            return format;
        throw FileError("cannot write " + describeFormat(format) + " with " + std::to_string(channels) +
                        " channels at " + rateText(sampleRate) +
                        (major == SF_FORMAT_FLAC ? "; FLAC holds 8-, 16- and 24-bit integers" : ""));
    }
    if (major == majorOf(inputFormat) && formatWritable(inputFormat, sampleRate, channels))
        return inputFormat;

    // A lossy encoding is not carried into another container: its decoded samples become PCM.
    const int subtype = isLossy(inputFormat) ? SF_FORMAT_PCM_16 : subtypeOf(inputFormat);
    if (formatWritable(major | subtype, sampleRate, channels))
        return major | subtype;

    int fallback = SF_FORMAT_PCM_16;
    if (major == SF_FORMAT_OGG)
        fallback = SF_FORMAT_VORBIS;
    else if (highResolution(subtype))
        fallback = SF_FORMAT_PCM_24;
    if (formatWritable(major | fallback, sampleRate, channels))
        return major | fallback;

    throw FileError("cannot write " + describeFormat(major | fallback) + " with " + std::to_string(channels) +
                    " channels at " + rateText(sampleRate));
}

bool isIntegerPcm(int format)
{
    switch (subtypeOf(format))
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
        return true;
    default:
        return false;
    }
}

double ditherStep(int format)
{
    switch (subtypeOf(format))
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 1.0 / 128.0;
    case SF_FORMAT_PCM_16:
        return 1.0 / 32768.0;
    default:
        return 0.0;
    }
}

bool isLossy(int format)
{
    const int subtype = subtypeOf(format);
    return subtype == SF_FORMAT_VORBIS || subtype == SF_FORMAT_OPUS || majorOf(format) == SF_FORMAT_MPEG;
}

std::string capabilityProblem(int format)
{
    const bool mp3 = majorOf(format) == SF_FORMAT_MPEG;
    const bool opus = subtypeOf(format) == SF_FORMAT_OPUS;
    if (!mp3 && !opus)
        return {};
    // Whether this libsndfile lists the container and the encoding at all, then whether it writes them.
    int count = 0;
    bool majorKnown = false;
    bool subtypeKnown = false;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i)
    {
        SF_FORMAT_INFO entry{};
        entry.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &entry, sizeof entry) == 0 &&
            entry.format == majorOf(format))
            majorKnown = true;
    }
    sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i)
    {
        SF_FORMAT_INFO entry{};
        entry.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &entry, sizeof entry) == 0 &&
            entry.format == subtypeOf(format))
            subtypeKnown = true;
    }
    const int testRate = 48000;
    if (majorKnown && subtypeKnown && formatWritable(format, testRate, 2))
        return {};
    return std::string("the libsndfile this program runs with (") + sf_version_string() + ") cannot write " +
           (mp3 ? "MP3" : "Opus") + "; that needs libsndfile 1.1 or later built with " +
           (mp3 ? "LAME and mpg123" : "libopus") + "; choose another format";
}

std::string describeFormat(int format)
{
    SF_FORMAT_INFO major{};
    major.format = majorOf(format);
    SF_FORMAT_INFO subtype{};
    subtype.format = subtypeOf(format);
    const bool knowsMajor = sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0;
    const bool knowsSubtype = sf_command(nullptr, SFC_GET_FORMAT_INFO, &subtype, sizeof subtype) == 0;
    std::string text = knowsMajor ? major.name : "an unknown format";
    if (knowsSubtype)
        text += std::string(", ") + subtype.name;
    return text;
}
} // namespace dovrik::render
