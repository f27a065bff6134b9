// Whole lives of the built plug-ins through the raw interface: a thousand load, open, process, close
// and unload cycles without the heap growing, a hundred instances processing at once with the audio
// of one, and the editor opened and closed two hundred times while audio and parameter threads run.
#include "DeliverableFixture.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

// Last: Xlib defines macros (None, True, Bool, ...) that clash with names in the headers above.
#include <X11/Xlib.h>

using dovrik::vst2host::LoadedPlugin;
using dovrik_host_test::Channels;
using dovrik_host_test::DeliverableTest;

namespace
{
#if defined(__SANITIZE_ADDRESS__)
constexpr bool heapIsMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool heapIsMeasurable = false;
#else
constexpr bool heapIsMeasurable = true;
#endif
#else
constexpr bool heapIsMeasurable = true;
#endif

constexpr int block = 512;

// Bytes the process holds from malloc right now.
std::size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

void oneLife(const char* path)
{
    std::string error;
    auto plugin = LoadedPlugin::load(path, error);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->recordCalls = false;
    plugin->open(48000.0, block);
    auto audio = dovrik_host_test::loudNoise(plugin->effect().numOutputs, block);
    auto runs = dovrik_host_test::runsAt(audio);
    plugin->processReplacing(runs.data(), runs.data(), block);
    plugin->setParameter(1, 0.25f);
    (void)plugin->getString(effGetParamDisplay, 1);
    (void)plugin->getChunk();
}
} // namespace

class Lifecycle : public DeliverableTest
{
};

TEST_P(Lifecycle, loadsOpensProcessesClosesAndUnloadsAThousandTimesWithoutTheHeapGrowing)
{
    plugin.reset(); // nothing of this library stays loaded between the cycles
    if (!heapIsMeasurable)
    {
        // The sanitizer's allocator keeps its own books; its leak check at exit covers these cycles.
        for (int i = 0; i < 200; ++i)
            oneLife(GetParam().path);
        return;
    }
    // A few cycles first for what the C library sets up once. The test runs with the allocator's
    // per-thread caches off and one arena (see CMakeLists.txt): cached chunks count as in use, and
    // other threads' arenas are not counted, so either would blur the figure by kilobytes.
    for (int i = 0; i < 20; ++i)
        oneLife(GetParam().path);
    const std::size_t before = heapInUse();
    for (int i = 0; i < 1000; ++i)
        oneLife(GetParam().path);
    const auto growth = static_cast<long long>(heapInUse()) - static_cast<long long>(before);
    RecordProperty("heapGrowthBytes", std::to_string(growth));
    std::printf("lifecycle: heap %+lld bytes over 1000 cycles\n", growth);
    // One small object left behind per cycle would show as 32 kB.
    EXPECT_LT(growth, 4096) << "heap grew by " << growth << " bytes over 1000 cycles";
}

TEST_P(Lifecycle, runsAHundredInstancesAtOnceEachWithTheAudioOfOne)
{
    constexpr int instances = 100;
    constexpr int blocks = 8;
    const auto input = dovrik_host_test::loudNoise(channels(), block * blocks);

    // The reference: the already open instance alone.
    Channels reference = input;
    for (int b = 0; b < blocks; ++b)
    {
        auto runs = dovrik_host_test::runsAt(reference, static_cast<std::size_t>(b * block));
        plugin->processReplacing(runs.data(), runs.data(), block);
    }

    std::vector<std::unique_ptr<LoadedPlugin>> many;
    for (int i = 0; i < instances; ++i)
    {
        many.push_back(dovrik_host_test::loadAndOpen(GetParam().path));
        ASSERT_NE(many.back(), nullptr);
        many.back()->recordCalls = false;
    }
    std::vector<Channels> outputs(instances, input);
    std::vector<std::thread> threads;
    std::atomic<int> next{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                // Each thread takes instances in turn and processes all their blocks.
                for (int i = next++; i < instances; i = next++)
                    for (int b = 0; b < blocks; ++b)
                    {
                        auto runs = dovrik_host_test::runsAt(outputs[static_cast<std::size_t>(i)],
                                                             static_cast<std::size_t>(b * block));
                        many[static_cast<std::size_t>(i)]->processReplacing(runs.data(), runs.data(), block);
                    }
            });
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < instances; ++i)
        for (int c = 0; c < channels(); ++c)
            ASSERT_EQ(std::memcmp(outputs[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)].data(),
                                  reference[static_cast<std::size_t>(c)].data(),
                                  reference[0].size() * sizeof(float)),
                      0)
                << "instance " << i << ", channel " << c;
}

namespace
{
int noteXError(Display*, XErrorEvent*)
{
    return 0; // see tests/editor/EditorWindowTests.cpp: a host notes X errors and carries on
}
} // namespace

TEST_P(Lifecycle, opensAndClosesTheEditorTwoHundredTimesWhileAudioAndParameterThreadsRun)
{
    XSetErrorHandler(noteXError);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "no X display to open the editor on";
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 424, 414, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);

    plugin->recordCalls = false;
    std::atomic<bool> done{false};
    std::atomic<bool> finite{true};
    std::thread audio(
        [&]
        {
            auto signal = dovrik_host_test::loudNoise(channels(), block);
            while (!done.load())
            {
                auto copy = signal;
                auto runs = dovrik_host_test::runsAt(copy);
                plugin->processReplacing(runs.data(), runs.data(), block);
                for (const auto& run : copy)
                    for (const float sample : run)
                        if (!std::isfinite(sample))
                            finite = false;
            }
        });
    std::thread parameters(
        [&]
        {
            for (int k = 0; !done.load(); ++k)
            {
                plugin->setParameter(k % 6, static_cast<float>(k % 101) / 100.0f);
                (void)plugin->getParameter((k + 3) % 6);
            }
        });

    for (int i = 0; i < 200; ++i)
    {
        ERect* rect = nullptr;
        plugin->dispatch(effEditGetRect, 0, 0, &rect);
        ASSERT_EQ(plugin->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window)), 1) << "opening " << i;
        for (int idle = 0; idle < 3; ++idle)
            plugin->dispatch(effEditIdle);
        plugin->dispatch(effEditClose);
        while (XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
        }
    }
    done = true;
    audio.join();
    parameters.join();
    EXPECT_TRUE(finite.load());
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, Lifecycle, ::testing::ValuesIn(dovrik_host_test::deliverables),
                         dovrik_host_test::deliverableName);
