// The built plug-ins, loaded through VSTPluginMain as a host loads them, allocate nothing in
// processReplacing once the first block is through: not for any host block length up to the
// announced maximum, not in place or out of place, not across parameter changes and bypass switches
// (made between the blocks, outside the count).

#include "AllocationCounter.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using dovrik::vst2host::LoadedPlugin;

namespace
{

constexpr int maxBlock = 512;
constexpr VstInt32 bypassParameter = 5;

struct Case
{
    const char* name;
    const char* path;
};

class ProcessAllocation : public ::testing::TestWithParam<Case>
{
};

TEST_P(ProcessAllocation, isZeroAfterTheFirstBlockThroughParameterChangesAndBypassSwitches)
{
    std::string error;
    dovrik_test::startCountingAllocations();
    const auto plugin = LoadedPlugin::load(GetParam().path, error);
    const std::size_t atLoad = dovrik_test::stopCountingAllocations();
    ASSERT_NE(plugin, nullptr) << error;
    // Making the processor allocates a good hundred objects in the plug-in: the count reaches into
    // its library, so a zero below means something.
    EXPECT_GT(atLoad, 50u);
    // The host's own record of callbacks would allocate on the audio thread; it is not the plug-in's.
    plugin->recordCalls = false;
    plugin->open(48000.0, maxBlock);

    const auto channels = static_cast<std::size_t>(plugin->effect().numInputs);
    ASSERT_GE(channels, 1u);
    ASSERT_EQ(plugin->effect().numOutputs, plugin->effect().numInputs);
    std::vector<std::vector<float>> in(channels, std::vector<float>(maxBlock));
    std::vector<std::vector<float>> out(channels, std::vector<float>(maxBlock));
    std::vector<float*> inputs;
    std::vector<float*> outputs;
    for (std::size_t c = 0; c < channels; ++c)
    {
        inputs.push_back(in[c].data());
        outputs.push_back(out[c].data());
    }

    std::mt19937 random(5);
    std::uniform_real_distribution<float> sample(-0.9f, 0.9f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto fill = [&]
    {
        for (auto& channel : in)
            for (float& x : channel)
                x = sample(random);
    };

    fill();
    plugin->processReplacing(inputs.data(), outputs.data(), maxBlock);

    static constexpr VstInt32 lengths[] = {512, 64, 1, 37, 500, 128, 512, 3};
    bool bypass = false;
    for (int block = 0; block < 64; ++block)
    {
        SCOPED_TRACE(::testing::Message() << "block " << block);
        fill();
        plugin->setParameter(block % 5, unit(random));
        if (block % 4 == 3)
        {
            bypass = !bypass;
            plugin->setParameter(bypassParameter, bypass ? 1.0f : 0.0f);
        }
        const bool inPlace = block % 3 == 0;
        float** io = inPlace ? inputs.data() : outputs.data();
        const VstInt32 length = lengths[static_cast<std::size_t>(block) % std::size(lengths)];

        // The audio thread's allocations only: the framework's message thread may allocate meanwhile,
        // handling the parameter changes announced above.
        const auto before = dovrik_test::countedAllocations();
        {
            const dovrik_test::CountedScope scope;
            plugin->processReplacing(inputs.data(), io, length);
        }
        const std::size_t allocations = dovrik_test::countedAllocations() - before;

        EXPECT_EQ(allocations, 0u) << length << " samples" << (inPlace ? " in place" : "")
                                   << (bypass ? ", bypassed" : "");
        for (std::size_t c = 0; c < channels; ++c)
            ASSERT_TRUE(std::isfinite(io[c][static_cast<std::size_t>(length) - 1]));
    }
}

INSTANTIATE_TEST_SUITE_P(BothPlugIns, ProcessAllocation,
                         ::testing::Values(Case{"Stereo", DOVRIK_STEREO_PLUGIN},
                                           Case{"Mono", DOVRIK_MONO_PLUGIN}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
