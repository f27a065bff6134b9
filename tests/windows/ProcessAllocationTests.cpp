// The DLLs, loaded through VSTPluginMain as a Windows host loads them, allocate nothing in
// processReplacing once the first block is through: for host blocks of any length up to the
// announced maximum, in place or not, across parameter changes and bypass switches made between the
// blocks. The count covers every allocation function the DLL imports (ImportCounter.h).
#include "ImportCounter.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using dovrik::vst2host::LoadedPlugin;
using dovrik_windows_test::ImportCounter;

namespace
{
constexpr int maxBlock = 512;
constexpr VstInt32 bypassParameter = 5;

struct Case
{
    const char* name;
    const char* path;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class ProcessAllocation : public ::testing::TestWithParam<Case>
{
};

TEST_P(ProcessAllocation, isZeroAfterTheFirstBlockThroughParameterChangesAndBypassSwitches)
{
    std::string error;
    const auto plugin = LoadedPlugin::load(GetParam().path, error);
    ASSERT_NE(plugin, nullptr) << error;
    const ImportCounter counter(std::filesystem::path(GetParam().path).filename().wstring());
    ASSERT_FALSE(counter.functions().empty());

    // A second instance from the same loaded DLL: making its processor allocates a good hundred
    // objects, so the hooks are seen to reach the DLL's allocations and a zero below means something.
    ImportCounter::start();
    {
        const auto second = LoadedPlugin::load(GetParam().path, error);
        ASSERT_NE(second, nullptr) << error;
    }
    EXPECT_GT(ImportCounter::stop(), 50u) << "hooked: " << ::testing::PrintToString(counter.functions());

    plugin->recordCalls = false; // the host's own record would allocate on the audio thread
    plugin->open(48000.0, maxBlock);
    const auto channels = static_cast<std::size_t>(plugin->effect().numInputs);
    std::vector<std::vector<float>> in(channels, std::vector<float>(maxBlock));
    std::vector<std::vector<float>> out(channels, std::vector<float>(maxBlock));
    std::vector<float*> inputs, outputs;
    for (std::size_t c = 0; c < channels; ++c)
    {
        inputs.push_back(in[c].data());
        outputs.push_back(out[c].data());
    }

    std::mt19937 random(5);
    std::uniform_real_distribution<float> sample(-0.9f, 0.9f), unit(0.0f, 1.0f);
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

        ImportCounter::start();
        plugin->processReplacing(inputs.data(), io, length);
        EXPECT_EQ(ImportCounter::stop(), 0u) << "block " << block << ", " << length << " samples"
                                             << (inPlace ? " in place" : "") << (bypass ? ", bypassed" : "");
        for (std::size_t c = 0; c < channels; ++c)
            ASSERT_TRUE(std::isfinite(io[c][static_cast<std::size_t>(length) - 1]));
    }
}

INSTANTIATE_TEST_SUITE_P(BothDlls, ProcessAllocation,
                         ::testing::Values(Case{"Stereo", DOVRIK_STEREO_PLUGIN},
                                           Case{"Mono", DOVRIK_MONO_PLUGIN}),
                         [](const auto& test) { return std::string(test.param.name); });
} // namespace
