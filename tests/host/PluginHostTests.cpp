// The raw-interface host library on its own, against small stand-in plug-ins: how it reports
// libraries that are no plug-in, what its callback answers, and what it records.
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using dovrik::vst2host::HostCall;
using dovrik::vst2host::LoadedPlugin;

namespace
{
std::unique_ptr<LoadedPlugin> loadFake(const char* path)
{
    std::string error;
    auto plugin = LoadedPlugin::load(path, error);
    EXPECT_NE(plugin, nullptr) << error;
    return plugin;
}

// Makes the fake plug-in call the host with this opcode (see tests/fixtures/FixturePlugin.cpp).
VstIntPtr callHost(LoadedPlugin& plugin, VstInt32 opcode, VstIntPtr value = 0, void* ptr = nullptr,
                   float opt = 0)
{
    return plugin.dispatch(effVendorSpecific, opcode, value, ptr, opt);
}

std::string writeTextFile(const std::string& name)
{
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << "this is a text file, not a shared library\n";
    return path;
}
} // namespace

TEST(LoadingALibrary, failsWithAOneLineReasonForEachWayItIsNoPlugIn)
{
    struct Case
    {
        std::string path;
        std::vector<std::string> reasonContains;
    };
    const Case cases[] = {
        {"does/not/exist/Plugin.so", {"no such file", "does/not/exist/Plugin.so"}},
        {writeTextFile("not-a-library.so"), {"cannot load the library", "not-a-library.so"}},
        {DOVRIK_FIXTURE_NO_ENTRY, {"no entry function", DOVRIK_FIXTURE_NO_ENTRY}},
        {DOVRIK_FIXTURE_NULL_EFFECT, {"returned no effect", DOVRIK_FIXTURE_NULL_EFFECT}},
        {DOVRIK_FIXTURE_BAD_MAGIC, {"without the VstP magic number", DOVRIK_FIXTURE_BAD_MAGIC}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_EQ(LoadedPlugin::load(c.path, error), nullptr);
        for (const auto& part : c.reasonContains)
            EXPECT_NE(error.find(part), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(LoadingALibrary, fallsBackToTheOldEntryNameMain)
{
    const auto plugin = loadFake(DOVRIK_FIXTURE_MAIN_ONLY);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getString(effGetEffectName), "Fake Effect");
}

TEST(HostCallback, recordsAndAnswersTheVersionQueryMadeInsideTheEntryFunction)
{
    const auto plugin = loadFake(DOVRIK_FIXTURE_EFFECT);
    ASSERT_NE(plugin, nullptr);
    const auto calls = plugin->hostCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].opcode, audioMasterVersion);
    EXPECT_EQ(plugin->dispatch(effGetVendorVersion), 2400); // what the fake was told during its entry
}

TEST(HostCallback, answersEachPlugInWithItsOwnSettingsFoundThroughTheHostField)
{
    const auto first = loadFake(DOVRIK_FIXTURE_EFFECT);
    const auto second = loadFake(DOVRIK_FIXTURE_EFFECT);
    ASSERT_TRUE(first && second);
    first->hostSampleRate = 96000.0;
    first->hostBlockSize = 64;
    first->hostProcessLevel = kVstProcessLevelOffline;
    second->hostSampleRate = 22050.0;

    EXPECT_EQ(callHost(*first, audioMasterGetSampleRate), 96000);
    EXPECT_EQ(callHost(*first, audioMasterGetBlockSize), 64);
    EXPECT_EQ(callHost(*first, audioMasterGetCurrentProcessLevel), kVstProcessLevelOffline);
    EXPECT_EQ(callHost(*second, audioMasterGetSampleRate), 22050);
    EXPECT_EQ(callHost(*second, audioMasterGetBlockSize), LoadedPlugin::defaultBlockSize);
    EXPECT_EQ(callHost(*second, audioMasterGetCurrentProcessLevel), kVstProcessLevelRealtime);

    EXPECT_EQ(callHost(*first, audioMasterVersion), 2400);
    EXPECT_EQ(callHost(*first, audioMasterGetTime), 0); // no time information
    char sizeWindow[] = "sizeWindow";
    EXPECT_EQ(callHost(*first, audioMasterCanDo, 0, sizeWindow), 0);
    for (const VstInt32 opcode : {audioMasterGetVendorString, audioMasterGetProductString})
    {
        std::array<char, kVstMaxVendorStrLen> text{};
        text.fill('x');
        EXPECT_EQ(callHost(*first, opcode, 0, text.data()), 1);
        EXPECT_STREQ(text.data(), "Dovrik Test Host");
    }
}

TEST(HostCallback, recordsEveryCallInOrderAndFromAnyThread)
{
    const auto plugin = loadFake(DOVRIK_FIXTURE_EFFECT);
    ASSERT_NE(plugin, nullptr);
    plugin->clearHostCalls();

    plugin->setParameter(2, 0.25f); // the fake announces it as automation
    callHost(*plugin, audioMasterBeginEdit, 0, nullptr);
    callHost(*plugin, audioMasterIOChanged);
    callHost(*plugin, audioMasterEndEdit, 0, nullptr);
    const auto calls = plugin->hostCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].opcode, audioMasterAutomate);
    EXPECT_EQ(calls[0].index, 2);
    EXPECT_EQ(calls[0].opt, 0.25f);
    EXPECT_EQ(calls[1].opcode, audioMasterBeginEdit);
    EXPECT_EQ(calls[2].opcode, audioMasterIOChanged);
    EXPECT_EQ(calls[3].opcode, audioMasterEndEdit);

    plugin->clearHostCalls();
    constexpr int threads = 4;
    constexpr int callsPerThread = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(
            [&plugin]
            {
                for (int i = 0; i < callsPerThread; ++i)
                    plugin->setParameter(1, 0.5f);
            });
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(plugin->countHostCalls(audioMasterAutomate),
              static_cast<std::size_t>(threads * callsPerThread));

    plugin->recordCalls = false;
    plugin->setParameter(1, 0.5f);
    EXPECT_EQ(plugin->hostCalls().size(), static_cast<std::size_t>(threads * callsPerThread));
}

TEST(LoadedPlugin, passesAudioAndParameterReadsToTheEffect)
{
    const auto plugin = loadFake(DOVRIK_FIXTURE_EFFECT);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->effect().uniqueID, CCONST('F', 'a', 'k', 'e'));
    EXPECT_EQ(plugin->getParameter(2), 0.2f);

    std::vector<float> in{1.0f, -0.5f, 0.25f};
    std::vector<float> out(3, 0.0f);
    float* inputs[] = {in.data()};
    float* outputs[] = {out.data()};
    plugin->processReplacing(inputs, outputs, 3);
    EXPECT_EQ(out, (std::vector<float>{2.0f, -1.0f, 0.5f}));
}
