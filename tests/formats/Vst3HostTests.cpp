// Both VST3 builds hosted by the framework's own VST3 host (VST3PluginFormat), beside the VST 2.4
// builds loaded through VSTPluginMain: the same identity, parameters and texts, the same audio bit
// for bit over random blocks and parameter changes, a state that restores, an editor that opens and
// closes in a real X window, and the wrapper's allocations on the audio path, counted.

#include "AllocationCounter.h"
#include "FormatHostSupport.h"
#include "ParameterTable.h"
#include "Presets.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace format_test;

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadVst3(const Deliverable& d,
                                                    juce::PluginDescription* found = nullptr)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, d.vst3Bundle);
    if (types.size() != 1)
    {
        ADD_FAILURE() << d.vst3Bundle << " describes " << types.size() << " plug-ins";
        return nullptr;
    }
    if (found != nullptr)
        *found = *types[0];
    juce::String error;
    auto instance = format.createInstanceFromDescription(*types[0], sampleRate, maxBlock, error);
    EXPECT_NE(instance, nullptr) << error;
    return instance;
}

class Vst3Host : public ::testing::TestWithParam<Deliverable>
{
};

TEST_P(Vst3Host, seesTheIdentityBusesAndSixParametersOfTheVst2Build)
{
    juce::PluginDescription description;
    const auto vst3 = loadVst3(GetParam(), &description);
    const auto vst2 = loadVst2(GetParam());
    ASSERT_TRUE(vst3 && vst2);

    EXPECT_EQ(description.name, GetParam().name);
    EXPECT_EQ(description.manufacturerName, "Dovrik Audio");
    EXPECT_EQ(description.version, "1.0.1");
    EXPECT_FALSE(description.isInstrument);
    EXPECT_EQ(vst3->getTotalNumInputChannels(), GetParam().channels);
    EXPECT_EQ(vst3->getTotalNumOutputChannels(), GetParam().channels);
    EXPECT_EQ(vst3->getLatencySamples(), 0);

    // The six, then the Program parameter of the program list (the factory presets).
    const auto& parameters = vst3->getParameters();
    ASSERT_EQ(parameters.size(), numParameters + 1);
    EXPECT_EQ(parameters[numParameters]->getName(100), "Program");
    // The plug-in's own Bypass is the format's bypass parameter.
    EXPECT_EQ(vst3->getBypassParameter(), parameters[bypassIndex]);

    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < numParameters; ++i)
    {
        SCOPED_TRACE(vst2->getString(effGetParamName, i));
        auto* parameter = parameters[i];
        EXPECT_EQ(parameter->getName(100).toStdString(), vst2->getString(effGetParamName, i));
        EXPECT_FLOAT_EQ(parameter->getValue(), vst2->getParameter(i)) << "default";
        EXPECT_FLOAT_EQ(parameter->getDefaultValue(), vst2->getParameter(i));
        for (float value : {0.0f, 1.0f, 0.5f, unit(random), unit(random)})
        {
            parameter->setValue(value);
            vst2->setParameter(i, value);
            EXPECT_EQ(parameter->getCurrentValueAsText().toStdString(),
                      vst2->getString(effGetParamDisplay, i))
                << "at " << value;
        }
    }
    // Typed-in values take the unit as the VST 2.4 build's do.
    EXPECT_EQ(parameters[1]->getText(parameters[1]->getValueForText("-12 dB"), 100), "-12.0 dB");
    EXPECT_EQ(parameters[0]->getText(parameters[0]->getValueForText("4:1"), 100), "4.0:1");
    EXPECT_EQ(parameters[bypassIndex]->getValueForText("On"), 1.0f);
}

TEST_P(Vst3Host, processesBitIdenticallyToTheVst2BuildOverRandomBlocksAndParameterChanges)
{
    const auto vst3 = loadVst3(GetParam());
    const auto vst2 = loadVst2(GetParam());
    ASSERT_TRUE(vst3 && vst2);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto& parameters = vst3->getParameters();
    // A parameter change before about every third block; the host's bypass now and then.
    const long differing = compareWithVst2(*vst3, *vst2, GetParam().channels, 400,
                                           [&](int block)
                                           {
                                               if (block % 30 == 0)
                                               {
                                                   const float on = static_cast<float>((block / 30) % 2);
                                                   vst3->getBypassParameter()->setValue(on);
                                                   vst2->setParameter(bypassIndex, on);
                                               }
                                               else if (block % 3 == 0)
                                               {
                                                   const int index = static_cast<int>(random() % 5);
                                                   const float value = unit(random);
                                                   parameters[index]->setValue(value);
                                                   vst2->setParameter(index, value);
                                               }
                                           });
    EXPECT_EQ(differing, 0) << "samples that differ in their bits";
}

