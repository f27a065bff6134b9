/*
 * Checks the compressor's coefficients, outputs, meters and stored memories against fixed numbers
 * or against a second way of computing them. Tests build an instance for a sample rate, pass
 * constant or noise signals through it, then read its state. Meter 0 is the level and meter 1 the
 * gain change, both in dB. State carries over between calls on one instance, so their order
 * matters. Bit comparisons are used where rounding or the sign of zero counts.
 */
#include "CompressorWrapper.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace dovrik_compressor;
using dovrik_test::bitsOf;
using dovrik_test::Channels;

namespace
{

constexpr float idleGain = std::bit_cast<float>(0x3F78AA40u); // the gain factor of a 0 dB change

Channels noise(int channels, std::size_t length, float amplitude, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-amplitude, amplitude);
    Channels signal(static_cast<std::size_t>(channels), std::vector<float>(length));
    for (auto& channel : signal)
        for (float& x : channel)
            x = sample(random);
    return signal;
}

// Negative zero compares equal to 0.0f, so only the sign bit tells them apart.
bool isNegativeZero(float v)
{
    return v == 0.0f && std::signbit(v);
}

TEST(Coefficients, atTheDefaultsAt48kHzMatchTheDocumentedValues)
{
    StereoCompressor compressor(48000.0f);
    const Coefficients c = compressor.currentCoefficients();
    EXPECT_NEAR(c.releasePole, 0.99979216f, 1e-7f);
    EXPECT_NEAR(c.attackPole, 0.99958467f, 1e-7f);
    EXPECT_NEAR(c.gainPole, 0.99916947f, 1e-7f);
    EXPECT_EQ(bitsOf(c.makeupTarget), 0x3A83126Fu);
    EXPECT_EQ(c.slope, -0.5f);
    EXPECT_EQ(c.threshold, -20.0f);
    EXPECT_EQ(bitsOf(c.releaseWeight), bitsOf(1.0f - c.releasePole));
    EXPECT_EQ(bitsOf(c.attackWeight), bitsOf(1.0f - c.attackPole));
    EXPECT_EQ(bitsOf(c.gainWeight), bitsOf(1.0f - c.gainPole));
}

// With the time taken as one sample, attack and release use e^-1, or 0.36787945. The gain pole
// decays twice as fast, which gives e^-2, or 0.13533528.
TEST(Coefficients, treatAttackAndReleaseOfZeroOrBelowAsOneSamplePeriod)
{
    StereoCompressor compressor(48000.0f);
    for (float time : {0.0f, -5.0f})
    {
        const Coefficients c = computeCoefficients({2.0f, -20.0f, time, time, 0.0f}, compressor.invRate,
                                                   compressor.twiceInvRate);
        EXPECT_NEAR(c.attackPole, 0.36787945f, 1e-7f) << time;
        EXPECT_NEAR(c.gainPole, 0.13533528f, 1e-7f) << time;
        EXPECT_NEAR(c.releasePole, 0.36787945f, 1e-7f) << time;
    }
}

// The clamp keeps the reciprocals finite: a rate of 0 becomes 1, giving 1 and 2, while sampleRate
// still holds 0.
TEST(RateConstants, clampTheRateToOneHertzAndTo192000HzButKeepTheGivenRate)
{
    const struct
    {
        float rate;
        std::int32_t clamped;
    } cases[] = {{0.0f, 1}, {-48000.0f, 1}, {1.0f, 1}, {192000.0f, 192000}, {1000000.0f, 192000}};
    for (const auto& c : cases)
    {
        StereoCompressor compressor(c.rate);
        EXPECT_EQ(compressor.sampleRate, static_cast<std::int32_t>(c.rate));
        EXPECT_EQ(compressor.rateClamped, c.clamped);
        EXPECT_EQ(bitsOf(compressor.invRate), bitsOf(1.0f / static_cast<float>(c.clamped)));
        EXPECT_EQ(bitsOf(compressor.twiceInvRate), bitsOf(2.0f / static_cast<float>(c.clamped)));
    }
    StereoCompressor atZero(0.0f);
    EXPECT_EQ(atZero.invRate, 1.0f);
    EXPECT_EQ(atZero.twiceInvRate, 2.0f);
}

// The makeup factor starts at 0, so its first step is 0 * 0.999 + 0.001 = 0.001. The level is far
// below the -20 dB threshold, so the gain change is -0.5 times zero, which is negative zero and
// yields idleGain.
TEST(Compute, givesTheIdleGainTimesTheFirstMakeupStepOnTheFirstSample)
{
    StereoCompressor compressor(48000.0f);
    const Channels out = dovrik_test::process(compressor, dovrik_test::constantSignal(2, 1, 0.5f));
    EXPECT_FLOAT_EQ(out[0][0], 0.00048567392f);
    // The grouping matters for a bitwise match: input times makeup is rounded before the gain
    // factor is applied.
    EXPECT_EQ(bitsOf(out[0][0]), bitsOf((0.5f * 0.001f) * idleGain));
    EXPECT_EQ(bitsOf(out[1][0]), bitsOf(out[0][0]));
    EXPECT_NEAR(compressor.getMeter(0), -67.68f, 0.01f);
    EXPECT_TRUE(isNegativeZero(compressor.getMeter(1)));
}

