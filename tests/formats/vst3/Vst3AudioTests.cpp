// The VST3 builds' audio as a host hears it: bit for bit the VST 2.4 build's over random blocks and
// parameter changes, in separate and in shared (in-place) buffers, and nothing allocated on the
// audio thread, parameter changes and transport included.

#include "AllocationCounter.h"
#include "Vst3TestSupport.h"

#include <cstdio>
#include <random>

using namespace vst3_test;
using namespace Steinberg;

namespace
{
class Vst3Audio : public ::testing::TestWithParam<Deliverable>
{
};

TEST_P(Vst3Audio, processesBitIdenticallyToTheVst2BuildOverRandomBlocksAndParameterChanges)
{
    for (const bool inPlace : {false, true})
    {
        SCOPED_TRACE(inPlace ? "in place" : "separate buffers");
        auto plugin = start(GetParam());
        auto vst2 = loadVst2(GetParam());
        ASSERT_TRUE(plugin && vst2);
        const auto ids = plugin->parameterIds();
        ASSERT_EQ(ids.size(), static_cast<std::size_t>(numParameters));
        const int channels = GetParam().channels;
        std::mt19937 random(17);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::uniform_int_distribution<int> length(1, maxBlock);
        long differing = 0;
        for (int block = 0; block < 300; ++block)
        {
            vst3host::ParameterChanges changes;
            if (block % 40 == 0)
            {
                const float on = static_cast<float>((block / 40) % 2);
                changes.add(ids[5], on);
                vst2->setParameter(5, on);
            }
            else if (block % 3 == 0)
            {
                const int index = static_cast<int>(random() % 5);
                const float value = unit(random);
                changes.add(ids[static_cast<std::size_t>(index)], value);
                vst2->setParameter(index, value);
            }
            const int frames = length(random);
            Channels in(channels, frames);
            Channels out(channels, frames);
            Channels in2(channels, frames);
            Channels out2(channels, frames);
            fillSignal(in, frames, block);
            fillSignal(in2, frames, block);
            ASSERT_EQ(plugin->process(in.get(), inPlace ? in.get() : out.get(), channels, frames, &changes),
                      kResultOk);
            vst2->processReplacing(in2.get(), out2.get(), frames);
            differing += differingChannels(inPlace ? in : out, out2, frames);
        }
        EXPECT_EQ(differing, 0) << "channel blocks that differ in their bits";
    }
}

// A host that passes parameter changes, a queue for the plug-in's own changes and its transport at
// every call, as hosts do. The plug-in's code allocates nothing (tests/perf); neither may the
// format's.
TEST_P(Vst3Audio, allocatesNothingInProcess)
{
    auto plugin = start(GetParam());
    ASSERT_TRUE(plugin);
    const auto ids = plugin->parameterIds();
    const int channels = GetParam().channels;
    Channels in(channels, 4096);
    Channels out(channels, 4096);
    fillSignal(in, 4096, 0);
    vst3host::ParameterChanges changes;
    for (const auto id : ids)
        changes.add(id, 0.5);
    vst3host::ParameterChanges outChanges;
    outChanges.queues.reserve(64);
    for (int i = 0; i < 4; ++i)
        plugin->process(in.get(), out.get(), channels, maxBlock, &changes, &outChanges);

    constexpr int calls = 200;
    std::size_t allocations = 0;
    for (const int frames : {maxBlock, 64, 1, 4096})
    {
        // The calling thread's allocations only: the framework's message thread may allocate meanwhile.
        const auto before = dovrik_test::countedAllocations();
        {
            const dovrik_test::CountedScope scope;
            for (int i = 0; i < calls; ++i)
            {
                changes.queues[static_cast<std::size_t>(i % 5)].points[0].second = (i % 7) / 7.0;
                plugin->process(in.get(), out.get(), channels, frames, &changes, &outChanges);
            }
            plugin->process(nullptr, out.get(), channels, frames, nullptr, &outChanges); // the scratch path
        }
        allocations += dovrik_test::countedAllocations() - before;
    }
    const double perCall = static_cast<double>(allocations) / (4 * (calls + 1));
    RecordProperty("allocations_per_process_call", std::to_string(perCall));
    std::printf("%s: %.2f allocations per process() call\n", GetParam().name, perCall);
    EXPECT_EQ(allocations, 0u);
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, Vst3Audio, ::testing::ValuesIn(deliverables), testName);
} // namespace
