// The renderer's measurements and its summary line: figures from signals whose levels are known, the
// gain windows that the quiet parts are left out of, and a level history that stays bounded.
#include "Levels.h"
#include "Loudness.h"
#include "Summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

using dovrik::render::LevelHistory;
using dovrik::render::LoudnessMeter;
using dovrik::render::Metering;
using dovrik::render::summaryLine;

namespace
{
constexpr int rate = 48000;

// Interleaved sine of this amplitude in every channel, whole periods of 100 Hz.
std::vector<float> sine(std::size_t frames, int channels, double amplitude)
{
    std::vector<float> samples(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<float>(amplitude *
                                   std::sin(2.0 * std::numbers::pi * 100.0 * static_cast<double>(i) / rate));
    return samples;
}

std::vector<float> scaled(std::vector<float> samples, float gain)
{
    for (auto& sample : samples)
        sample *= gain;
    return samples;
}

std::string lineFor(const Metering& metering, double elapsed = 0.5)
{
    dovrik::render::RenderFacts facts;
    facts.inputName = "in.wav";
    facts.outputName = "out.wav";
    facts.sampleRate = rate;
    facts.elapsedSeconds = elapsed;
    return summaryLine(facts, metering);
}

void expectContains(const std::string& text, const std::string& part)
{
    EXPECT_NE(text.find(part), std::string::npos) << "missing \"" << part << "\" in: " << text;
}
} // namespace

TEST(RenderSummary, givesPeakRmsGainAndSpeedOfSignalsWithKnownLevels)
{
    // Half scale in, a quarter of that out: peaks at -6.0 and -18.1 dBFS, RMS 3 dB below each, and a
    // gain of -12.0 dB in every window.
    const auto in = sine(rate, 2, 0.5);
    const auto out = scaled(in, 0.25f);
    Metering metering(rate, 2, 2);
    metering.add(in.data(), out.data(), rate);
    metering.finish();

    const std::string line = lineFor(metering);
    expectContains(line, "in.wav -> out.wav: 1.0 s at 48000 Hz");
    expectContains(line, "in peak -6.0 dBFS, RMS -9.0 dBFS");
    expectContains(line, "out peak -18.1 dBFS, RMS -21.1 dBFS");
    expectContains(line, "gain change -12.0 to -12.0 dB (output vs input RMS, 20 ms windows)");
    expectContains(line, "2.0x real time");
    EXPECT_EQ(line.find("over 0 dBFS"), std::string::npos);
}

TEST(RenderSummary, saysSoWhenTheInputIsSilentAndCountsOutputBeyondFullScale)
{
    const std::vector<float> silence(rate, 0.0f);
    const std::vector<float> loud(rate, 1.5f);
    Metering metering(rate, 1, 1);
    metering.add(silence.data(), loud.data(), rate);
    metering.finish();

    const std::string line = lineFor(metering);
    expectContains(line, "in peak -inf dBFS, RMS -inf dBFS");
    expectContains(line, "out peak +3.5 dBFS");
    expectContains(line, "gain change not measured (input below -60.0 dBFS)");
    expectContains(line, "48000 output samples over 0 dBFS");
}

TEST(RenderSummary, leavesWindowsBelowTheFloorOutOfTheGainChange)
{
    // A loud second made 6 dB quieter, then a second at -80 dBFS made 40 dB louder: only the loud
    // part's -6 dB is a gain change worth the name.
    auto in = sine(rate, 1, 0.5);
    auto out = scaled(in, 0.5f);
    const auto quietIn = sine(rate, 1, 1e-4);
    const auto quietOut = scaled(quietIn, 100.0f);
    in.insert(in.end(), quietIn.begin(), quietIn.end());
    out.insert(out.end(), quietOut.begin(), quietOut.end());

    Metering metering(rate, 1, 1);
    metering.add(in.data(), out.data(), 2 * rate);
    metering.finish();
    ASSERT_TRUE(metering.minGainDb() && metering.maxGainDb());
    EXPECT_NEAR(*metering.minGainDb(), -6.02, 0.01);
    EXPECT_NEAR(*metering.maxGainDb(), -6.02, 0.01);
}

TEST(RenderMetering, measuresTheSameWhateverBlocksTheFramesArriveIn)
{
    const auto in = sine(10007, 2, 0.3);
    auto out = in;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] *= static_cast<float>(1.0 + 0.5 * std::sin(static_cast<double>(i) * 0.001));

    Metering whole(rate, 2, 2);
    whole.add(in.data(), out.data(), 10007);
    whole.finish();
    Metering pieces(rate, 2, 2);
    for (int done = 0; done < 10007;)
    {
        const int n = std::min(7 + done % 500, 10007 - done);
        pieces.add(in.data() + 2 * done, out.data() + 2 * done, n);
        done += n;
    }
    pieces.finish();

    // Only the order of the double sums differs.
    EXPECT_EQ(pieces.frames(), 10007u);
    EXPECT_NEAR(*pieces.minGainDb(), *whole.minGainDb(), 1e-9);
    EXPECT_NEAR(*pieces.maxGainDb(), *whole.maxGainDb(), 1e-9);
    ASSERT_EQ(pieces.history().bins().size(), whole.history().bins().size());
    for (std::size_t i = 0; i < whole.history().bins().size(); ++i)
    {
        EXPECT_EQ(pieces.history().bins()[i].frames, whole.history().bins()[i].frames);
        EXPECT_NEAR(pieces.history().bins()[i].out.sumSquares, whole.history().bins()[i].out.sumSquares,
                    1e-9);
    }
}

