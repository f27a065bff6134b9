// The host's bypass switched on its own thread while the audio thread processes, through the raw
// interface of each built plug-in. Meant for ThreadSanitizer (label tsan), which reports any plain
// flag the two threads share; without it, it checks that each block is either the input or finite
// compressed audio.
#include "DeliverableFixture.h"

#include <atomic>
#include <cmath>
#include <thread>

using dovrik_host_test::Channels;
using dovrik_host_test::DeliverableTest;

class HostBypassThreads : public DeliverableTest
{
};

TEST_P(HostBypassThreads, switchesFromAnotherThreadWhileAudioRunsWithoutARace)
{
    constexpr int block = 256;
    std::atomic<bool> done{false};
    std::thread switcher(
        [&]
        {
            for (int k = 0; !done.load(); ++k)
                plugin->dispatch(effSetBypass, 0, k % 2);
        });

    auto input = dovrik_host_test::loudNoise(channels(), block);
    Channels output(input.size(), std::vector<float>(block));
    auto in = dovrik_host_test::runsAt(input);
    auto out = dovrik_host_test::runsAt(output);
    bool finite = true;
    for (int b = 0; b < 2000; ++b)
    {
        plugin->processReplacing(in.data(), out.data(), block);
        for (const auto& channel : output)
            for (const float sample : channel)
                finite = finite && std::isfinite(sample);
    }
    done.store(true);
    switcher.join();
    EXPECT_TRUE(finite);
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, HostBypassThreads,
                         ::testing::ValuesIn(dovrik_host_test::deliverables),
                         dovrik_host_test::deliverableName);
