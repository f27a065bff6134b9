// The built plug-ins, driven through VSTPluginMain as a host drives them, never answer finite input
// with an infinite sample, whatever in-range values the host sends, bypass switches included; and
// after non-finite input their output is finite again from the next sub-block on.

#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using dovrik::vst2host::LoadedPlugin;

namespace
{

constexpr VstInt32 bypassParameter = 5;
constexpr float largest = std::numeric_limits<float>::max();

struct Case
{
    const char* name;
    const char* path;
};

class OutputFiniteness : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        std::string error;
        plugin = LoadedPlugin::load(GetParam().path, error);
        ASSERT_NE(plugin, nullptr) << error;
        plugin->recordCalls = false;
        plugin->open(48000.0, 2048);
        channels = static_cast<std::size_t>(plugin->effect().numInputs);
        in.assign(channels, std::vector<float>(2048));
        out.assign(channels, std::vector<float>(2048));
        inputs.clear();
        outputs.clear();
        for (std::size_t c = 0; c < channels; ++c)
        {
            inputs.push_back(in[c].data());
            outputs.push_back(out[c].data());
        }
    }

    // One block of the 0.8 sine, continuing from the last one.
    void process(VstInt32 frames)
    {
        for (VstInt32 i = 0; i < frames; ++i, ++time)
            for (std::size_t c = 0; c < channels; ++c)
                in[c][static_cast<std::size_t>(i)] =
                    0.8f * std::sin(0.05f * static_cast<float>(time) + static_cast<float>(c));
        plugin->processReplacing(inputs.data(), outputs.data(), frames);
    }

    // The index of the first non-finite output sample at or after from, or -1.
    long firstNonFinite(VstInt32 from, VstInt32 frames) const
    {
        for (VstInt32 i = from; i < frames; ++i)
            for (std::size_t c = 0; c < channels; ++c)
                if (!std::isfinite(out[c][static_cast<std::size_t>(i)]))
                    return i;
        return -1;
    }

    std::unique_ptr<LoadedPlugin> plugin;
    std::size_t channels = 0;
    std::vector<std::vector<float>> in;
    std::vector<std::vector<float>> out;
    std::vector<float*> inputs;
    std::vector<float*> outputs;
    long time = 0;
};

// The reported case: ratio host 0.0078 (1:31.2), threshold -30.7 dB, make-up -68.2 dB after two
// blocks at +64 dB, whose make-up factor is still gliding down when the expansion saturates the gain
// (attack 6.7 ms and release 30 ms, as the random values had them).
TEST_P(OutputFiniteness, holdsTheReportedOverflowAtTheLargestFiniteFloat)
{
    plugin->setParameter(2, 0.0413461f);
    plugin->setParameter(3, 0.162696f);
    plugin->setParameter(4, 0.9f);
    process(512);
    process(512);
    plugin->setParameter(0, 0.0078f);
    plugin->setParameter(1, (-30.7f + 40.0f) / 80.0f);
    plugin->setParameter(4, (-68.2f + 80.0f) / 160.0f);
    bool held = false;
    for (int block = 0; block < 6; ++block)
    {
        process(512);
        ASSERT_EQ(firstNonFinite(0, 512), -1) << "block " << block;
        for (std::size_t c = 0; c < channels; ++c)
            for (float y : out[c])
                held = held || std::abs(y) == largest;
    }
    EXPECT_TRUE(held);
}

// Random in-range host values for all six parameters, one set per block of 512 (before the guard,
// this seed gave infinities in about one block in a thousand).
TEST_P(OutputFiniteness, staysFiniteUnderRandomInRangeHostValuesAndBypassSwitches)
{
    std::mt19937 random(1);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int block = 0; block < 20000; ++block)
    {
        for (VstInt32 p = 0; p < 5; ++p)
            plugin->setParameter(p, unit(random));
        if (block % 7 == 0)
            plugin->setParameter(bypassParameter, unit(random) < 0.5f ? 1.0f : 0.0f);
        process(512);
        ASSERT_EQ(firstNonFinite(0, 512), -1) << "block " << block;
    }
}

// A switch's crossfade of a held product with dry input at the largest float: the two ramps sum to
// a little more than one at some samples, and the mix overflowed.
TEST_P(OutputFiniteness, holdsTheCrossfadeOfTwoLargestFloatsFinite)
{
    plugin->setParameter(0, 0.5f); // 1:1
    plugin->setParameter(4, 1.0f); // +80 dB
    for (const VstInt32 frames : {16, 17, 13, 9})
    {
        for (auto& channel : in)
            std::fill(channel.begin(), channel.end(), largest);
        plugin->setParameter(bypassParameter, plugin->getParameter(bypassParameter) < 0.5f ? 1.0f : 0.0f);
        plugin->processReplacing(inputs.data(), outputs.data(), frames);
        EXPECT_EQ(firstNonFinite(0, frames), -1) << frames << " frames";
    }
}

TEST_P(OutputFiniteness, isFiniteAgainFromTheSubBlockAfterNonFiniteInput)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (const float poison : {std::numeric_limits<float>::quiet_NaN(), inf, -inf})
    {
        SCOPED_TRACE(::testing::Message() << poison);
        process(512);
        // A host block of 2048 is two sub-blocks of 1024: the poison in the first one's last sample.
        for (VstInt32 i = 0; i < 2048; ++i, ++time)
            for (std::size_t c = 0; c < channels; ++c)
                in[c][static_cast<std::size_t>(i)] =
                    0.8f * std::sin(0.05f * static_cast<float>(time) + static_cast<float>(c));
        in[channels - 1][1023] = poison;
        plugin->processReplacing(inputs.data(), outputs.data(), 2048);
        EXPECT_EQ(firstNonFinite(1024, 2048), -1);
        // And in the blocks after it, also across a bypass switch.
        process(512);
        EXPECT_EQ(firstNonFinite(0, 512), -1);
        in[0][5] = poison;
        plugin->processReplacing(inputs.data(), outputs.data(), 64);
        plugin->setParameter(bypassParameter, 1.0f);
        process(64);
        EXPECT_EQ(firstNonFinite(0, 64), -1);
        plugin->setParameter(bypassParameter, 0.0f);
        process(64);
        EXPECT_EQ(firstNonFinite(0, 64), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(BothPlugIns, OutputFiniteness,
                         ::testing::Values(Case{"Stereo", DOVRIK_STEREO_PLUGIN},
                                           Case{"Mono", DOVRIK_MONO_PLUGIN}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
