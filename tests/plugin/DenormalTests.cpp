// Silence after loud audio: the smoothing stages decay towards zero, and without flushing they
// would settle on subnormal values that cost many times the normal arithmetic. processBlock must
// keep every memory and every output either zero or a normal number, and the output finite.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{
using namespace dovrik;
using namespace dovrik_test;

bool zeroOrNormal(float value)
{
    const int kind = std::fpclassify(value);
    return kind == FP_ZERO || kind == FP_NORMAL;
}

TEST(Denormals, NeitherTheMemoriesNorTheOutputHoldSubnormalsAfterLoudAudioFadesToSilence)
{
    DovrikCompressorAudioProcessor processor(stereoIdentity);
    // Short times make the stages reach the subnormal range within a second of silence.
    processor.setHostValue(attackIndex, 0.05f); // about 8 ms
    processor.setHostValue(releaseIndex, 0.05f);

    auto loud = testSignal(24000);
    for (auto& run : loud)
        for (auto& x : run)
            x *= 8.0f;
    processHostBlock(processor, loud, 0, 24000);
    for (const auto& run : loud)
        for (float x : run)
            ASSERT_TRUE(std::isfinite(x));

    const auto& compressor = *processor.compressor;
    const auto memories = [&]
    {
        return std::array{compressor.envelopeMemory, compressor.attackMemory, compressor.gainMemory,
                          compressor.makeupMemory};
    };
    Channels silence(2, std::vector<float>(512));
    for (int block = 0; block < 48000 * 2 / 512; ++block)
    {
        for (auto& run : silence)
            std::fill(run.begin(), run.end(), 0.0f);
        processHostBlock(processor, silence, 0, 512);
        for (const auto& run : silence)
            for (float y : run)
                ASSERT_TRUE(zeroOrNormal(y)) << "block " << block;
        for (const auto& memory : memories())
            for (float m : memory)
                ASSERT_TRUE(zeroOrNormal(m)) << "block " << block << ": memory value " << m;
    }
    EXPECT_EQ(compressor.envelopeMemory.back(), 0.0f) << "the envelope did not decay to zero";

    // A quiet signal afterwards comes out as normal numbers.
    auto quiet = testSignal(2048);
    for (auto& run : quiet)
        for (auto& x : run)
            x *= 1e-3f;
    processHostBlock(processor, quiet, 0, 2048);
    for (const auto& run : quiet)
        for (float y : run)
            ASSERT_TRUE(zeroOrNormal(y) && std::isfinite(y));
}
} // namespace