// A host hears of a parameter only when the user changed it: processing announces nothing.
TEST_P(Vst3Host, announcesNoParameterChangeWhileItProcesses)
{
    const auto vst3 = loadVst3(GetParam());
    ASSERT_TRUE(vst3);
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float) override { ++changes; }
        void parameterGestureChanged(int, bool) override { ++changes; }
        int changes = 0;
    } counter;
    for (auto* parameter : vst3->getParameters())
        parameter->addListener(&counter);
    vst3->getParameters()[bypassIndex]->setValue(1.0f); // the host's own change, made before
    vst3->prepareToPlay(sampleRate, maxBlock);
    juce::AudioBuffer<float> buffer(GetParam().channels, maxBlock);
    juce::MidiBuffer midi;
    for (int block = 0; block < 50; ++block)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.getWritePointer(c)[0] = 0.5f;
        vst3->processBlock(buffer, midi);
    }
    runMessageLoop(50);
    for (auto* parameter : vst3->getParameters())
        parameter->removeListener(&counter);
    EXPECT_EQ(counter.changes, 0);
}

// The factory presets as the framework's host lists them (the program list), after the current
// settings. Each, chosen on a running instance, plays as the VST 2.4 build given the preset's values,
// bit for bit, and Bypass stays as it was (every other preset is chosen while bypassed). (This host
// hands the values the plug-in announces in process() to the edit controller only, not to its own
// parameters: the raw host's tests check what is announced.)
TEST_P(Vst3Host, listsTheFactoryPresetsAsProgramsAndPlaysEachAsTheVst2BuildAtItsValues)
{
    for (int p = 0; p < dovrik::numFactoryPresets; ++p)
    {
        const auto& preset = dovrik::factoryPresets[static_cast<std::size_t>(p)];
        SCOPED_TRACE(preset.name);
        const auto vst3 = loadVst3(GetParam());
        const auto vst2 = loadVst2(GetParam());
        ASSERT_TRUE(vst3 && vst2);
        ASSERT_EQ(vst3->getNumPrograms(), dovrik::numFactoryPresets + 1);
        EXPECT_EQ(vst3->getProgramName(0), "Current Settings");
        EXPECT_EQ(vst3->getProgramName(p + 1), preset.name);
        EXPECT_EQ(vst3->getCurrentProgram(), 0);
        const bool bypassed = p % 2 == 1;
        auto* bypass = vst3->getBypassParameter();
        const long differing = compareWithVst2(
            *vst3, *vst2, GetParam().channels, 70,
            [&](int block)
            {
                if (block == 0 && bypassed)
                {
                    bypass->setValue(1.0f);
                    vst2->setParameter(bypassIndex, 1.0f);
                }
                if (block == 5)
                {
                    vst3->setCurrentProgram(p + 1);
                    for (int i = 0; i < dovrik::numControls; ++i)
                        vst2->setParameter(i,
                                           dovrik::parameterTable[static_cast<std::size_t>(i)].toNormalised(
                                               preset.controls[static_cast<std::size_t>(i)]));
                }
                if (block == 30)
                {
                    runMessageLoop(20);
                    EXPECT_EQ(bypass->getValue(), bypassed ? 1.0f : 0.0f);
                    bypass->setValue(0.0f);
                    vst2->setParameter(bypassIndex, 0.0f);
                }
            });
        EXPECT_EQ(differing, 0) << "samples that differ in their bits";
        EXPECT_EQ(vst3->getCurrentProgram(), p + 1);
    }
}

TEST_P(Vst3Host, restoresItsSavedStateIntoAFreshInstance)
{
    const auto first = loadVst3(GetParam());
    ASSERT_TRUE(first);
    first->setCurrentProgram(4); // a preset, then changed by hand
    const float values[numParameters] = {0.8f, 0.3f, 0.1f, 0.9f, 0.65f, 1.0f};
    for (int i = 0; i < numParameters; ++i)
        first->getParameters()[i]->setValue(values[i]);
    juce::MemoryBlock state;
    first->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);

    const auto second = loadVst3(GetParam());
    ASSERT_TRUE(second);
    second->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    // The restored settings are the current ones (program 0): a host passing on the program it
    // reads, or program 0, changes nothing.
    EXPECT_EQ(second->getCurrentProgram(), 0);
    second->setCurrentProgram(second->getCurrentProgram());
    second->setCurrentProgram(0);
    runMessageLoop(20);
    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ(second->getParameters()[i]->getCurrentValueAsText(),
                  first->getParameters()[i]->getCurrentValueAsText())
            << first->getParameters()[i]->getName(100);
}

