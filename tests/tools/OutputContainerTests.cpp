// What OUT is written in when IN or the options ask for more than a plain WAV: the 4 GiB a RIFF or
// FORM header can declare (RF64 past it for WAV, a refusal for AIFF), IN's container kept, the
// sample format chosen with --bits and --encoding, and another rate with --rate.
//
// The size limit is lowered for these tests with DOVRIK_RENDER_TEST_SIZE_LIMIT=BYTES (the renderer
// only ever lowers it), so that files of a few hundred kilobytes cross it; the crossing at the real
// 4 GiB is bench/render-large.
#include "RenderProcess.h"
#include "TestAudio.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using render_test::expectContains;
using render_test::readAudio;
using render_test::runRender;
using render_test::ScratchFolder;
using render_test::writeAudio;

namespace
{
// Reads in binary until the stream ends. A file that cannot be opened gives an empty string, so a
// missing OUT shows up as a failed comparison of the first four bytes.
std::string fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Reads a little-endian number of `count` bytes (at most 8) starting at offset `at`. It goes from
// the last byte, the most significant, down to the first: E8 03 gives 3, then 3 * 256 + 232 =
// 1000. A file too short for the field makes at() throw, which fails the test instead of reading
// past the end.
std::uint64_t little(const std::string& bytes, std::size_t at, int count)
{
    std::uint64_t value = 0;
    // The cast to unsigned char matters where char is signed: a byte such as 0xE8 would otherwise
    // be sign-extended and set all the higher bits of the value.
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return value;
}

// The format tag of a RIFF or RF64 file's fmt chunk.
std::uint64_t formatTag(const std::string& bytes)
{
    // The tag follows the chunk's four-byte id and four-byte size, hence the offset of 8. A file
    // without the chunk gives 0, which matches neither of the tags expected here, 1 and 0xFFFE.
    const auto at = bytes.find("fmt ");
    return at == std::string::npos ? 0 : little(bytes, at + 8, 2);
}

// The frame counts at the limit are derived from this value, but the AIFF messages below spell out
// 100000, and the 20000 and 80000 frame renders are chosen to fall on either side of it. Change
// them together.
constexpr int lowered = 100000;
const std::vector<std::string> loweredLimit{"DOVRIK_RENDER_TEST_SIZE_LIMIT=" + std::to_string(lowered)};
constexpr int rate = 8000;
} // namespace

