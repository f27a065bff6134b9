// A loaded plug-in with no editor open leaves the processor alone: the framework's message thread
// in its process sleeps until there is something to do instead of waking every millisecond, also
// after a host-driven event loop (effEditIdle) has taken over and handed back. Counted as the
// voluntary context switches of every thread of this process but the test's own, from
// /proc/self/task; CPU time is the benchmark's business (scripts/bench).

#include "PluginHost.h"
#include "ThreadWakeUps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using dovrik::vst2host::LoadedPlugin;

namespace
{

// Wake-ups of the other threads over half a second, summed.
long wakeUpsOverHalfASecond()
{
    long total = 0;
    for (const auto& [task, count] : dovrik_test::otherThreadsWakeUpsOverHalfASecond())
        total += count;
    return total;
}

struct Case
{
    const char* name;
    const char* path;
};

class IdlePlugin : public ::testing::TestWithParam<Case>
{
};

TEST_P(IdlePlugin, wakesNoThreadWhileNoEditorIsOpenAlsoAfterHostDrivenIdleCalls)
{
    std::string error;
    const auto plugin = LoadedPlugin::load(GetParam().path, error);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->open(48000.0, 512);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A thread polling every millisecond wakes about 500 times in this half second.
    EXPECT_LT(wakeUpsOverHalfASecond(), 25);

    // Each effEditIdle without an editor stops the message thread for a host-driven loop and starts
    // it again; stopping must not wait for the poll's own time-out (2 s), so 20 calls are quick.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i)
        plugin->dispatch(effEditIdle);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LT(wakeUpsOverHalfASecond(), 25);
}

INSTANTIATE_TEST_SUITE_P(BothPlugIns, IdlePlugin,
                         ::testing::Values(Case{"Stereo", DOVRIK_STEREO_PLUGIN},
                                           Case{"Mono", DOVRIK_MONO_PLUGIN}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
