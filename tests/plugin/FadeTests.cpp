// The bypass crossfade's ramps as the block path applies them (CrossfadeRamps), for every sub-block
// length: their gains bit for bit against the gains worked out apart from the code (RampGains.h) and
// against exact values, and the properties a listener relies on.
#include "BlockProcessing.h"
#include "RampGains.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
using dovrik::CrossfadeRamps;
using dovrik::maxSubBlock;
using dovrik_test::fadeInGains;
using dovrik_test::fadeOutGains;

struct Gains
{
    std::vector<float> rising;  // what multiplies the run being faded in
    std::vector<float> falling; // what multiplies the run being faded out
};

// The gains a mix applies, read through the mix itself: a run of ones beside a run of zeros comes
// out as the ones' gains exactly.
Gains gainsOf(const CrossfadeRamps& ramps, int n, bool toProcessed)
{
    const std::vector<float> ones(static_cast<std::size_t>(n), 1.0f);
    const std::vector<float> zeros(static_cast<std::size_t>(n), 0.0f);
    auto mix = [&](const std::vector<float>& processed, const std::vector<float>& dry)
    {
        auto out = dry;
        if (toProcessed)
            ramps.toProcessed(processed.data(), out.data());
        else
            ramps.toDry(processed.data(), out.data());
        return out;
    };
    auto processedGains = mix(ones, zeros);
    auto dryGains = mix(zeros, ones);
    if (toProcessed)
        return {processedGains, dryGains};
    return {dryGains, processedGains};
}

std::vector<std::uint32_t> bits(const std::vector<float>& values)
{
    std::vector<std::uint32_t> out;
    for (float v : values)
        out.push_back(std::bit_cast<std::uint32_t>(v));
    return out;
}

TEST(CrossfadeRamps, EveryLengthUpTo1024HasTheGainsOfItsDefinitionBitForBitInBothDirections)
{
    auto ramps = std::make_unique<CrossfadeRamps>();
    // Up and then down again, so that each length follows a different one.
    std::vector<int> lengths;
    for (int n = 1; n <= maxSubBlock; ++n)
        lengths.push_back(n);
    for (int n = maxSubBlock - 1; n >= 1; n -= 97)
        lengths.push_back(n);
    for (int n : lengths)
    {
        ramps->prepare(n);
        const auto in = bits(fadeInGains(n));
        const auto out = bits(fadeOutGains(n));
        for (bool toProcessed : {true, false})
        {
            const auto gains = gainsOf(*ramps, n, toProcessed);
            ASSERT_EQ(bits(gains.rising), in) << "n = " << n << (toProcessed ? ", to processed" : ", to dry");
            ASSERT_EQ(bits(gains.falling), out)
                << "n = " << n << (toProcessed ? ", to processed" : ", to dry");
        }
    }
}

TEST(CrossfadeRamps, LengthsWhoseGainsAreExactFractions)
{
    const struct
    {
        int n;
        std::vector<float> rising;
        std::vector<float> falling;
    } cases[] = {
        {1, {0.5f}, {0.5f}},
        {3, {0.25f, 0.5f, 0.75f}, {0.75f, 0.5f, 0.25f}},
        {7,
         {0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f},
         {0.875f, 0.75f, 0.625f, 0.5f, 0.375f, 0.25f, 0.125f}},
    };
    auto ramps = std::make_unique<CrossfadeRamps>();
    for (const auto& c : cases)
    {
        ramps->prepare(c.n);
        const auto gains = gainsOf(*ramps, c.n, true);
        EXPECT_EQ(gains.rising, c.rising) << "n = " << c.n;
        EXPECT_EQ(gains.falling, c.falling) << "n = " << c.n;
    }
}

TEST(CrossfadeRamps, TheFadeOutsClosedFormIsExactInSinglePrecision)
{
    // What RampGains.h rests on: gain k = g - k * d, with no rounding, for every length.
    for (int n = 1; n <= maxSubBlock; ++n)
        for (int k = 0; k < n; ++k)
        {
            const double gain = dovrik_test::fadeOutGain(n, k);
            ASSERT_EQ(static_cast<double>(static_cast<float>(gain)), gain) << "n = " << n << ", k = " << k;
        }
}

TEST(CrossfadeRamps, SumToOneAtEverySampleAndEndWhereTheDefinitionPutsThem)
{
    auto ramps = std::make_unique<CrossfadeRamps>();
    for (int n = 1; n <= maxSubBlock; ++n)
    {
        ramps->prepare(n);
        const auto gains = gainsOf(*ramps, n, true);
        const float denominator = static_cast<float>(n) + 1.0f;
        ASSERT_EQ(gains.rising.front(), 1.0f / denominator) << "n = " << n;
        ASSERT_EQ(gains.rising.back(), static_cast<float>(n) / denominator) << "n = " << n;
        ASSERT_EQ(gains.falling.front(), static_cast<float>(n) / denominator) << "n = " << n;
        // The fade-out steps down by repeated subtraction of a rounded step, so its error may grow
        // by up to one unit in the last place of 1 per sample.
        const float tolerance = 0x1p-23f * static_cast<float>(n);
        ASSERT_NEAR(gains.falling.back(), 1.0f / denominator, tolerance) << "n = " << n;
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(gains.rising[static_cast<std::size_t>(i)] +
                            gains.falling[static_cast<std::size_t>(i)],
                        1.0f, tolerance)
                << "n = " << n << ", i = " << i;
    }
}

TEST(CrossfadeRamps, MixTwoEqualRunsBackIntoTheSameRun)
{
    // Equal processed and dry runs must come out of either crossfade (nearly) as they went in.
    auto ramps = std::make_unique<CrossfadeRamps>();
    for (int n : {1, 2, 3, 512, 952, 1024})
        for (bool toProcessed : {true, false})
        {
            ramps->prepare(n);
            const std::vector<float> processed(static_cast<std::size_t>(n), 0.5f);
            std::vector<float> dry(static_cast<std::size_t>(n), 0.5f);
            if (toProcessed)
                ramps->toProcessed(processed.data(), dry.data());
            else
                ramps->toDry(processed.data(), dry.data());
            for (float v : dry)
                ASSERT_NEAR(v, 0.5f, 2e-8f * static_cast<float>(n)) << "n = " << n;
        }
}
} // namespace
