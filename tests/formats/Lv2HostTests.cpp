// Both LV2 builds hosted by the framework's own LV2 host (LV2PluginFormat, which loads them through
// lilv as other LV2 hosts do), beside the VST 2.4 builds: the identity and the six parameters with
// their native ranges, the same audio bit for bit over random blocks and parameter changes, the
// host's bypass (lv2:enabled) driving the plug-in's own Bypass, and a state that restores.
//
// The host keeps a parameter as a native value on the linear scale between the turtle's lv2:minimum
// and lv2:maximum and sends that value to the plug-in. The changes below are chosen where that scale
// lands exactly on a round native value, and the VST 2.4 build gets the same native value through the
// parameter table's mapping, as the renderer's options give it.

#include "AllocationCounter.h"
#include "FormatHostSupport.h"
#include "ParameterTable.h"
#include "Presets.h"

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

using namespace format_test;

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadLv2(const Deliverable& d)
{
    juce::LV2PluginFormat format;
    format.searchPathsForPlugins(juce::FileSearchPath(DOVRIK_LV2_DIR), false, false);
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, d.lv2Uri);
    if (types.size() != 1)
    {
        ADD_FAILURE() << d.lv2Uri << " is not found in " << DOVRIK_LV2_DIR;
        return nullptr;
    }
    juce::String error;
    auto instance = format.createInstanceFromDescription(*types[0], sampleRate, maxBlock, error);
    EXPECT_NE(instance, nullptr) << error;
    return instance;
}

// The plug-in's parameters as the host lists them, found by name (the host adds its own for the
// designated ports).
std::vector<juce::AudioProcessorParameter*> ourParameters(juce::AudioPluginInstance& instance)
{
    std::vector<juce::AudioProcessorParameter*> found(numParameters, nullptr);
    for (auto* parameter : instance.getParameters())
        for (const auto& info : dovrik::parameterTable)
            if (parameter->getName(100) == info.name)
                found[static_cast<size_t>(info.index)] = parameter;
    return found;
}

class Lv2Host : public ::testing::TestWithParam<Deliverable>
{
};

TEST_P(Lv2Host, seesTheIdentityBusesAndSixParametersWithTheirNativeDefaults)
{
    const auto lv2 = loadLv2(GetParam());
    ASSERT_TRUE(lv2);
    EXPECT_EQ(lv2->getName(), GetParam().name);
    EXPECT_EQ(lv2->getTotalNumInputChannels(), GetParam().channels);
    EXPECT_EQ(lv2->getTotalNumOutputChannels(), GetParam().channels);

    const auto parameters = ourParameters(*lv2);
    for (const auto& info : dovrik::parameterTable)
    {
        SCOPED_TRACE(info.name);
        auto* parameter = parameters[static_cast<size_t>(info.index)];
        ASSERT_NE(parameter, nullptr);
        // The host's scale runs over the native range; its default is the plug-in's.
        const juce::NormalisableRange<float> scale(info.fromNormalised(0.0f), info.fromNormalised(1.0f));
        EXPECT_NEAR(scale.convertFrom0to1(parameter->getDefaultValue()), info.defaultNative,
                    1e-4f * (scale.end - scale.start));
    }
    EXPECT_NE(lv2->getBypassParameter(), nullptr) << "the lv2:enabled port";
}

struct Change
{
    int block;
    int index;
    float hostScale; // where on the host's linear scale of the native range
};

TEST_P(Lv2Host, processesBitIdenticallyToTheVst2BuildThroughParameterChangesAndTheHostsBypass)
{
    const auto lv2 = loadLv2(GetParam());
    const auto vst2 = loadVst2(GetParam());
    ASSERT_TRUE(lv2 && vst2);
    const auto parameters = ourParameters(*lv2);
    ASSERT_EQ(std::count(parameters.begin(), parameters.end(), nullptr), 0);
    auto* hostBypass = lv2->getBypassParameter();
    ASSERT_NE(hostBypass, nullptr);

    // Each lands on a round native value: -40 + 80 * 0.625 = 10 dB, 500 * 0.0625 = 31.25 ms, ...
    static constexpr Change changes[] = {
        {10, dovrik::thresholdIndex, 0.25f},    {20, dovrik::attackIndex, 0.0625f},
        {35, dovrik::makeupGainIndex, 0.5625f}, {50, dovrik::releaseIndex, 0.25f},
        {80, dovrik::thresholdIndex, 0.0f},     {120, dovrik::attackIndex, 0.0f},
        {160, dovrik::makeupGainIndex, 0.25f},  {200, dovrik::thresholdIndex, 0.625f},
    };
    const long differing = compareWithVst2(
        *lv2, *vst2, GetParam().channels, 300,
        [&](int block)
        {
            for (const auto& change : changes)
                if (change.block == block)
                {
                    const auto& info = dovrik::parameterTable[static_cast<size_t>(change.index)];
                    const juce::NormalisableRange<float> scale(info.fromNormalised(0.0f),
                                                               info.fromNormalised(1.0f));
                    parameters[static_cast<size_t>(change.index)]->setValue(change.hostScale);
                    vst2->setParameter(change.index,
                                       info.toNormalised(scale.convertFrom0to1(change.hostScale)));
                }
            // The host's bypass switches the plug-in's own, crossfading, Bypass.
            if (block == 100 || block == 140 || block == 250)
            {
                const float on = block == 140 ? 0.0f : 1.0f;
                hostBypass->setValue(on);
                vst2->setParameter(dovrik::bypassIndex, on);
            }
        });
    EXPECT_EQ(differing, 0) << "samples that differ in their bits";
}

