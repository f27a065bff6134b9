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

int chooseOutputFormat(int inputFormat, FormatChoice choice, const std::string& outputPath, int sampleRate,
                       int channels)
{
    if (choice == FormatChoice::keep && outputPath != standardStream)
        choice = formatOfExtension(outputPath);
    const int chosen = formatFromChoice(choice);
    if (subtypeOf(chosen) != 0 && chosen != inputFormat)
    {
        // Opus and MP3 name their encoding as well as their container.
        if (const auto problem = capabilityProblem(chosen); !problem.empty())
            throw FileError(problem);
        if (subtypeOf(chosen) == SF_FORMAT_OPUS && sampleRate != 8000 && sampleRate != 12000 &&
            sampleRate != 16000 && sampleRate != 24000 && sampleRate != 48000)
            throw FileError("Opus is written at 8000, 12000, 16000, 24000 or 48000 Hz, and IN is at " +
                            std::to_string(sampleRate) + " Hz; choose another format");
        if (formatWritable(chosen, sampleRate, channels))
            return chosen;
        throw FileError("cannot write " + describeFormat(chosen) + " with " + std::to_string(channels) +
                        " channels at " + std::to_string(sampleRate) + " Hz");
    }
    int major = majorOf(chosen);
    if (major == 0 || major == majorOf(inputFormat))
    {
        if (formatWritable(inputFormat, sampleRate, channels))
            return inputFormat;
        major = majorOf(inputFormat);
    }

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
                    " channels at " + std::to_string(sampleRate) + " Hz");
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
