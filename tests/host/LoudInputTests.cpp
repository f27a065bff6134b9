// The loud input case of the fixtures (LoudInputCase.h) through each built plug-in's raw interface,
// in a Linux build and in a Windows one under Wine: finite input at legal settings that once came
// out as NaN comes out finite, out of place (the direct path) and in place (through the wrapper).
#include "DeliverableFixture.h"
#include "LoudInputCase.h"

#include <cmath>
#include <cstddef>
#include <string>

using dovrik_fixture::LoudInputCase;
using dovrik_host_test::Channels;

namespace
{
class LoudInput : public ::testing::TestWithParam<dovrik_host_test::Deliverable>
{
};

TEST_P(LoudInput, comesOutFiniteAtTheLargestLegalGainReduction)
{
    for (const bool inPlace : {false, true})
    {
        SCOPED_TRACE(inPlace ? "in place" : "separate buffers");
        std::string error;
        auto plugin = dovrik::vst2host::LoadedPlugin::load(GetParam().path, error);
        ASSERT_NE(plugin, nullptr) << error;
        plugin->recordCalls = false;
        plugin->open(LoudInputCase::sampleRate, LoudInputCase::maxBlock);
        for (std::size_t p = 0; p < LoudInputCase::hostValues.size(); ++p)
        {
            plugin->setParameter(static_cast<VstInt32>(p), LoudInputCase::hostValues[p]);
            EXPECT_EQ(plugin->getString(effGetParamDisplay, static_cast<VstInt32>(p)),
                      LoudInputCase::displays[p]);
        }

        const auto channels = static_cast<std::size_t>(GetParam().identity->numChannels);
        Channels input(channels, std::vector<float>(LoudInputCase::maxBlock));
        Channels output(channels, std::vector<float>(LoudInputCase::maxBlock));
        auto in = dovrik_host_test::runsAt(input);
        auto out = inPlace ? in : dovrik_host_test::runsAt(output);
        long time = 0;
        std::size_t zeros = 0;
        for (const int length : LoudInputCase::blockLengths)
        {
            for (int i = 0; i < length; ++i, ++time)
                for (std::size_t c = 0; c < channels; ++c)
                    input[c][static_cast<std::size_t>(i)] = LoudInputCase::sample(time, static_cast<int>(c));
            plugin->processReplacing(in.data(), out.data(), length);
            for (std::size_t c = 0; c < channels; ++c)
                for (int i = 0; i < length; ++i)
                {
                    const float y = out[c][i];
                    ASSERT_TRUE(std::isfinite(y)) << "block of " << length << ", sample " << i << ": " << y;
                    zeros += y == 0.0f ? 1 : 0;
                }
        }
        // The gain reduction reached the gain factors that read as zero, which silence the sample.
        EXPECT_GT(zeros, 5000u * channels);
    }
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, LoudInput, ::testing::ValuesIn(dovrik_host_test::deliverables),
                         dovrik_host_test::deliverableName);
} // namespace
