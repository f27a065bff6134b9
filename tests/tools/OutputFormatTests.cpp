// Which format OUT is written in: IN's, unless --format or OUT's extension says otherwise, keeping
// IN's encoding where the new container takes it.
#include "AudioFile.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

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

// An RF64 file made a RIFF WAV at the end of a render, at the real 4 GiB: a sparse file whose ds64
// chunk declares a RIFF size of 2^32 - 1 bytes (the largest a RIFF header holds) is turned into one;
// a byte more stays RF64, as does a data size of 0xFFFFFFFF, which readers take for "unknown".
TEST(RenderRf64Downgrade, makesARiffHeaderUpToTheLargestSizeItCanDeclare)
{
    using dovrik::render::downgradeRf64;
    const auto makeRf64 = [](std::uint64_t riffSize, bool dataSizeUnknown)
    {
        char name[] = "/tmp/dovrik-rf64-XXXXXX";
        const int descriptor = mkstemp(name);
        EXPECT_GE(descriptor, 0);
        ::unlink(name);
        SF_INFO info{};
        info.format = SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
        info.samplerate = 48000;
        info.channels = 2;
        SNDFILE* file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        const short silence[200] = {};
        sf_writef_short(file, silence, 100);
        sf_close(file);
        // Where the samples start: after the data chunk's header.
        std::string head(512, '\0');
        EXPECT_GT(::pread(descriptor, head.data(), head.size(), 0), 0);
        const auto dataAt = head.find("data");
        const std::uint64_t fileSize = riffSize + 8;
        const std::uint64_t dataSize = dataSizeUnknown ? 0xFFFFFFFFull : fileSize - (dataAt + 8);
        unsigned char sizes[16];
        for (int i = 0; i < 8; ++i)
        {
            sizes[i] = static_cast<unsigned char>(riffSize >> (8 * i));
            sizes[8 + i] = static_cast<unsigned char>(dataSize >> (8 * i));
        }
        EXPECT_EQ(::pwrite(descriptor, sizes, sizeof sizes, 20), 16);
        EXPECT_EQ(::ftruncate(descriptor, static_cast<off_t>(fileSize)), 0);
        return std::make_pair(descriptor, dataAt);
    };
    const auto word = [](int descriptor, off_t at)
    {
        unsigned char bytes[4] = {};
        EXPECT_EQ(::pread(descriptor, bytes, 4, at), 4);
        return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
               static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    };
    const auto id = [](int descriptor, off_t at)
    {
        std::string text(4, '\0');
        EXPECT_EQ(::pread(descriptor, text.data(), 4, at), 4);
        return text;
    };

    const auto [largest, dataAt] = makeRf64(0xFFFFFFFFull, false);
    EXPECT_TRUE(downgradeRf64(largest, 0xFFFFFFFFull, true));
    EXPECT_EQ(id(largest, 0), "RIFF");
    EXPECT_EQ(word(largest, 4), 0xFFFFFFFFu);
    EXPECT_EQ(id(largest, 12), "JUNK");
    EXPECT_EQ(word(largest, static_cast<off_t>(dataAt) + 4), 0xFFFFFFFFu - dataAt);
    std::string head(128, '\0');
    EXPECT_GT(::pread(largest, head.data(), head.size(), 0), 0);
    const auto fmtAt = static_cast<off_t>(head.find("fmt "));
    EXPECT_EQ(word(largest, fmtAt + 4), 16u);
    EXPECT_EQ(word(largest, fmtAt + 8) & 0xFFFF, 1u) << "plain PCM";
    EXPECT_EQ(id(largest, fmtAt + 24), "JUNK");
    EXPECT_EQ(word(largest, fmtAt + 28), 16u);
    ::close(largest);

    const auto [over, overDataAt] = makeRf64(0x100000000ull, false);
    EXPECT_FALSE(downgradeRf64(over, 0xFFFFFFFFull, true));
    EXPECT_EQ(id(over, 0), "RF64");
    EXPECT_EQ(word(over, static_cast<off_t>(overDataAt) + 4), 0xFFFFFFFFu);
    ::close(over);

    // A RIFF size that fits (as if chunks followed the samples) with a data size of 0xFFFFFFFF.
    const auto [unknown, unknownDataAt] = makeRf64(0xFFFFFFFFull, true);
    static_cast<void>(unknownDataAt);
    EXPECT_FALSE(downgradeRf64(unknown, 0xFFFFFFFFull, true));
    EXPECT_EQ(id(unknown, 0), "RF64");
    ::close(unknown);
}
