#include "FormatHostSupport.h"

#include "ThreadWakeUps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

// Last: its macros (None, Bool, Status) would rename the other headers' names.
#include <X11/Xlib.h>

namespace juce
{
// The framework's own Linux message pump (juce_linux_Messaging.cpp), which its modal loops drive.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
int noteXError(Display*, XErrorEvent*)
{
    return 0;
}

class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        format_test::installXErrorHandler();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);
} // namespace

int format_test::busyOtherThreads()
{
    int busy = 0;
    for (const auto& [task, count] : dovrik_test::otherThreadsWakeUpsOverHalfASecond())
        busy += count > 25 ? 1 : 0;
    return busy;
}

void format_test::runMessageLoop(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void format_test::installXErrorHandler()
{
    XSetErrorHandler(noteXError);
}

std::unique_ptr<dovrik::vst2host::LoadedPlugin> format_test::loadVst2(const Deliverable& deliverable)
{
    std::string error;
    auto plugin = dovrik::vst2host::LoadedPlugin::load(deliverable.vst2Library, error);
    EXPECT_NE(plugin, nullptr) << error;
    if (plugin != nullptr)
    {
        plugin->recordCalls = false;
        plugin->open(sampleRate, maxBlock);
    }
    return plugin;
}
