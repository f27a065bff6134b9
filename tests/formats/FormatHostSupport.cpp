#include "FormatHostSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <map>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

// Last: its macros (None, Bool, Status) would rename the other headers' names.
#include <X11/Xlib.h>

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

namespace
{
// The voluntary context switches of every thread of this process but the calling one, by thread.
std::map<std::string, long> otherThreadsWakeUps()
{
    const std::string self = std::to_string(syscall(SYS_gettid));
    std::map<std::string, long> counts;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return counts;
    while (const dirent* entry = readdir(tasks))
    {
        const std::string task = entry->d_name;
        if (task == "." || task == ".." || task == self)
            continue;
        std::ifstream status("/proc/self/task/" + task + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                counts[task] = std::stol(line.substr(line.find(':') + 1));
    }
    closedir(tasks);
    return counts;
}
} // namespace

int format_test::busyOtherThreads()
{
    const auto before = otherThreadsWakeUps();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int busy = 0;
    for (const auto& [task, count] : otherThreadsWakeUps())
    {
        const auto earlier = before.find(task);
        busy += count - (earlier == before.end() ? 0 : earlier->second) > 25 ? 1 : 0;
    }
    return busy;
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