// The two channels' magnitudes add up to a level of 1.0, which the attack memory nearly reaches.
// The level meter reads 0.34420, so the excess over the threshold is 20.34420, and the slope of
// -0.5 turns that into -10.1721.
TEST(Compute, settlesAtTheDocumentedLevelsAfter100000SamplesOfConstantInput)
{
    StereoCompressor compressor(48000.0f);
    const Channels out = dovrik_test::processConstant(compressor, 100000, 0.5f);
    EXPECT_NEAR(compressor.attackMemory[3], 0.9999283f, 1e-7f);
    EXPECT_NEAR(compressor.getMeter(0), 0.34420f, 1e-5f);
    EXPECT_NEAR(compressor.getMeter(1), -10.1721f, 1e-4f);
    EXPECT_NEAR(out[0].back(), 0.156642f, 1e-6f);
    EXPECT_EQ(bitsOf(out[1].back()), bitsOf(out[0].back()));
}

TEST(Compute, givesSilenceForSilenceWithTheFloorLevelAndANegativeZeroGainChange)
{
    StereoCompressor compressor(48000.0f);
    const Channels out = dovrik_test::processConstant(compressor, 5000, 0.0f);
    for (const auto& channel : out)
        for (float y : channel)
            ASSERT_EQ(y, 0.0f);
    EXPECT_FLOAT_EQ(compressor.getMeter(0), -764.2711f);
    EXPECT_TRUE(isNegativeZero(compressor.getMeter(1)));
}

// A ratio of 1 makes the slope zero, so even a level above the lowered threshold gives no gain
// change.
TEST(Compute, withARatioOfOneAppliesOnlyTheMakeupAndTheIdleGainAtAnyLevel)
{
    StereoCompressor compressor(48000.0f);
    ASSERT_TRUE(compressor.setControl(0, 1.0f));
    ASSERT_TRUE(compressor.setControl(1, -40.0f));
    const Channels in = noise(2, 3000, 30.0f, 7);
    const Channels out = dovrik_test::process(compressor, in);

    float makeup = 0.0f;
    for (std::size_t i = 0; i < in[0].size(); ++i)
    {
        makeup = makeup * 0.999f + 0.001f;
        for (std::size_t ch = 0; ch < 2; ++ch)
            ASSERT_EQ(bitsOf(out[ch][i]), bitsOf((in[ch][i] * makeup) * idleGain)) << "sample " << i;
    }
    // The zero must be positive here, unlike the idle case at the default ratio, so raw bits are
    // compared.
    for (float k : compressor.gainMemory)
        EXPECT_EQ(bitsOf(k), 0u);
    EXPECT_EQ(bitsOf(compressor.getMeter(1)), 0u);
}

// The factor stops short of 1 because each step adds about 0.001 * (1 - m). At m = 0.9999702 that
// is 2.98e-8, half the float spacing of 5.96e-8 just below 1, so the sum rounds back to m.
TEST(Compute, fadesTheMakeupFactorInToItsSettledValueAfter10301Samples)
{
    MonoCompressor compressor(48000.0f);
    dovrik_test::processConstant(compressor, 10299, 0.1f);
    const float rising = compressor.makeupMemory[3];
    dovrik_test::processConstant(compressor, 2, 0.1f);
    const float settled = compressor.makeupMemory[3];
    EXPECT_FLOAT_EQ(settled, 0.99997020f);
    EXPECT_LT(rising, settled);
    dovrik_test::processConstant(compressor, 20000, 0.1f);
    for (float m : compressor.makeupMemory)
        EXPECT_EQ(bitsOf(m), bitsOf(settled));
}

