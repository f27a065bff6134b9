// The ramps of the bypass crossfade as properties over every sub-block length: fade-in and
// fade-out gains are complementary and start and end where the definition puts them.
#include "BlockProcessing.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(CrossfadeRamps, SumToOneAtEverySampleForEveryLengthUpTo1024)
{
    for (int n = 1; n <= dovrik::maxSubBlock; ++n)
    {
        std::vector<float> in(static_cast<std::size_t>(n), 1.0f);
        std::vector<float> out(static_cast<std::size_t>(n), 1.0f);
        dovrik::fadeIn(in.data(), n);
        dovrik::fadeOut(out.data(), n);

        const float denominator = static_cast<float>(n) + 1.0f;
        ASSERT_EQ(in.front(), 1.0f / denominator) << "n = " << n;
        ASSERT_EQ(in.back(), static_cast<float>(n) / denominator) << "n = " << n;
        ASSERT_EQ(out.front(), static_cast<float>(n) / denominator) << "n = " << n;
        // The fade-out steps down by repeated subtraction of a rounded step, so its error may grow
        // by up to one unit in the last place of 1 per sample.
        const float tolerance = 0x1p-23f * static_cast<float>(n);
        ASSERT_NEAR(out.back(), 1.0f / denominator, tolerance) << "n = " << n;
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(in[static_cast<std::size_t>(i)] + out[static_cast<std::size_t>(i)], 1.0f, tolerance)
                << "n = " << n << ", i = " << i;
    }
}

TEST(CrossfadeRamps, MixTwoEqualRunsBackIntoTheSameRun)
{
    // Equal processed and dry runs must come out of either crossfade (nearly) as they went in.
    for (int n : {1, 2, 3, 512, 952, 1024})
        for (auto crossfade : {dovrik::crossfadeToProcessed, dovrik::crossfadeToDry})
        {
            std::vector<float> processed(static_cast<std::size_t>(n), 0.5f);
            std::vector<float> dry(static_cast<std::size_t>(n), 0.5f);
            crossfade(processed.data(), dry.data(), n);
            for (float v : dry)
                ASSERT_NEAR(v, 0.5f, 2e-8f * static_cast<float>(n)) << "n = " << n;
        }
}
} // namespace
