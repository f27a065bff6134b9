// What a render does to the sound and what it says about it: the pre-roll that lets the plug-in
// settle before the first sample, the warning for an input cut short, the formats OUT can have (MP3
// and Opus among them) and the ones it cannot, clipping, TPDF dither of 16- and 8-bit output, and
// the loudness figures in the summary and in --json.
#include "RenderProcess.h"
#include "TestAudio.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <string>
#include <vector>

using render_test::expectContains;
using render_test::readAudio;
using render_test::runRender;
using render_test::ScratchFolder;
using render_test::writeAudio;

namespace
{
std::vector<float> sine(std::size_t frames, int channels, int rate, double amplitude, double hertz = 997.0)
{
    std::vector<float> samples(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<float>(amplitude *
                                   std::sin(2.0 * std::numbers::pi * hertz * static_cast<double>(i) / rate));
    return samples;
}

// The number after key in a one-line JSON object: "\"integratedLufs\":-20.1" -> -20.1.
double jsonNumberAfter(const std::string& json, const std::string& key, std::size_t from = 0)
{
    const auto at = json.find("\"" + key + "\":", from);
    EXPECT_NE(at, std::string::npos) << key << " missing in " << json;
    return at == std::string::npos ? NAN : std::atof(json.c_str() + at + key.size() + 3);
}
} // namespace

TEST(RenderPreroll, letsTheFirstHitThroughAtFullLevelAndKeepsTodaysOutputWithNoPreroll)
{
    const ScratchFolder folder;
    const int rate = 48000;
    const auto signal = sine(static_cast<std::size_t>(rate) / 10, 2, rate, 0.5);
    writeAudio(folder.path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, 2, signal);

    // At 1:1 and 0 dB the compressor is a constant gain once its make-up smoother has settled.
    const auto run =
        runRender({"--ratio", "1", "--makeup", "0", folder.path("in.wav"), folder.path("out.wav")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const auto out = readAudio(folder.path("out.wav"));
    ASSERT_EQ(out.samples.size(), signal.size());
    const double settledGain = out.samples.back() / static_cast<double>(signal.back());
    EXPECT_NEAR(settledGain, 0.9713478 * 0.9999702, 1e-5);
    for (std::size_t i = 0; i < signal.size(); ++i)
    {
        if (std::fabs(signal[i]) > 0.01f)
        {
            ASSERT_NEAR(out.samples[i] / static_cast<double>(signal[i]), settledGain, 1e-6) << "sample " << i;
        }
    }

    // Without it the first 5 ms are faded in, as a freshly opened plug-in does.
    const auto cold = runRender(
        {"--no-preroll", "--ratio", "1", "--makeup", "0", folder.path("in.wav"), folder.path("cold.wav")});
    ASSERT_EQ(cold.exitStatus, 0) << cold.err;
    const auto coldOut = readAudio(folder.path("cold.wav"));
    EXPECT_LT(std::fabs(coldOut.samples[2 * 60]), 0.2 * std::fabs(signal[2 * 60]));
}

TEST(RenderPreroll, makesBypassDryFromTheFirstSample)
{
    const ScratchFolder folder;
    const auto signal = render_test::testSignal(20000, 2, 44100);
    writeAudio(folder.path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, signal);
    const auto run =
        runRender({"--bypass", "--threshold", "-40", folder.path("in.wav"), folder.path("out.wav")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(readAudio(folder.path("out.wav")).samples, signal);
}

TEST(RenderOfATruncatedInput, warnsWithBothLengthsAndKeepsWhatWasRead)
{
    const ScratchFolder folder;
    writeAudio(folder.path("whole.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1,
               render_test::testSignal(8000, 1, 8000));
    // Cut in the middle of the data chunk: 44 header bytes and 3000 frames of 2 bytes.
    std::filesystem::copy_file(folder.path("whole.wav"), folder.path("cut.wav"));
    std::filesystem::resize_file(folder.path("cut.wav"), 44 + 3000 * 2);

    const auto run = runRender({folder.path("cut.wav"), folder.path("out.wav")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    ASSERT_EQ(run.errLines().size(), 1u) << run.err;
    expectContains(run.err, "ends early: its header announces 8000 frames (1.0 s), read 3000 frames (0.4 s)");
    expectContains(run.out, "| IN cut short: 3000 of 8000 frames |");
    EXPECT_EQ(readAudio(folder.path("out.wav")).frames(), 3000u);

    const auto whole = runRender({folder.path("whole.wav"), folder.path("whole-out.wav")});
    EXPECT_EQ(whole.err, "");
    EXPECT_EQ(whole.out.find("cut short"), std::string::npos);
}

TEST(RenderOfATruncatedInput, warnsForAnyAnnouncedLengthButTheStreamingMarkers)
{
    const ScratchFolder folder;
    // One second of 16-bit mono at 8000 Hz under a hand-made header whose data chunk claims size.
    const auto withDataSize = [&](const std::string& name, std::uint32_t size)
    {
        std::string bytes = "RIFF";
        const auto put = [&](std::uint32_t value, int count)
        {
            for (int i = 0; i < count; ++i)
                bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        };
        put(size + 36, 4);
        bytes += "WAVEfmt ";
        put(16, 4);
        put(1, 2);
        put(1, 2);
        put(8000, 4);
        put(16000, 4);
        put(2, 2);
        put(16, 2);
        bytes += "data";
        put(size, 4);
        bytes += std::string(16000, '\x10');
        std::ofstream(folder.path(name), std::ios::binary) << bytes;
        return folder.path(name);
    };
    const auto cut = runRender({withDataSize("cut.wav", 0x7ffffff0u), folder.path("out.wav")});
    ASSERT_EQ(cut.exitStatus, 0) << cut.err;
    ASSERT_EQ(cut.errLines().size(), 1u) << cut.err;
    expectContains(cut.err, "ends early: its header announces 1073741816 frames");
    expectContains(cut.out, "| IN cut short: 8000 of 1073741816 frames |");

    // What writers of a stream of unknown length put there is no promise.
    for (const std::uint32_t marker : {0xffffffffu, 0x7fffffffu, 0x7ffff000u})
    {
        SCOPED_TRACE(marker);
        const auto streamed = runRender({withDataSize("streamed.wav", marker), folder.path("out.wav")});
        ASSERT_EQ(streamed.exitStatus, 0) << streamed.err;
        EXPECT_EQ(streamed.err, "");
        EXPECT_EQ(streamed.out.find("cut short"), std::string::npos) << streamed.out;
    }
}

TEST(RenderAtARateTheLoudnessMeterRefuses, givesTheSummaryWithoutLoudness)
{
    const ScratchFolder folder;
    for (const int rate : {1, 8, 15, 2822401, 100000000})
    {
        SCOPED_TRACE(rate);
        writeAudio(folder.path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 2,
                   render_test::testSignal(4800, 2, 48000));
        const auto run =
            runRender({folder.path("in.wav"), folder.path("out.wav")}, {"ASAN_OPTIONS=handle_segv=0"});
        EXPECT_EQ(run.signal, 0);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        ASSERT_EQ(run.errLines().size(), 1u) << run.err;
        EXPECT_EQ(run.errLines()[0], "dovrik-render: warning: cannot measure loudness of 2 channels at " +
                                         std::to_string(rate) + " Hz; the summary shows no loudness");
        expectContains(run.out, " Hz | in peak ");
        EXPECT_EQ(run.out.find("LUFS"), std::string::npos) << run.out;
        EXPECT_EQ(readAudio(folder.path("out.wav")).frames(), 4800u);

        const auto json = runRender({"--json", "--true-peak", folder.path("in.wav"), folder.path("out.wav")});
        ASSERT_EQ(json.exitStatus, 0) << json.err;
        EXPECT_EQ(json.out.find("Lufs"), std::string::npos) << json.out;
        expectContains(json.out, "\"sampleRate\":" + std::to_string(rate));
    }
}

TEST(RenderOfABrokenMp3, printsOneLineOfItsOwnAndNothingUnderQuietButErrors)
{
    const ScratchFolder folder;
    writeAudio(folder.path("whole.mp3"), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 48000, 2,
               render_test::testSignal(96000, 2, 48000));
    const std::string whole = [&]
    {
        std::ifstream file(folder.path("whole.mp3"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }();
    ASSERT_GT(whole.size(), 4000u);
    std::ofstream(folder.path("tiny.mp3"), std::ios::binary) << whole.substr(0, 200);
    std::ofstream(folder.path("half.mp3"), std::ios::binary) << whole.substr(0, whole.size() / 2);

    const auto tiny = runRender({folder.path("tiny.mp3"), folder.path("out.wav")});
    EXPECT_EQ(tiny.exitStatus, 1);
    ASSERT_EQ(tiny.errLines().size(), 1u) << tiny.err;
    expectContains(tiny.err, "dovrik-render: '" + folder.path("tiny.mp3") + "' is not in an audio format");
    const auto tinyQuiet = runRender({"-q", folder.path("tiny.mp3"), folder.path("out.wav")});
    EXPECT_EQ(tinyQuiet.err, tiny.err);

    const auto half = runRender({folder.path("half.mp3"), folder.path("out.wav")});
    ASSERT_EQ(half.exitStatus, 0) << half.err;
    ASSERT_EQ(half.errLines().size(), 1u) << half.err;
    expectContains(half.err, "dovrik-render: warning: '" + folder.path("half.mp3") + "' ends early");
    const auto halfQuiet = runRender({"-q", folder.path("half.mp3"), folder.path("out.wav")});
    ASSERT_EQ(halfQuiet.exitStatus, 0) << halfQuiet.err;
    EXPECT_EQ(halfQuiet.err, "");
    EXPECT_EQ(halfQuiet.out, "");
}

TEST(RenderOutputFormats, refuseWhatTheyCannotWriteWithTheListTheyCan)
{
    const ScratchFolder folder;
    writeAudio(folder.path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
               render_test::testSignal(4410, 2, 44100));
    struct Case
    {
        std::vector<std::string> arguments;
        int exitStatus;
        std::string reason;
    };
    const Case cases[] = {
        {{folder.path("in.wav"), folder.path("out.mp4")},
         2,
         "cannot write .mp4 files; name OUT with one of wav, "
         "aiff, flac, ogg, opus, mp3"},
        {{"--plot", folder.path("plot.jpg"), folder.path("in.wav"), folder.path("out.wav")},
         2,
         "name it .png"},
        // Opus has its own few rates.
        {{folder.path("in.wav"), folder.path("out.opus")},
         1,
         "Opus is written at 8000, 12000, 16000, 24000 or "
         "48000 Hz, and OUT would be at 44100 Hz; resample with --rate 48000"},
        {{"--quality", "5", folder.path("in.wav"), folder.path("out.flac")}, 2, "--quality sets the lossy"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reason);
        const auto run = runRender(c.arguments);
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        ASSERT_EQ(run.errLines().size(), 1u) << run.err;
        expectContains(run.err, c.reason);
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"in.wav"});
    }
}

TEST(RenderOutputFormats, writeMp3AndOpusWhoseQualityTheOptionSets)
{
    const ScratchFolder folder;
    const int rate = 48000;
    writeAudio(folder.path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 2,
               render_test::testSignal(static_cast<std::size_t>(rate), 2, rate));
    struct Case
    {
        const char* name;
        int format;
    };
    for (const Case c : {Case{"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
                         Case{"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS}})
    {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::uintmax_t> sizes;
        for (const std::string quality : {"1", "9"})
        {
            const std::string out = folder.path(std::string("q") + quality + "." + c.name);
            const auto run = runRender({"--quality", quality, folder.path("in.wav"), out});
            ASSERT_EQ(run.exitStatus, 0) << run.err;
            const auto audio = readAudio(out);
            EXPECT_EQ(audio.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK), c.format);
            EXPECT_EQ(audio.channels, 2);
            EXPECT_NEAR(static_cast<double>(audio.frames()), rate, rate * 0.05);
            sizes[quality] = std::filesystem::file_size(out);
        }
        EXPECT_LT(sizes["1"], sizes["9"]);
        // And back in: each reads as IN.
        const auto back = runRender(
            {std::string(folder.path("q9.")) + c.name, folder.path(std::string("back-") + c.name + ".wav")});
        EXPECT_EQ(back.exitStatus, 0) << back.err;
    }
}

TEST(RenderClipping, warnsForIntegerOutputAndKeepsFloatOutputOverFullScale)
{
    const ScratchFolder folder;
    const auto loud = sine(22050, 2, 44100, 0.9);
    writeAudio(folder.path("in16.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, loud);
    writeAudio(folder.path("inf.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, loud);

    const auto integer =
        runRender({"--ratio", "1", "--makeup", "12", folder.path("in16.wav"), folder.path("o16.wav")});
    ASSERT_EQ(integer.exitStatus, 0) << integer.err;
    ASSERT_EQ(integer.errLines().size(), 1u) << integer.err;
    expectContains(integer.err, "dovrik-render: warning: clipped ");
    expectContains(integer.err, " samples, peak +10.");
    expectContains(integer.out, " samples clipped");

    const auto floating =
        runRender({"--ratio", "1", "--makeup", "12", folder.path("inf.wav"), folder.path("of.wav")});
    ASSERT_EQ(floating.exitStatus, 0) << floating.err;
    expectContains(floating.err, "kept as they are (float output)");
    EXPECT_GT(readAudio(folder.path("of.wav")).samples[2 * 11], 1.0f);

    const auto quiet =
        runRender({"-q", "--ratio", "1", "--makeup", "12", folder.path("in16.wav"), folder.path("q.wav")});
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "");
}

TEST(RenderDither, addsTriangularNoiseOfOneStepTo16BitOutputOnly)
{
    const ScratchFolder folder;
    const int rate = 48000;
    const std::size_t frames = 48000;
    // Float output is written as it comes, a fraction of a 16-bit step included.
    const std::vector<float> faint(frames, static_cast<float>(0.3 / 32767.0));
    writeAudio(folder.path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, 1, faint);

    // 16-bit IN gives 16-bit OUT; bypassed, the output is silence plus the dither, which is
    // triangular on -1..+1 steps (after rounding: 0 three times in four), of mean 0, and white.
    writeAudio(folder.path("silence16.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 1,
               std::vector<float>(frames, 0.0f));
    const auto silent = runRender({"--bypass", folder.path("silence16.wav"), folder.path("d16.wav")});
    ASSERT_EQ(silent.exitStatus, 0) << silent.err;
    const auto noise = readAudio(folder.path("d16.wav"));
    std::map<int, std::size_t> histogram;
    double sum = 0.0;
    double lagProduct = 0.0;
    double energy = 0.0;
    for (std::size_t i = 0; i < noise.samples.size(); ++i)
    {
        const double value = noise.samples[i] * 32768.0;
        histogram[static_cast<int>(std::lround(value))]++;
        sum += value;
        energy += value * value;
        if (i > 0)
            lagProduct += value * noise.samples[i - 1] * 32768.0;
    }
    const double n = static_cast<double>(noise.samples.size());
    ASSERT_EQ(histogram.size(), 3u) << "only -1, 0 and +1 steps";
    EXPECT_NEAR(histogram[0] / n, 0.75, 0.01);
    EXPECT_NEAR(histogram[1] / n, 0.125, 0.01);
    EXPECT_NEAR(histogram[-1] / n, 0.125, 0.01);
    EXPECT_NEAR(sum / n, 0.0, 0.01);
    EXPECT_NEAR(lagProduct / energy, 0.0, 0.03) << "white";

    const auto off =
        runRender({"--bypass", "--no-dither", folder.path("silence16.wav"), folder.path("n16.wav")});
    ASSERT_EQ(off.exitStatus, 0) << off.err;
    EXPECT_EQ(readAudio(folder.path("n16.wav")).samples, std::vector<float>(frames, 0.0f));

    const auto floating = runRender({"--bypass", folder.path("in.wav"), folder.path("faint.wav")});
    ASSERT_EQ(floating.exitStatus, 0) << floating.err;
    EXPECT_EQ(readAudio(folder.path("faint.wav")).samples, faint);

    // 24-bit output is written undithered too.
    writeAudio(folder.path("silence24.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, rate, 1,
               std::vector<float>(frames, 0.0f));
    const auto wide = runRender({"--bypass", folder.path("silence24.wav"), folder.path("d24.wav")});
    ASSERT_EQ(wide.exitStatus, 0) << wide.err;
    EXPECT_EQ(readAudio(folder.path("d24.wav")).samples, std::vector<float>(frames, 0.0f));
}

TEST(RenderDither, keepsTheMeanOfALevelBelowOneStep)
{
    const ScratchFolder folder;
    const int rate = 48000;
    const std::size_t frames = 96000;
    // The input is 16-bit too, so it holds whole steps: 0.3 steps arrive by the make-up gain, from
    // a level of 3 steps lowered by 20 dB at 1:1.
    writeAudio(folder.path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 1,
               std::vector<float>(frames, 3.0f / 32768.0f));
    for (const bool dither : {true, false})
    {
        SCOPED_TRACE(dither ? "dither" : "no dither");
        const std::string out = folder.path(dither ? "d.wav" : "n.wav");
        std::vector<std::string> arguments{"--ratio", "1", "--makeup", "-20", folder.path("in.wav"), out};
        if (!dither)
            arguments.insert(arguments.begin(), "--no-dither");
        const auto run = runRender(arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        double sum = 0.0;
        for (const float sample : readAudio(out).samples)
            sum += sample * 32768.0;
        // 3 steps x 0.1 x the compressor's idle gain 0.97.
        EXPECT_NEAR(sum / static_cast<double>(frames), dither ? 0.29 : 0.0, 0.02);
    }
}

TEST(RenderLoudness, reportsIntegratedLoudnessAndRangeAndTruePeakWhenAskedInTheSummaryAndAsJson)
{
    const ScratchFolder folder;
    const int rate = 48000;
    // A 997 Hz sine at -20 dBFS on both channels measures -20 LUFS (each channel -23.0, summed).
    writeAudio(folder.path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, 2,
               sine(static_cast<std::size_t>(rate) * 3, 2, rate, 0.1));
    // True peak oversamples and is measured only when asked for.
    const auto plain = runRender({"--bypass", folder.path("in.wav"), folder.path("out.wav")});
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    expectContains(plain.out, "RMS -23.0 dBFS, -20.0 LUFS, LRA 0.0 LU | out peak");
    EXPECT_EQ(plain.out.find("true peak"), std::string::npos);
    const auto plainJson = runRender({"--json", "--bypass", folder.path("in.wav"), folder.path("out.wav")});
    ASSERT_EQ(plainJson.exitStatus, 0) << plainJson.err;
    EXPECT_NEAR(jsonNumberAfter(plainJson.out, "integratedLufs"), -20.0, 0.1);
    EXPECT_NEAR(jsonNumberAfter(plainJson.out, "loudnessRangeLu"), 0.0, 0.1);
    EXPECT_EQ(plainJson.out.find("truePeakDbtp"), std::string::npos);

    const auto run = runRender({"--true-peak", "--bypass", folder.path("in.wav"), folder.path("out.wav")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    expectContains(run.out, "RMS -23.0 dBFS, -20.0 LUFS, LRA 0.0 LU, true peak -20.0 dBTP | out peak");

    const auto json =
        runRender({"--json", "--true-peak", "--bypass", folder.path("in.wav"), folder.path("out2.wav")});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    ASSERT_EQ(json.outLines().size(), 1u) << "one JSON object and nothing else on stdout:\n" << json.out;
    const std::string object = json.outLines()[0];
    EXPECT_EQ(object.front(), '{');
    EXPECT_EQ(object.back(), '}');
    expectContains(object, "\"output\":\"" + folder.path("out2.wav") + "\"");
    expectContains(object, "\"settings\":[\"Bypass: On\"]");
    const auto outAt = object.find("\"out\":");
    EXPECT_NEAR(jsonNumberAfter(object, "integratedLufs"), -20.0, 0.1);
    EXPECT_NEAR(jsonNumberAfter(object, "integratedLufs", outAt), -20.0, 0.1);
    EXPECT_NEAR(jsonNumberAfter(object, "truePeakDbtp", outAt), -20.0, 0.1);
    EXPECT_EQ(jsonNumberAfter(object, "frames"), 3.0 * rate);
    EXPECT_EQ(jsonNumberAfter(object, "prerollFrames"), 32768.0);
    expectContains(object, "\"truncated\":null");
}