// The Bypass port works on its own while the host's lv2:enabled port stays where it is. (The plug-in
// cannot announce anything to the host: the host owns every input port's value.)
TEST_P(Lv2Host, keepsItsOwnBypassBetweenTheHostsSwitches)
{
    const auto lv2 = loadLv2(GetParam());
    const auto vst2 = loadVst2(GetParam());
    ASSERT_TRUE(lv2 && vst2);
    auto* bypass = ourParameters(*lv2)[dovrik::bypassIndex];
    ASSERT_NE(bypass, nullptr);
    const long differing = compareWithVst2(*lv2, *vst2, GetParam().channels, 200,
                                           [&](int block)
                                           {
                                               if (block == 60 || block == 120)
                                               {
                                                   const float on = block == 60 ? 1.0f : 0.0f;
                                                   bypass->setValue(on);
                                                   vst2->setParameter(dovrik::bypassIndex, on);
                                               }
                                           });
    EXPECT_EQ(differing, 0) << "samples that differ in their bits";
}

// The host keeps the state as LV2 state; a fresh instance given it plays as the VST 2.4 build does
// at the saved settings.
TEST_P(Lv2Host, restoresItsSavedStateIntoAFreshInstance)
{
    const auto first = loadLv2(GetParam());
    const auto vst2 = loadVst2(GetParam());
    ASSERT_TRUE(first && vst2);
    // The framework's host makes a new instance in prepareToPlay, from the state before it: the
    // settings go in after it, as a host sets them on a running plug-in.
    first->prepareToPlay(sampleRate, maxBlock);
    const auto firstParameters = ourParameters(*first);
    static constexpr Change settings[] = {{0, dovrik::thresholdIndex, 0.625f},
                                          {0, dovrik::attackIndex, 0.0625f},
                                          {0, dovrik::releaseIndex, 0.25f},
                                          {0, dovrik::makeupGainIndex, 0.5625f}};
    for (const auto& setting : settings)
    {
        const auto& info = dovrik::parameterTable[static_cast<size_t>(setting.index)];
        const juce::NormalisableRange<float> scale(info.fromNormalised(0.0f), info.fromNormalised(1.0f));
        firstParameters[static_cast<size_t>(setting.index)]->setValue(setting.hostScale);
        vst2->setParameter(setting.index, info.toNormalised(scale.convertFrom0to1(setting.hostScale)));
    }
    juce::AudioBuffer<float> buffer(GetParam().channels, 64);
    juce::MidiBuffer midi;
    buffer.clear();
    first->processBlock(buffer, midi); // delivers the values to the plug-in
    juce::MemoryBlock state;
    first->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);

    const auto second = loadLv2(GetParam());
    ASSERT_TRUE(second);
    second->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_EQ(compareWithVst2(*second, *vst2, GetParam().channels, 100, [](int) {}), 0)
        << "samples that differ in their bits";
}

// The framework's host's program of that name, or -1. Its order is lilv's, which differs from one
// instance (and world) to the next.
int programNamed(juce::AudioPluginInstance& instance, const char* name)
{
    for (int p = 0; p < instance.getNumPrograms(); ++p)
        if (instance.getProgramName(p) == name)
            return p;
    return -1;
}