// Loaded and prepared, with no editor open, the plug-in's message thread sleeps until it has
// something to do instead of waking every millisecond.
TEST_P(Vst3Host, leavesItsMessageThreadAsleepWhileNoEditorIsOpen)
{
    const auto instance = loadVst3(GetParam());
    ASSERT_TRUE(instance);
    instance->prepareToPlay(sampleRate, maxBlock);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(busyOtherThreads(), 0);
}

TEST_P(Vst3Host, opensAndClosesItsEditorInAnXWindow)
{
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no X display to open the editor on";
    const auto vst3 = loadVst3(GetParam());
    ASSERT_TRUE(vst3);
    ASSERT_TRUE(vst3->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor(vst3->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    editor->addToDesktop(0);
    editor->setVisible(true);
    runMessageLoop(300);
    EXPECT_EQ(editor->getWidth(), 424);
    EXPECT_EQ(editor->getHeight(), 414);
    editor.reset();
    runMessageLoop(50);
}

// The framework's VST3 wrapper copies each active bus's channel map, a small vector, in every
// process call (JuceVST3Component::processAudio); the guard in front of it processes without
// reaching that code. The plug-in's own code allocates nothing (tests/perf) and neither does the
// host's side here. Counted over the host's processBlock, against the figure the README gives.
TEST_P(Vst3Host, allocatesNoMoreThanTheReadmeSaysPerProcessCall)
{
    const auto vst3 = loadVst3(GetParam());
    ASSERT_TRUE(vst3);
    vst3->prepareToPlay(sampleRate, maxBlock);
    juce::AudioBuffer<float> buffer(GetParam().channels, maxBlock);
    juce::MidiBuffer midi;
    buffer.clear();
    for (int i = 0; i < 4; ++i)
        vst3->processBlock(buffer, midi);

    constexpr int calls = 100;
    // The calling thread's allocations only: the framework's message thread may allocate meanwhile.
    const auto before = dovrik_test::countedAllocations();
    {
        const dovrik_test::CountedScope scope;
        for (int i = 0; i < calls; ++i)
            vst3->processBlock(buffer, midi);
    }
    const auto perCall = static_cast<double>(dovrik_test::countedAllocations() - before) / calls;
    RecordProperty("allocations_per_process_call", std::to_string(perCall));
    std::printf("%s: %.2f allocations per processBlock through VST3PluginFormat\n", GetParam().name, perCall);
    EXPECT_EQ(perCall, DOVRIK_VST3_ALLOCATIONS_PER_CALL);
}

// The class IDs hosts keep in their projects, read from the factory as a host reads them: fixed once,
// as the README gives them.
TEST_P(Vst3Host, keepsTheClassIdsItWasGiven)
{
    const std::string name = GetParam().channels == 2 ? "DovrikCompressorStereo" : "DovrikCompressorMono";
    const std::string uniqueId = GetParam().channels == 2 ? "44764353" : "4476434D";
    const std::string library = std::string(GetParam().vst3Bundle) + "/Contents/x86_64-linux/" + name + ".so";
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    const auto moduleEntry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
    const auto moduleExit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
    const auto getFactory =
        reinterpret_cast<Steinberg::IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
    ASSERT_TRUE(moduleEntry && moduleExit && getFactory);
    ASSERT_TRUE(moduleEntry(handle));
    Steinberg::IPluginFactory* factory = getFactory();
    ASSERT_NE(factory, nullptr);

    std::vector<std::string> classes;
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo info{};
        ASSERT_EQ(factory->getClassInfo(i, &info), Steinberg::kResultOk);
        std::string id;
        for (const char byte : info.cid)
        {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(byte));
            id += hex;
        }
        classes.push_back(id + " " + info.category + " " + info.name);
    }
    factory->release();
    moduleExit();
    dlclose(handle);

    const std::vector<std::string> expected{
        "ABCDEF019182FAEB44766B41" + uniqueId + " Audio Module Class " + GetParam().name,
        "ABCDEF011234ABCD44766B41" + uniqueId + " Component Controller Class " + GetParam().name,
    };
    EXPECT_EQ(classes, expected);
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, Vst3Host, ::testing::ValuesIn(deliverables), testName);
} // namespace