TEST(RenderLevelHistory, staysWithinItsCapacityAndKeepsEveryFrameAndTheEnergy)
{
    constexpr std::size_t capacity = 64;
    for (const std::uint64_t windows : {1ull, 63ull, 64ull, 65ull, 1000ull, 100003ull})
    {
        SCOPED_TRACE(windows);
        LevelHistory history(capacity);
        dovrik::render::LevelBin window;
        window.frames = 960;
        window.in.sumSquares = 2.0;
        window.in.samples = 960;
        for (std::uint64_t i = 0; i < windows; ++i)
            history.add(window);
        history.finish();

        const auto& bins = history.bins();
        EXPECT_LE(bins.size(), capacity);
        if (windows >= capacity)
        {
            EXPECT_GE(bins.size(), capacity / 2);
        }
        std::uint64_t frames = 0;
        double energy = 0.0;
        for (const auto& bin : bins)
        {
            frames += bin.frames;
            energy += bin.in.sumSquares;
        }
        EXPECT_EQ(frames, windows * 960);
        EXPECT_DOUBLE_EQ(energy, 2.0 * static_cast<double>(windows));
    }
}

TEST(RenderLoudness, measuresTheSameWhateverBlocksTheFramesArriveInAndTruePeakOnlyWhenAsked)
{
    // 3 s of a -20 dBFS sine of 100 Hz in both channels: -20 LUFS but for the K-weighting's low cut,
    // which takes about 2 dB at 100 Hz.
    const auto signal = sine(3 * static_cast<std::size_t>(rate), 2, 0.1);
    const auto frames = signal.size() / 2;
    LoudnessMeter whole(2, rate, true);
    whole.add(signal.data(), frames);
    LoudnessMeter pieces(2, rate, false);
    for (std::size_t done = 0; done < frames;)
    {
        // Runs shorter and longer than the meter's own buffers.
        const std::size_t n = std::min<std::size_t>(1 + done % 40000, frames - done);
        pieces.add(signal.data() + 2 * done, n);
        done += n;
    }
    const auto all = whole.figures();
    const auto pieced = pieces.figures();
    ASSERT_TRUE(all.integratedLufs && pieced.integratedLufs);
    EXPECT_NEAR(*all.integratedLufs, -21.9, 0.5);
    EXPECT_EQ(*pieced.integratedLufs, *all.integratedLufs);
    ASSERT_TRUE(all.rangeLu && pieced.rangeLu);
    EXPECT_EQ(*pieced.rangeLu, *all.rangeLu);
    ASSERT_TRUE(all.truePeakDbtp);
    EXPECT_NEAR(*all.truePeakDbtp, -20.0, 0.1);
    EXPECT_FALSE(pieced.truePeakDbtp);
}

TEST(RenderLoudness, refusesRatesAndChannelCountsTheMeterCannotTakeWithoutCrashing)
{
    for (const int refused : {1, 15, 2822401, 100000000})
        EXPECT_THROW(LoudnessMeter(2, refused, false), std::runtime_error) << refused;
    EXPECT_THROW(LoudnessMeter(0, rate, false), std::runtime_error);
    EXPECT_NO_THROW(LoudnessMeter(2, 16, true));
    EXPECT_NO_THROW(LoudnessMeter(2, 2822400, false));
}

// The cases of EBU Tech 3341 and 3342 that need no files: stereo 1 kHz sines whose figures the
// documents give (within 0.1 LU for the loudness, 1 LU for the range).
TEST(RenderLoudness, measuresTheEbuTestCases)
{
    struct Part
    {
        double seconds;
        double dbfs;
    };
    const auto measure = [](const std::vector<Part>& parts)
    {
        std::vector<float> signal;
        std::size_t at = 0;
        for (const auto& part : parts)
        {
            const auto frames = static_cast<std::size_t>(part.seconds * rate);
            const double amplitude = std::pow(10.0, part.dbfs / 20.0);
            for (std::size_t i = 0; i < frames; ++i, ++at)
            {
                const auto sample = static_cast<float>(
                    amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(at) / rate));
                signal.push_back(sample);
                signal.push_back(sample);
            }
        }
        LoudnessMeter meter(2, rate, false);
        meter.add(signal.data(), signal.size() / 2);
        return meter.figures();
    };

    const auto steady = measure({{20.0, -23.0}});
    ASSERT_TRUE(steady.integratedLufs);
    EXPECT_NEAR(*steady.integratedLufs, -23.0, 0.1);
    // The quiet parts fall below the relative gate.
    const auto gated = measure({{10.0, -36.0}, {60.0, -23.0}, {10.0, -36.0}});
    ASSERT_TRUE(gated.integratedLufs);
    EXPECT_NEAR(*gated.integratedLufs, -23.0, 0.1);

    const auto tenApart = measure({{20.0, -20.0}, {20.0, -30.0}});
    ASSERT_TRUE(tenApart.rangeLu);
    EXPECT_NEAR(*tenApart.rangeLu, 10.0, 1.0);
    const auto fiveApart = measure({{20.0, -20.0}, {20.0, -15.0}});
    ASSERT_TRUE(fiveApart.rangeLu);
    EXPECT_NEAR(*fiveApart.rangeLu, 5.0, 1.0);
    const auto twentyApart = measure({{20.0, -40.0}, {20.0, -20.0}});
    ASSERT_TRUE(twentyApart.rangeLu);
    EXPECT_NEAR(*twentyApart.rangeLu, 20.0, 1.0);
}
