// processBlock allocates nothing once the first block is through, in either build, across block
// lengths that are cut into sub-blocks, bypass switches both ways and parameter changes made by
// the host between blocks (those changes themselves are not counted); and the core's key path.
#include "AllocationCounter.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <optional>

namespace
{
using namespace dovrik;
using namespace dovrik_test;

TEST(CountedScope, CountsAllocationsOnlyWhileOpen)
{
    const auto before = countedAllocations();
    ::operator delete(::operator new(16));
    {
        CountedScope counted;
        ::operator delete(::operator new(16));
        ::operator delete (::operator new (64, std::align_val_t{64}), std::align_val_t{64});
    }
    EXPECT_EQ(countedAllocations() - before, 2u);
}

class AllocationFree : public testing::TestWithParam<const Identity*>
{
};

TEST_P(AllocationFree, ProcessBlockAllocatesNothingAfterTheFirstBlock)
{
    DovrikCompressorAudioProcessor processor(*GetParam());
    std::atomic<std::int32_t> changed{0};
    processor.attachChangeFlag(&changed);
    processor.prepareToPlay(44100.0, 512);
    auto signal = testSignal(4096);
    float* runs[2] = {signal[0].data(), signal[1].data()};
    juce::MidiBuffer midi;
    {
        juce::AudioBuffer<float> first(runs, 2, 512);
        processor.processBlock(first, midi);
    }

    struct Change
    {
        int index;
        float hostValue;
    };
    const struct
    {
        int length;
        std::optional<Change> before;
    } blocks[] = {
        {512, std::nullopt},
        {3000, Change{thresholdIndex, 0.4f}},
        {1, Change{bypassIndex, 1.0f}},
        {1025, std::nullopt},
        {512, Change{ratioIndex, 0.2f}},
        {700, Change{bypassIndex, 0.0f}},
        {1024, Change{makeupGainIndex, 0.7f}},
        {0, std::nullopt},
        {2048, Change{bypassIndex, 1.0f}},
        {10, Change{bypassIndex, 0.0f}},
        {4096, Change{attackIndex, 0.9f}},
    };
    for (const auto& block : blocks)
    {
        if (block.before)
            processor.setHostValue(block.before->index, block.before->hostValue);
        juce::AudioBuffer<float> buffer(runs, 2, block.length);
        const auto before = countedAllocations();
        {
            CountedScope counted;
            processor.processBlock(buffer, midi);
        }
        EXPECT_EQ(countedAllocations() - before, 0u) << "host block of " << block.length;
    }
}

// The key path: silent, mono, separate and aliased keys (copied into the prepared scratch), across
// sub-blocks and bypass switches, with the Sidechain switch turned between blocks.
TEST_P(AllocationFree, TheKeyPathAllocatesNothing)
{
    PluginCore core(*GetParam());
    core.prepare(44100.0, 4096);
    core.setSidechain(true);
    auto signal = testSignal(4096);
    auto key = testSignal(4096, 3);
    float* runs[2] = {signal[0].data(), signal[1].data()};
    const float* keyRuns[2] = {key[0].data(), key[1].data()};
    const float* aliased[2] = {runs[0], runs[1]};
    const float* nullRuns[2] = {nullptr, nullptr};
    ASSERT_TRUE(core.process(runs, runs, 512, keyRuns, 2));

    const struct
    {
        int length;
        const float* const* key;
        int keyChannels;
        int bypass; // -1: as it is
        int sidechain;
    } blocks[] = {
        {512, keyRuns, 2, -1, -1},  {3000, nullptr, 0, -1, -1}, {1, keyRuns, 1, 1, -1},
        {1025, aliased, 2, -1, -1}, {700, aliased, 1, 0, -1},   {4096, nullRuns, 2, -1, -1},
        {64, keyRuns, 2, -1, 0},    {2048, keyRuns, 2, 1, 1},   {10, aliased, 2, 0, -1},
    };
    for (const auto& block : blocks)
    {
        if (block.bypass >= 0)
            core.setBypass(block.bypass == 1);
        if (block.sidechain >= 0)
            core.setSidechain(block.sidechain == 1);
        const auto before = countedAllocations();
        {
            CountedScope counted;
            EXPECT_TRUE(core.process(runs, runs, block.length, block.key, block.keyChannels));
        }
        EXPECT_EQ(countedAllocations() - before, 0u) << "host block of " << block.length;
    }
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, AllocationFree, testing::Values(&stereoIdentity, &monoIdentity),
                         [](const testing::TestParamInfo<const Identity*>& build)
                         { return build.param->numChannels == 2 ? "Stereo" : "Mono"; });
} // namespace