// Renders four lengths through the same two paths, each replacing the last OUT. The RF64 render
// comes before the one at the limit because the header length measured in it decides how many
// frames fit exactly.
TEST(RenderPastTheWavSizeLimit, writesRf64AndAPlainWavUpToTheLargestSizeItsHeaderCanDeclare)
{
    const ScratchFolder folder;
    const std::string in = folder.path("in.wav");
    const std::string out = folder.path("out.wav");
    // 16-bit mono: two bytes a frame.
    const auto render = [&](std::size_t frames)
    {
        writeAudio(in, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 1, render_test::testSignal(frames, 1, rate));
        const auto run = runRender({in, out}, loweredLimit);
        // A fatal assertion cannot be used in a lambda that returns a value, so a failed render is
        // only recorded here and the checks after it still run.
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        return run;
    };

    // Far below: the WAV libsndfile writes.
    render(20000);
    auto bytes = fileBytes(out);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // A RIFF size leaves out the id and the size field themselves, the first 8 bytes of the file.
    EXPECT_EQ(little(bytes, 4, 4), bytes.size() - 8);
    EXPECT_EQ(formatTag(bytes), 1u);

    // Past it: RF64, whose ds64 chunk holds the 64-bit sizes, said on stdout.
    const auto past = render(80000);
    expectContains(past.out, "written as RF64");
    bytes = fileBytes(out);
    // Fatal, because the offsets below hold only for the RF64 layout: the ds64 id at 12, its chunk
    // size at 16, the 64-bit RIFF size at 20 and the 64-bit data size at 28.
    ASSERT_EQ(bytes.substr(0, 4), "RF64");
    EXPECT_EQ(bytes.substr(12, 4), "ds64");
    EXPECT_EQ(little(bytes, 20, 8), bytes.size() - 8);
    // 80000 mono frames of two bytes each.
    EXPECT_EQ(little(bytes, 28, 8), 160000u);
    EXPECT_EQ(readAudio(out).frames(), 80000u);
    // Everything that is not samples. This counts as the header only as long as nothing is written
    // after the samples.
    const std::size_t header = bytes.size() - 160000;

    // Exactly at it: a RIFF header declaring the largest size, plain PCM as IN; one frame more is RF64.
    const std::size_t largest = (lowered + 8 - header) / 2;
    const auto at = render(largest);
    EXPECT_EQ(at.out.find("RF64"), std::string::npos) << at.out;
    bytes = fileBytes(out);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(little(bytes, 4, 4), bytes.size() - 8);
    // Holds only if the RIFF file's header is as long as that of the RF64 file it was measured in.
    EXPECT_EQ(little(bytes, 4, 4), header - 8 + 2 * largest);
    // Shows that the render really sits at the limit: the division by two drops at most one byte,
    // so the declared size is 100000 or 99999.
    EXPECT_GE(little(bytes, 4, 4), lowered - 1u);
    EXPECT_EQ(formatTag(bytes), 1u);
    const auto audio = readAudio(out);
    EXPECT_EQ(audio.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(audio.frames(), largest);

    // One frame adds two bytes, which takes the declared size to at least 100001, past the limit
    // by the smallest step that 16-bit mono allows.
    render(largest + 1);
    bytes = fileBytes(out);
    EXPECT_EQ(bytes.substr(0, 4), "RF64");
    EXPECT_EQ(readAudio(out).frames(), largest + 1);
}

// Covers the two moments at which the limit can be noticed: from the length of IN before any
// rendering, and while OUT is being written. Both must leave the earlier contents of OUT and no
// extra file in the folder.
TEST(RenderPastTheAiffSizeLimit, refusesBeforeTheRenderOrFailsAtTheLimitAndLeavesOutAsItWas)
{
    const ScratchFolder folder;
    const std::string in = folder.path("in.wav");
    const std::string out = folder.path("out.aiff");
    const auto expectOutUntouched = [&]
    {
        std::ifstream file(out);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "an earlier render");
        // The listing is compared whole, so a temporary file left beside OUT fails the test as
        // well.
        EXPECT_EQ(folder.entries(), (std::vector<std::string>{"in.wav", "out.aiff"}));
    };
    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // renderer starts.
    std::ofstream(out) << "an earlier render";

    writeAudio(in, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 1, render_test::testSignal(80000, 1, rate));
    const auto refused = runRender({in, out}, loweredLimit);
    EXPECT_EQ(refused.exitStatus, 1);
    ASSERT_EQ(refused.errLines().size(), 1u) << refused.err;
    // 160046 is 160000 bytes of samples and 46 of structure: 4 for the form type, 26 for the COMM
    // chunk and 16 for the start of the SSND chunk.
    expectContains(refused.err, "cannot write '" + out +
                                    "': it would declare 160046 bytes, and an AIFF file "
                                    "declares at most 100000 bytes; write it as WAV");
    EXPECT_EQ(refused.out.find(" -> "), std::string::npos) << "refused before the render: " << refused.out;
    expectOutUntouched();

    // Just below by its samples, past it with the texts libsndfile writes after them: the limit is
    // met while the file is written.
    {
        SF_INFO info{};
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        info.samplerate = rate;
        info.channels = 1;
        SNDFILE* file = sf_open(in.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        sf_set_string(file, SF_STR_TITLE, std::string(400, 't').c_str());
        // (100000 - 46) / 2 - 4 = 49973 frames, or 99946 bytes of samples. With the 46 bytes of
        // structure that is 99992, 8 below the limit, so the length alone passes and the
        // 400-character title takes it over.
        const auto samples = render_test::testSignal((lowered - 46) / 2 - 4, 1, rate);
        // One channel, so the number of samples is also the number of frames that this call
        // expects.
        sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
        sf_close(file);
    }
    const auto atLimit = runRender({in, out}, loweredLimit);
    EXPECT_EQ(atLimit.exitStatus, 1);
    ASSERT_EQ(atLimit.errLines().size(), 1u) << atLimit.err;
    expectContains(atLimit.err, "cannot write '" + out + "': ");
    expectContains(atLimit.err, "an AIFF file declares at most 100000 bytes");
    expectOutUntouched();
}

// Each row renders a short stereo file and compares the whole libsndfile format, container and
// encoding. The last part writes its input by hand, because it needs a speaker layout set in the
// file.
TEST(RenderToWav, keepsTheContainerAndLayoutOfInAndTakesW64AndRf64Names)
{
    const ScratchFolder folder;
    struct Case
    {
        int input;
        const char* output;
        int expected;
    };
    // In the first three rows IN is of the WAV family and keeps its own container under the name
    // out.wav. In the next two the name asks for a container that IN does not have, and in the
    // last IN is FLAC, so .wav means a plain WAV.
    const Case cases[] = {
        {SF_FORMAT_RF64 | SF_FORMAT_PCM_24, "out.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_24},
        {SF_FORMAT_W64 | SF_FORMAT_PCM_16, "out.wav", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
        {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, "out.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, "out.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.rf64", SF_FORMAT_RF64 | SF_FORMAT_FLOAT},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
    };
    // --format wav asks for the plain WAV.
    writeAudio(folder.path("in.w64"), SF_FORMAT_W64 | SF_FORMAT_PCM_16, 44100, 2,
               render_test::testSignal(4410, 2, 44100));
    const auto plain = runRender({"--format", "wav", folder.path("in.w64"), folder.path("plain.wav")});
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    EXPECT_EQ(readAudio(folder.path("plain.wav")).format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.input) + " -> " + c.output);
        // Without an extension, so the name of IN says nothing about its container.
        const std::string in = folder.path("in");
        writeAudio(in, c.input, 44100, 2, render_test::testSignal(4410, 2, 44100));
        const auto run = runRender({in, folder.path(c.output)});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const auto audio = readAudio(folder.path(c.output));
        EXPECT_EQ(audio.format, c.expected);
        EXPECT_EQ(audio.frames(), 4410u);
        // Several rows share out.wav, so each must start without the file the row before it wrote.
        std::filesystem::remove(folder.path(c.output));
    }

    // The extensible header stays (tag 0xFFFE), with IN's speaker layout.
    SF_INFO info{};
    info.format = SF_FORMAT_WAVEX | SF_FORMAT_PCM_24;
    info.samplerate = 44100;
    info.channels = 2;
    const std::string in = folder.path("sides.wav");
    SNDFILE* file = sf_open(in.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    // Side speakers rather than the usual front pair, so that a layout filled in by default cannot
    // pass for the one copied from IN.
    int sides[2] = {SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT};
    // Set before the first samples are written, because the layout is part of the header.
    sf_command(file, SFC_SET_CHANNEL_MAP_INFO, sides, sizeof sides);
    const auto samples = render_test::testSignal(4410, 2, 44100);
    sf_writef_float(file, samples.data(), 4410);
    sf_close(file);
    const auto run = runRender({in, folder.path("sides-out.wav")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(formatTag(fileBytes(folder.path("sides-out.wav"))), 0xFFFEu);
    SF_INFO outInfo{};
    file = sf_open(folder.path("sides-out.wav").c_str(), SFM_READ, &outInfo);
    ASSERT_NE(file, nullptr);
    // Starts as zeros, which is no side speaker, so the comparisons below cannot pass on a layout
    // that was never filled in.
    int layout[2] = {};
    EXPECT_EQ(sf_command(file, SFC_GET_CHANNEL_MAP_INFO, layout, sizeof layout), SF_TRUE);
    sf_close(file);
    EXPECT_EQ(layout[0], SF_CHANNEL_MAP_SIDE_LEFT);
    EXPECT_EQ(layout[1], SF_CHANNEL_MAP_SIDE_RIGHT);
}

namespace
{
// An AIFF-C file of big-endian 16-bit PCM ('NONE'), which libsndfile reads but does not write: a
// version chunk, the extended COMM chunk and the samples.
void writeAiffC(const std::string& path, const std::vector<short>& samples)
{
    std::string bytes;
    // Appends the low `count` bytes of the value, most significant first, as AIFF stores its
    // numbers: put(24, 4) adds 00 00 00 18.
    const auto put = [&](std::uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            bytes += static_cast<char>(value >> (8 * i));
    };
    // The samples are interleaved stereo, so two make a frame, and a frame takes 4 bytes in the
    // sizes below.
    const auto frames = static_cast<std::uint32_t>(samples.size() / 2);
    bytes += "FORM";
    // The form type (4), the FVER chunk (8 + 4), the COMM chunk (8 + 24), the SSND chunk up to its
    // samples (8 + 8), then the samples. For 4410 frames that is 64 + 17640 = 17704. Change a
    // chunk and this sum has to follow.
    put(4 + 12 + 32 + 16 + frames * 4, 4);
    bytes += "AIFCFVER";
    put(4, 4);
    put(0xA2805140, 4);
    bytes += "COMM";
    // Channels 2, frames 4, bits 2, rate 10, compression type 4 and the padded name 2 make 24.
    put(24, 4);
    put(2, 2);
    put(frames, 4);
    put(16, 2);
    // The length is given because the literal contains zero bytes, at the first of which a plain C
    // string would end.
    bytes += std::string("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10); // 44100 as an 80-bit float
    bytes += "NONE";
    put(0, 2); // an empty name, padded
    bytes += "SSND";
    // The 8 counts the two zero fields that follow, offset and block size, which stand before the
    // samples.
    put(8 + frames * 4, 4);
    put(0, 4);
    put(0, 4);
    for (const short sample : samples)
        put(static_cast<std::uint16_t>(sample), 2);
    std::ofstream(path, std::ios::binary) << bytes;
}
} // namespace

TEST(RenderToAiff, keepsAnAiffCIn)
{
    const ScratchFolder folder;
    std::vector<short> samples;
    for (const float sample : render_test::testSignal(4410, 2, 44100))
        samples.push_back(static_cast<short>(sample * 30000.0f));
    writeAiffC(folder.path("in.aifc"), samples);
    // Checks the handmade file first, so that a mistake in it is not taken for a failure of the
    // renderer.
    ASSERT_EQ(readAudio(folder.path("in.aifc")).frames(), 4410u);
    // Once with an AIFF extension and once with no extension at all, where only IN can decide the
    // container.
    for (const char* output : {"out.aiff", "same"})
    {
        SCOPED_TRACE(output);
        const auto run = runRender({folder.path("in.aifc"), folder.path(output)});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        // The form type comes after the FORM id and its size. It tells AIFF-C from plain AIFF,
        // which the masked format below does not.
        EXPECT_EQ(fileBytes(folder.path(output)).substr(8, 4), "AIFC");
        const auto audio = readAudio(folder.path(output));
        EXPECT_EQ(audio.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
        EXPECT_EQ(audio.frames(), 4410u);
    }
}

// IN holds 32-bit float samples, so every integer output needs a conversion. Accepted rows are
// checked through the JSON report and the format of OUT, refused ones through the status, the
// message and the absence of OUT.
TEST(RenderWithBitsAndEncoding, writesTheSampleFormatAskedForAndRefusesWhatOutCannotHold)
{
    const ScratchFolder folder;
    const std::string in = folder.path("in.wav");
    writeAudio(in, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, render_test::testSignal(4410, 2, 44100));
    struct Case
    {
        std::vector<std::string> options;
        const char* output;
        int expected; // 0: refused with status
        int status;
        // Looked for on stdout in an accepted row and on stderr in a refused one.
        const char* reason;
    };
    // Eight bits are unsigned in WAV and signed in AIFF. Dither is reported for 8 and 16 bits but
    // not for 24 or 32, and --no-dither turns it off. Options that are wrong in themselves or for
    // the kind of output exit with 2, a depth that FLAC cannot hold with 1.
    const Case cases[] = {
        {{"-b", "16"}, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, "\"dithered\":true"},
        {{"--bits", "8"}, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 0, "\"dithered\":true"},
        {{"--bits=8"}, "out.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 0, "\"dithered\":true"},
        {{"-b", "24"}, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 0, "\"dithered\":false"},
        {{"-e", "signed-integer"}, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 0, "\"dithered\":false"},
        {{"-b", "32"}, "out.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0, "\"dithered\":false"},
        {{"-b", "16", "--no-dither"}, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0, "\"dithered\":false"},
        {{"-b", "16", "-e", "floating-point"}, "out.wav", 0, 2, "floating-point samples are 32-bit"},
        {{"-b", "12"}, "out.wav", 0, 2, "-b 12: write 8, 16, 24 or 32"},
        {{"-e", "unsigned"}, "out.wav", 0, 2, "-e unsigned: write signed-integer or floating-point"},
        {{"-b", "32"}, "out.flac", 0, 1, "FLAC holds 8-, 16- and 24-bit integers"},
        {{"-b", "16"}, "out.mp3", 0, 2, "--bits and --encoding set uncompressed and FLAC output"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reason);
        auto arguments = c.options;
        arguments.insert(arguments.end(), {"--json", in, folder.path(c.output)});
        const auto run = runRender(arguments);
        if (c.expected == 0)
        {
            EXPECT_EQ(run.exitStatus, c.status);
            expectContains(run.err, c.reason);
            // Meaningful only because accepted rows remove their OUT at the end of the pass.
            EXPECT_FALSE(std::filesystem::exists(folder.path(c.output)));
            continue;
        }
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        expectContains(run.out, c.reason);
        EXPECT_EQ(readAudio(folder.path(c.output)).format, c.expected);
        std::filesystem::remove(folder.path(c.output));
    }
}

// Renders the same second of sound with and without --rate and compares length and level, then
// checks that the rate suggested in a refusal is one that works.
TEST(RenderWithRate, resamplesAfterThePlugInAndPointsAtItWhereTheFormatNeedsAnotherRate)
{
    const ScratchFolder folder;
    const std::string in = folder.path("in.wav");
    writeAudio(in, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, render_test::testSignal(48000, 2, 48000));

    const auto same = runRender({"--json", in, folder.path("same.wav")});
    ASSERT_EQ(same.exitStatus, 0) << same.err;
    const auto resampled = runRender({"--rate", "44100", in, folder.path("resampled.wav")});
    ASSERT_EQ(resampled.exitStatus, 0) << resampled.err;
    expectContains(resampled.out, "1.0 s at 48000 Hz, resampled to 44100 Hz");
    const auto before = readAudio(folder.path("same.wav"));
    const auto after = readAudio(folder.path("resampled.wav"));
    EXPECT_EQ(after.sampleRate, 44100);
    // A resampler may round the length either way, so one frame of difference is allowed.
    EXPECT_NEAR(static_cast<double>(after.frames()), 44100.0, 1.0);
    // The same sound at another rate: the same level (a 2 Hz swing of tones, well inside both bands).
    const auto rms = [](const std::vector<float>& samples)
    {
        double sum = 0.0;
        for (const float s : samples)
            sum += static_cast<double>(s) * s;
        // Ten times the logarithm of the mean square gives the level in dB, over both channels
        // together.
        return 10.0 * std::log10(sum / static_cast<double>(samples.size()));
    };
    // 0.05 dB is a difference of about 0.6 % in amplitude.
    EXPECT_NEAR(rms(after.samples), rms(before.samples), 0.05);

    struct Case
    {
        int inputRate;
        const char* output;
        const char* reason;
    };
    const Case cases[] = {
        {44100, "out.opus",
         "Opus is written at 8000, 12000, 16000, 24000 or 48000 Hz, and OUT would be at "
         "44100 Hz; resample with --rate 48000"},
        {96000, "out.mp3",
         "MP3 is written at 48000 Hz or less, and OUT would be at 96000 Hz; resample with "
         "--rate 48000"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.output);
        // Replaces IN with a tenth of a second at the row's rate: 4410 or 9600 frames.
        writeAudio(in, SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.inputRate, 2,
                   render_test::testSignal(static_cast<std::size_t>(c.inputRate) / 10, 2, c.inputRate));
        const auto refused = runRender({in, folder.path(c.output)});
        EXPECT_EQ(refused.exitStatus, 1);
        expectContains(refused.err, c.reason);
        // The same command with the option the message suggests, so the advice is tested along
        // with the refusal.
        const auto run = runRender({"--rate", "48000", in, folder.path(c.output)});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(readAudio(folder.path(c.output)).sampleRate, 48000);
    }

    // -r is the ratio; a sample rate there gets a hint.
    const auto mistaken = runRender({"-r", "48000", in, folder.path("r.wav")});
    // A usage error, hence 2, where the rates refused above exit with 1.
    EXPECT_EQ(mistaken.exitStatus, 2);
    expectContains(mistaken.err, "-r 48000: out of range (1:60 to 60:1); -r is the ratio: for a sample rate "
                                 "write --rate 48000");
}