// The factory presets as the framework's host lists them (through lilv, from the bundle's manifest,
// as programs): every one of the table by its name. Each, loaded into a running instance, plays as
// the VST 2.4 build given the preset's values as host values, bit for bit, and leaves the plug-in's
// own Bypass as it was (every other one is loaded while bypassed); its settings come back from the
// host's state.
TEST_P(Lv2Host, listsEveryFactoryPresetAndPlaysEachAsTheVst2BuildAtItsValues)
{
    const auto listing = loadLv2(GetParam());
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->getNumPrograms(), dovrik::numFactoryPresets);
    std::set<std::string> listed, table;
    for (int p = 0; p < listing->getNumPrograms(); ++p)
        listed.insert(listing->getProgramName(p).toStdString());
    for (const auto& preset : dovrik::factoryPresets)
        table.insert(preset.name);
    EXPECT_EQ(listed, table);

    for (std::size_t n = 0; n < dovrik::factoryPresets.size(); ++n)
    {
        const auto& preset = dovrik::factoryPresets[n];
        SCOPED_TRACE(preset.name);
        const bool bypassed = n % 2 == 1;
        const auto lv2 = loadLv2(GetParam());
        const auto vst2 = loadVst2(GetParam());
        ASSERT_TRUE(lv2 && vst2);
        const int program = programNamed(*lv2, preset.name);
        ASSERT_GE(program, 0);
        auto* bypass = ourParameters(*lv2)[dovrik::bypassIndex];
        ASSERT_NE(bypass, nullptr);
        const long differing = compareWithVst2(
            *lv2, *vst2, GetParam().channels, 70,
            [&](int block)
            {
                if (block == 0 && bypassed)
                {
                    bypass->setValue(1.0f);
                    vst2->setParameter(dovrik::bypassIndex, 1.0f);
                }
                if (block == 5)
                {
                    lv2->setCurrentProgram(program);
                    for (int i = 0; i < dovrik::numControls; ++i)
                        vst2->setParameter(i,
                                           dovrik::parameterTable[static_cast<std::size_t>(i)].toNormalised(
                                               preset.controls[static_cast<std::size_t>(i)]));
                }
                // Bypassed: still after the preset; then off, so the preset's values are heard.
                if (block == 30 && bypassed)
                {
                    EXPECT_EQ(bypass->getValue(), 1.0f);
                    bypass->setValue(0.0f);
                    vst2->setParameter(dovrik::bypassIndex, 0.0f);
                }
            });
        EXPECT_EQ(differing, 0) << "samples that differ in their bits";

        // The preset's settings go through the host's LV2 state into a fresh instance.
        juce::MemoryBlock state;
        lv2->getStateInformation(state);
        const auto restored = loadLv2(GetParam());
        const auto reference = loadVst2(GetParam());
        ASSERT_TRUE(restored && reference);
        restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        for (int i = 0; i < dovrik::numControls; ++i)
            reference->setParameter(i, dovrik::parameterTable[static_cast<std::size_t>(i)].toNormalised(
                                           preset.controls[static_cast<std::size_t>(i)]));
        EXPECT_EQ(compareWithVst2(*restored, *reference, GetParam().channels, 30, [](int) {}), 0)
            << "samples that differ in their bits after the state";
    }
}

// Processing allocates nothing once running, on the host's side or the plug-in's, through parameter
// changes and the host's bypass switches (made between the blocks, outside the count).
TEST_P(Lv2Host, allocatesNothingPerProcessCall)
{
    const auto lv2 = loadLv2(GetParam());
    ASSERT_TRUE(lv2);
    const auto parameters = ourParameters(*lv2);
    lv2->prepareToPlay(sampleRate, maxBlock);
    juce::AudioBuffer<float> buffer(GetParam().channels, maxBlock);
    juce::MidiBuffer midi;
    buffer.clear();
    for (int i = 0; i < 4; ++i)
        lv2->processBlock(buffer, midi);

    std::size_t allocations = 0;
    for (int block = 0; block < 100; ++block)
    {
        if (block % 10 == 0)
            parameters[static_cast<size_t>(block / 10 % 5)]->setValue(0.25f +
                                                                      0.005f * static_cast<float>(block));
        if (block % 25 == 0)
            lv2->getBypassParameter()->setValue(static_cast<float>(block / 25 % 2));
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.getWritePointer(c)[0] = 0.5f;
        // The calling thread's allocations only: the host's worker thread may allocate meanwhile.
        const auto before = dovrik_test::countedAllocations();
        {
            const dovrik_test::CountedScope scope;
            lv2->processBlock(buffer, midi);
        }
        allocations += dovrik_test::countedAllocations() - before;
    }
    std::printf("%s: %zu allocations in 100 processBlock calls through LV2PluginFormat\n", GetParam().name,
                allocations);
    EXPECT_EQ(allocations, 0u);
}

// Loaded and prepared, with no editor open, the plug-in's message thread sleeps until it has
// something to do instead of waking every millisecond. The framework's LV2 host runs a worker thread
// of its own that does poll every millisecond (lv2_host::SharedThreadedWorker), so one busy thread,
// the host's, is expected; the plug-in's would be a second.
TEST_P(Lv2Host, leavesItsMessageThreadAsleepWhileNoEditorIsOpen)
{
    const auto instance = loadLv2(GetParam());
    ASSERT_TRUE(instance);
    instance->prepareToPlay(sampleRate, maxBlock);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LE(busyOtherThreads(), 1);
}

TEST_P(Lv2Host, opensAndClosesItsEditorInAnXWindow)
{
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no X display to open the editor on";
    const auto lv2 = loadLv2(GetParam());
    ASSERT_TRUE(lv2);
    ASSERT_TRUE(lv2->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor(lv2->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    editor->addToDesktop(0);
    editor->setVisible(true);
    runMessageLoop(300);
    EXPECT_EQ(editor->getWidth(), 424);
    EXPECT_EQ(editor->getHeight(), 414);
    editor.reset();
    runMessageLoop(50);
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, Lv2Host, ::testing::ValuesIn(deliverables), testName);
} // namespace