// Feeds the same noise to two fresh instances, one in a single call and one sample by sample, so
// state carried across calls must match state carried within a call. The length of 33 leaves a
// remainder for chunks of 2, 4, 8, 16 or 32 samples.
template <int N> void expectChunkedEqualsSingleSampleCalls()
{
    const Channels in = noise(N, 33, 0.9f, 3);
    FixedChannelCompressor<N> chunked(48000.0f);
    FixedChannelCompressor<N> single(48000.0f);
    for (auto* c : {&chunked, &single})
        c->setControl(1, -30.0f);

    const Channels whole = dovrik_test::process(chunked, in);
    Channels bySample(N, std::vector<float>(33));
    for (std::size_t i = 0; i < 33; ++i)
    {
        const auto input = dovrik_test::readPointers<N>(in, i);
        const auto output = dovrik_test::writePointers<N>(bySample, i);
        single.compute(1, input.data(), output.data());
    }

    for (std::size_t ch = 0; ch < N; ++ch)
        for (std::size_t i = 0; i < 33; ++i)
            EXPECT_EQ(bitsOf(whole[ch][i]), bitsOf(bySample[ch][i])) << "channel " << ch << " sample " << i;
    EXPECT_EQ(bitsOf(chunked.getMeter(0)), bitsOf(single.getMeter(0)));
    EXPECT_EQ(bitsOf(chunked.getMeter(1)), bitsOf(single.getMeter(1)));
    EXPECT_EQ(chunked.envelopeMemory, single.envelopeMemory);
    EXPECT_EQ(chunked.attackMemory, single.attackMemory);
    EXPECT_EQ(chunked.gainMemory, single.gainMemory);
    EXPECT_EQ(chunked.makeupMemory, single.makeupMemory);
}

TEST(Compute, givesTheSameOutputsMetersAndMemoriesForOneCallOf33AsFor33SingleSampleCalls)
{
    expectChunkedEqualsSingleSampleCalls<2>();
    expectChunkedEqualsSingleSampleCalls<1>();
}

// Doubling a float is exact, so |2s| and |s| + |s| agree bit for bit and the mono output is
// exactly twice the stereo one. Both instances live through all 20 blocks, so a drift in state
// would show in later ones.
TEST(Compute, inMonoFollowsTheSameGainPathForInputOneAsStereoForHalfOnBothChannels)
{
    MonoCompressor mono(48000.0f);
    StereoCompressor stereo(48000.0f);
    for (std::size_t block = 0; block < 20; ++block)
    {
        // Stereo halves of a common signal: both levels are exactly 2|s|.
        const Channels half = noise(1, 700, 0.6f, static_cast<unsigned>(block));
        const Channels stereoIn{half[0], half[0]};
        Channels monoIn{half[0]};
        for (float& x : monoIn[0])
            x *= 2.0f;

        const Channels monoOut = dovrik_test::process(mono, monoIn);
        const Channels stereoOut = dovrik_test::process(stereo, stereoIn);
        for (std::size_t i = 0; i < half[0].size(); ++i)
        {
            ASSERT_EQ(bitsOf(monoOut[0][i]), bitsOf(2.0f * stereoOut[0][i])) << "sample " << i;
            ASSERT_EQ(bitsOf(stereoOut[1][i]), bitsOf(stereoOut[0][i]));
        }
        EXPECT_EQ(bitsOf(mono.getMeter(0)), bitsOf(stereo.getMeter(0)));
        EXPECT_EQ(bitsOf(mono.getMeter(1)), bitsOf(stereo.getMeter(1)));
        EXPECT_EQ(mono.gainMemory, stereo.gainMemory);
    }
}

// Processes 100 samples first so that the state differs from its starting values, and prefills the
// output with 7.0 so that a write would show.
TEST(Compute, withACountOfZeroOrBelowTouchesNoMeterMemoryOrBuffer)
{
    for (int count : {0, -1, -1024})
    {
        StereoCompressor compressor(48000.0f);
        dovrik_test::processConstant(compressor, 100, 0.3f);
        const float levelMeter = compressor.getMeter(0);
        const float gainMeter = compressor.getMeter(1);
        const auto envelope = compressor.envelopeMemory;
        const auto makeup = compressor.makeupMemory;

        Channels in = dovrik_test::constantSignal(2, 4, 0.9f);
        Channels out = dovrik_test::constantSignal(2, 4, 7.0f);
        const auto input = dovrik_test::readPointers<2>(in);
        const auto output = dovrik_test::writePointers<2>(out);
        compressor.compute(count, input.data(), output.data());

        EXPECT_EQ(bitsOf(compressor.getMeter(0)), bitsOf(levelMeter)) << count;
        EXPECT_EQ(bitsOf(compressor.getMeter(1)), bitsOf(gainMeter)) << count;
        EXPECT_EQ(compressor.envelopeMemory, envelope);
        EXPECT_EQ(compressor.makeupMemory, makeup);
        EXPECT_EQ(out, dovrik_test::constantSignal(2, 4, 7.0f));
    }
    StereoCompressor fresh(48000.0f);
    // A count of 0 must return before the pointer arrays are read, so null is accepted. Both
    // meters start at -20 and keep that until samples are processed.
    fresh.compute(0, nullptr, nullptr);
    EXPECT_EQ(fresh.getMeter(0), -20.0f);
    EXPECT_EQ(fresh.getMeter(1), -20.0f);
}

} // namespace
