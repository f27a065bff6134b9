// Which format OUT is written in: IN's, unless --format or OUT's extension says otherwise, keeping
// IN's encoding where the new container takes it.
#include "AudioFile.h"

#include <gtest/gtest.h>

using dovrik::render::chooseOutputFormat;
using dovrik::render::FileError;
using dovrik::render::FormatChoice;

TEST(RenderOutputFormat, keepsTheInputsFormatUnlessTheOptionOrTheExtensionNamesAnother)
{
    struct Case
    {
        int input;
        FormatChoice choice;
        const char* output;
        int expected;
    };
    const Case cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, FormatChoice::keep, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, FormatChoice::keep, "out.render", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_24, FormatChoice::keep, "out.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, FormatChoice::keep, "OUT.FLAC",
         SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {SF_FORMAT_OGG | SF_FORMAT_VORBIS, FormatChoice::keep, "out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        // A new container keeps the encoding when it can...
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, FormatChoice::keep, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_24, FormatChoice::wav, "out.aiff", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        // ...and otherwise takes PCM of the input's resolution, or Vorbis in Ogg.
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, FormatChoice::flac, "out.wav", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {SF_FORMAT_OGG | SF_FORMAT_VORBIS, FormatChoice::wav, "out.ogg", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, FormatChoice::ogg, "out.wav", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(chooseOutputFormat(c.input, c.choice, c.output, 44100, 2), c.expected);
    }
}

TEST(RenderOutputFormat, refusesWhatTheContainerCannotHold)
{
    // FLAC stops at eight channels.
    EXPECT_THROW(
        chooseOutputFormat(SF_FORMAT_WAV | SF_FORMAT_PCM_16, FormatChoice::flac, "out.flac", 44100, 9),
        FileError);
}

TEST(RenderOutputFormat, writesMp3AndOpusWhereTheLinkedLibsndfileCan)
{
    // Debian 12's libsndfile 1.2 has both; the check must not refuse what it can write.
    EXPECT_EQ(dovrik::render::capabilityProblem(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III), "");
    EXPECT_EQ(dovrik::render::capabilityProblem(SF_FORMAT_OGG | SF_FORMAT_OPUS), "");
    EXPECT_EQ(chooseOutputFormat(SF_FORMAT_WAV | SF_FORMAT_PCM_16, FormatChoice::keep, "out.mp3", 44100, 2),
              SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    EXPECT_EQ(chooseOutputFormat(SF_FORMAT_FLAC | SF_FORMAT_PCM_24, FormatChoice::opus, "-", 48000, 2),
              SF_FORMAT_OGG | SF_FORMAT_OPUS);
    // Decoded lossy input becomes PCM in another container.
    EXPECT_EQ(chooseOutputFormat(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, FormatChoice::keep, "out.wav",
                                 44100, 2),
              SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_THROW(chooseOutputFormat(SF_FORMAT_WAV | SF_FORMAT_PCM_16, FormatChoice::opus, "o.opus", 44100, 2),
                 FileError);
}
