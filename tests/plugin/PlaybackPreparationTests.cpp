// prepareToPlay and reset: which host rates reach the compressor, and that both restart the
// compressor from cleared memories (its output fades in again, as a fresh compressor's does) while
// the controls, Bypass and the crossfade state stay as they were.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

namespace
{
using namespace dovrik;
using namespace dovrik_test;

std::array<std::uint32_t, numControls> controlBits(const DovrikCompressorAudioProcessor& processor)
{
    std::array<std::uint32_t, numControls> bits{};
    for (int i = 0; i < numControls; ++i)
        bits[static_cast<std::size_t>(i)] = bitsOf(processor.getControl(i));
    return bits;
}

// Compresses a while, restarts through restart, and checks that the next 2048 samples are what a
// fresh compressor at expectedRate with the same controls makes of them.
void expectFreshStartAfter(DovrikCompressorAudioProcessor& processor, const std::function<void()>& restart,
                           std::int32_t expectedRate)
{
    auto warm = testSignal(4096, 2);
    processHostBlock(processor, warm, 0, 4096);
    const auto controls = controlBits(processor);

    restart();

    EXPECT_EQ(processor.compressor->sampleRate, expectedRate);
    EXPECT_EQ(controlBits(processor), controls);
    const auto in = testSignal(2048, 3);
    auto out = in;
    processHostBlock(processor, out, 0, 2048);
    const auto expected =
        computeInto(*freshCompressorLike(processor, static_cast<float>(expectedRate)), 2, in, 0, 2048);
    for (std::size_t c = 0; c < 2; ++c)
        EXPECT_EQ(out[c], expected[c]) << "channel " << c;
}

TEST(PrepareToPlay, TakesRatesThatDifferByOneHertzOrMoreAndAlwaysClearsTheMemories)
{
    const struct
    {
        double hostRate;
        std::int32_t expectedRate;
    } cases[] = {
        {44100.0, 44100},
        {48000.4, 48000},
        {44100.9, 44100},
        {47999.2, 48000},
        {48001.0, 48001},
        {96000.0, 96000},
        {std::nan(""), 48000},
        // Beyond the int range: its ends, as the compressor's own constructor stores them.
        {1e12, std::numeric_limits<std::int32_t>::max()},
        {-1e12, std::numeric_limits<std::int32_t>::min()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<std::int32_t>::max()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "host rate " << c.hostRate);
        DovrikCompressorAudioProcessor processor(stereoIdentity);
        setNonDefaultControls(processor);
        expectFreshStartAfter(
            processor, [&] { processor.prepareToPlay(c.hostRate, 512); }, c.expectedRate);
    }
}

TEST(Reset, ClearsTheMemoriesAndKeepsTheRateAndTheControls)
{
    DovrikCompressorAudioProcessor processor(stereoIdentity);
    processor.prepareToPlay(44100.0, 512);
    setNonDefaultControls(processor);
    expectFreshStartAfter(
        processor, [&] { processor.reset(); }, 44100);
}

TEST(PrepareToPlay, LeavesBypassAndTheCrossfadeStateAlone)
{
    DovrikCompressorAudioProcessor processor(stereoIdentity);
    setNonDefaultControls(processor);
    auto warm = testSignal(4096, 2);
    processHostBlock(processor, warm, 0, 4096);
    processor.setHostValue(bypassIndex, 1.0f);
    processHostBlock(processor, warm, 0, 512);

    processor.prepareToPlay(44100.0, 256);
    EXPECT_TRUE(processor.bypass.load());
    EXPECT_FALSE(processor.crossfadeState().outputProcessed);
    EXPECT_TRUE(processor.crossfadeState().outputDry);

    const auto in = testSignal(1024, 4);
    auto out = in;
    processHostBlock(processor, out, 0, 512);
    EXPECT_EQ(out, in);

    // Back to processed: the fade-in starts from the cleared memories at the new rate.
    processor.setHostValue(bypassIndex, 0.0f);
    processHostBlock(processor, out, 512, 512);
    const auto processed = computeInto(*freshCompressorLike(processor, 44100.0f), 2, in, 512, 512);
    const auto gainIn = fadeInGains(512);
    const auto gainOut = fadeOutGains(512);
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < 512; ++i)
            ASSERT_EQ(bitsOf(out[c][512 + i]),
                      bitsOf(processed[c][i] * gainIn[i] + in[c][512 + i] * gainOut[i]))
                << "channel " << c << ", sample " << i;
}
} // namespace
