// Both VST3 and both LV2 builds hosted by the framework's own hosts (VST3PluginFormat, and
// LV2PluginFormat, which loads through lilv as other LV2 hosts do), beside the VST 2.4 builds loaded
// through VSTPluginMain: the identity and the six parameters, the same audio bit for bit through
// parameter changes and the host's bypass, a state that restores, no announcements while processing,
// nothing allocated per call, a message thread asleep while idle, and an editor that opens and
// closes in a real X window.
//
// The VST3 host carries a parameter as the plug-in's 0..1 host value, as VST 2.4 does. The LV2 host
// keeps a parameter as a native value on the linear scale between the turtle's lv2:minimum and
// lv2:maximum and sends that value to the plug-in; its changes below are chosen where that scale
// lands exactly on a round native value, and the VST 2.4 build gets the same native value through
// the parameter table's mapping, as the renderer's options give it.

#include "AllocationCounter.h"
#include "DovrikVersion.h"
#include "FormatHostSupport.h"
#include "ParameterTable.h"
#include "Presets.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <tuple>

namespace format_test
{
void PrintTo(const Deliverable& deliverable, std::ostream* out)
{
    *out << deliverable.name;
}
} // namespace format_test

using namespace format_test;

namespace
{
struct Loaded
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription description;
};

Loaded loadVst3(const Deliverable& d)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, d.vst3Bundle);
    if (types.size() != 1)
    {
        ADD_FAILURE() << d.vst3Bundle << " describes " << types.size() << " plug-ins";
        return {};
    }
    juce::String error;
    auto instance = format.createInstanceFromDescription(*types[0], sampleRate, maxBlock, error);
    EXPECT_NE(instance, nullptr) << error;
    return {std::move(instance), *types[0]};
}

Loaded loadLv2(const Deliverable& d)
{
    juce::LV2PluginFormat format;
    format.searchPathsForPlugins(juce::FileSearchPath(DOVRIK_LV2_DIR), false, false);
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, d.lv2Uri);
    if (types.size() != 1)
    {
        ADD_FAILURE() << d.lv2Uri << " is not found in " << DOVRIK_LV2_DIR;
        return {};
    }
    juce::String error;
    auto instance = format.createInstanceFromDescription(*types[0], sampleRate, maxBlock, error);
    EXPECT_NE(instance, nullptr) << error;
    return {std::move(instance), *types[0]};
}

// The plug-in's parameters as the host lists them, found by name, in the table's order (the LV2
// host adds its own for the designated ports); null where one is missing.
std::vector<juce::AudioProcessorParameter*> ourParameters(juce::AudioPluginInstance& instance)
{
    std::vector<juce::AudioProcessorParameter*> found(numParameters, nullptr);
    for (auto* parameter : instance.getParameters())
        for (const auto& info : dovrik::parameterTable)
            if (parameter->getName(100) == info.name)
                found[static_cast<size_t>(info.index)] = parameter;
    return found;
}

// The native value a host's parameter value stands for.
float nativeOfHostValue(int index, float value)
{
    return dovrik::parameterTable[static_cast<size_t>(index)].fromNormalised(value);
}
float nativeOfLinearScale(int index, float value)
{
    const auto& info = dovrik::parameterTable[static_cast<size_t>(index)];
    return juce::NormalisableRange<float>(info.fromNormalised(0.0f), info.fromNormalised(1.0f))
        .convertFrom0to1(value);
}

struct Format
{
    const char* name;
    Loaded (*load)(const Deliverable&);
    // What a value of the host's parameter stands for, natively.
    float (*nativeOf)(int index, float hostParameterValue);
    // The plug-in's own texts for its values reach the host; the LV2 host makes its own.
    bool pluginTexts;
    // The host carries the plug-in's host values, as VST 2.4 does, so that any value reaches both
    // builds alike; the LV2 host's linear scale does so only at some values (see above).
    bool carriesHostValues;
    // The host's bypass is the plug-in's own Bypass parameter; the LV2 host's is lv2:enabled.
    bool hostBypassIsOurs;
    // The format lets the plug-in announce a change to the host (VST3's component handler); an LV2
    // host owns every input port's value.
    bool pluginCanAnnounce;
    // The host reads the plug-in's version (the framework's LV2 host does not read the turtle's).
    bool readsVersion;
    // Threads of the host's own that wake every millisecond: the framework's LV2 host runs a worker
    // thread that polls (lv2_host::SharedThreadedWorker).
    int hostsPollingThreads;
};

const Format formats[]{
    {"Vst3", loadVst3, nativeOfHostValue, true, true, true, true, true, 0},
    {"Lv2", loadLv2, nativeOfLinearScale, false, false, false, false, false, 1},
};

void PrintTo(const Format& format, std::ostream* out)
{
    *out << format.name;
}

using Param = std::tuple<Format, Deliverable>;

std::string paramName(const ::testing::TestParamInfo<Param>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" +
           (std::get<1>(info.param).channels == 2 ? "Stereo" : "Mono");
}

// A change a host makes between two blocks: a parameter to a place on its scale.
struct Change
{
    int block;
    int index;
    float hostScale;
};

// Each lands on a round native value on the LV2 host's linear scale: -40 + 80 * 0.625 = 10 dB,
// 500 * 0.0625 = 31.25 ms, ...
constexpr Change roundChanges[]{
    {10, dovrik::thresholdIndex, 0.25f},    {20, dovrik::attackIndex, 0.0625f},
    {35, dovrik::makeupGainIndex, 0.5625f}, {50, dovrik::releaseIndex, 0.25f},
    {80, dovrik::thresholdIndex, 0.0f},     {120, dovrik::attackIndex, 0.0f},
    {160, dovrik::makeupGainIndex, 0.25f},  {200, dovrik::thresholdIndex, 0.625f},
};

class FrameworkHost : public ::testing::TestWithParam<Param>
{
protected:
    const Format& format() const { return std::get<0>(GetParam()); }
    const Deliverable& deliverable() const { return std::get<1>(GetParam()); }
    int channels() const { return deliverable().channels; }

    std::unique_ptr<juce::AudioPluginInstance> load() const { return format().load(deliverable()).instance; }

    // The host value the VST 2.4 build is given for the same setting as the host's value.
    float vst2ValueOf(int index, float hostParameterValue) const
    {
        if (format().carriesHostValues)
            return hostParameterValue;
        return dovrik::parameterTable[static_cast<size_t>(index)].toNormalised(
            format().nativeOf(index, hostParameterValue));
    }
    // Sets a parameter of the hosted plug-in and the same setting in the VST 2.4 build.
    void set(juce::AudioProcessorParameter& parameter, dovrik::vst2host::LoadedPlugin& vst2, int index,
             float value) const
    {
        parameter.setValue(value);
        vst2.setParameter(index, vst2ValueOf(index, value));
    }
};

TEST_P(FrameworkHost, seesTheIdentityBusesAndSixParametersWithTheVst2BuildsDefaults)
{
    const auto loaded = format().load(deliverable());
    const auto vst2 = loadVst2(deliverable());
    ASSERT_TRUE(loaded.instance && vst2);
    auto& plugin = *loaded.instance;
    EXPECT_EQ(plugin.getName(), deliverable().name);
    EXPECT_EQ(loaded.description.manufacturerName, "Dovrik Audio");
    if (format().readsVersion)
    {
        EXPECT_EQ(loaded.description.version, DOVRIK_VERSION_STRING);
    }
    EXPECT_FALSE(loaded.description.isInstrument);
    EXPECT_EQ(plugin.getTotalNumInputChannels(), channels());
    EXPECT_EQ(plugin.getTotalNumOutputChannels(), channels());
    EXPECT_EQ(plugin.getLatencySamples(), 0);

    const auto parameters = ourParameters(plugin);
    for (const auto& info : dovrik::parameterTable)
    {
        SCOPED_TRACE(info.name);
        auto* parameter = parameters[static_cast<size_t>(info.index)];
        ASSERT_NE(parameter, nullptr);
        // The host's default and present value are the plug-in's default.
        const float tolerance = 1e-4f * std::abs(info.fromNormalised(1.0f) - info.fromNormalised(0.0f));
        EXPECT_NEAR(format().nativeOf(info.index, parameter->getDefaultValue()), info.defaultNative,
                    tolerance);
        EXPECT_NEAR(format().nativeOf(info.index, parameter->getValue()), info.defaultNative, tolerance);
        EXPECT_NEAR(format().nativeOf(info.index, parameter->getValue()),
                    info.fromNormalised(vst2->getParameter(info.index)), tolerance);
        // A host that carries host values holds the VST 2.4 build's own.
        if (format().carriesHostValues)
        {
            EXPECT_FLOAT_EQ(parameter->getDefaultValue(), vst2->getParameter(info.index));
            EXPECT_FLOAT_EQ(parameter->getValue(), vst2->getParameter(info.index));
        }
    }
    ASSERT_NE(plugin.getBypassParameter(), nullptr);
    if (format().hostBypassIsOurs)
    {
        EXPECT_EQ(plugin.getBypassParameter(), parameters[bypassIndex]);
    }
}

TEST_P(FrameworkHost, showsTheVst2BuildsTextsAndTakesTypedInValuesAsItDoes)
{
    if (!format().pluginTexts)
        GTEST_SKIP() << "the host makes its own texts from the turtle's units";
    const auto plugin = load();
    const auto vst2 = loadVst2(deliverable());
    ASSERT_TRUE(plugin && vst2);
    const auto parameters = ourParameters(*plugin);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < numParameters; ++i)
    {
        SCOPED_TRACE(vst2->getString(effGetParamName, i));
        auto* parameter = parameters[static_cast<size_t>(i)];
        ASSERT_NE(parameter, nullptr);
        for (float value : {0.0f, 1.0f, 0.5f, unit(random), unit(random)})
        {
            set(*parameter, *vst2, i, value);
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

// A parameter change before about every third block (any value where the host's values are exact,
// the round ones otherwise) and the host's bypass switched now and then.
TEST_P(FrameworkHost, processesBitIdenticallyToTheVst2BuildThroughParameterChangesAndTheHostsBypass)
{
    const auto plugin = load();
    const auto vst2 = loadVst2(deliverable());
    ASSERT_TRUE(plugin && vst2);
    const auto parameters = ourParameters(*plugin);
    ASSERT_EQ(std::count(parameters.begin(), parameters.end(), nullptr), 0);
    auto* hostBypass = plugin->getBypassParameter();
    ASSERT_NE(hostBypass, nullptr);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const long differing =
        compareWithVst2(*plugin, *vst2, channels(), 400,
                        [&](int block)
                        {
                            if (block % 30 == 0)
                            {
                                const float on = static_cast<float>((block / 30) % 2);
                                hostBypass->setValue(on);
                                vst2->setParameter(bypassIndex, on);
                            }
                            else if (format().carriesHostValues && block % 3 == 0)
                            {
                                const int index = static_cast<int>(random() % 5);
                                set(*parameters[static_cast<size_t>(index)], *vst2, index, unit(random));
                            }
                            for (const auto& change : roundChanges)
                                if (change.block == block)
                                    set(*parameters[static_cast<size_t>(change.index)], *vst2, change.index,
                                        change.hostScale);
                        });
    EXPECT_EQ(differing, 0) << "samples that differ in their bits";
}

// The plug-in's own Bypass parameter switches it, whatever the host's bypass does (the LV2 host's
// lv2:enabled stays where it is).
TEST_P(FrameworkHost, followsItsOwnBypassParameter)
{
    const auto plugin = load();
    const auto vst2 = loadVst2(deliverable());
    ASSERT_TRUE(plugin && vst2);
    auto* bypass = ourParameters(*plugin)[bypassIndex];
    ASSERT_NE(bypass, nullptr);
    const long differing = compareWithVst2(*plugin, *vst2, channels(), 200,
                                           [&](int block)
                                           {
                                               if (block == 60 || block == 120)
                                               {
                                                   const float on = block == 60 ? 1.0f : 0.0f;
                                                   bypass->setValue(on);
                                                   vst2->setParameter(bypassIndex, on);
                                               }
                                           });
    EXPECT_EQ(differing, 0) << "samples that differ in their bits";
}

// The host's program of that name, or -1: the factory presets, which LV2 hosts list in lilv's order
// (it differs from one world to the next) and the VST3 build after its current settings.
int programNamed(juce::AudioPluginInstance& instance, const char* name)
{
    for (int p = 0; p < instance.getNumPrograms(); ++p)
        if (instance.getProgramName(p) == name)
            return p;
    return -1;
}

// Every factory preset, listed by the host and chosen on a running instance, plays as the VST 2.4
// build given the preset's values as host values, bit for bit, and leaves the plug-in's own Bypass
// as it was (every other preset is chosen while bypassed); its settings come back from the host's
// state in a fresh instance.
TEST_P(FrameworkHost, listsEveryFactoryPresetAndPlaysEachAsTheVst2BuildAtItsValues)
{
    const auto listing = load();
    ASSERT_TRUE(listing);
    // VST3 lists "Current Settings" first: choosing it changes nothing.
    const int extra = listing->getNumPrograms() - dovrik::numFactoryPresets;
    EXPECT_EQ(extra, format().carriesHostValues ? 1 : 0);
    for (std::size_t n = 0; n < dovrik::factoryPresets.size(); ++n)
    {
        const auto& preset = dovrik::factoryPresets[n];
        SCOPED_TRACE(preset.name);
        const bool bypassed = n % 2 == 1;
        const auto plugin = load();
        const auto vst2 = loadVst2(deliverable());
        ASSERT_TRUE(plugin && vst2);
        const int program = programNamed(*plugin, preset.name);
        ASSERT_GE(program, 0);
        auto* bypass = ourParameters(*plugin)[bypassIndex];
        ASSERT_NE(bypass, nullptr);
        const auto toVst2 = [&]
        {
            for (int i = 0; i < dovrik::numControls; ++i)
                vst2->setParameter(i, dovrik::parameterTable[static_cast<std::size_t>(i)].toNormalised(
                                          preset.controls[static_cast<std::size_t>(i)]));
        };
        const long differing = compareWithVst2(*plugin, *vst2, channels(), 70,
                                               [&](int block)
                                               {
                                                   if (block == 0 && bypassed)
                                                   {
                                                       bypass->setValue(1.0f);
                                                       vst2->setParameter(bypassIndex, 1.0f);
                                                   }
                                                   if (block == 5)
                                                   {
                                                       plugin->setCurrentProgram(program);
                                                       toVst2();
                                                   }
                                                   if (block == 30 && bypassed)
                                                   {
                                                       EXPECT_EQ(bypass->getValue(), 1.0f);
                                                       bypass->setValue(0.0f);
                                                       vst2->setParameter(bypassIndex, 0.0f);
                                                   }
                                               });
        EXPECT_EQ(differing, 0) << "samples that differ in their bits";

        juce::MemoryBlock state;
        plugin->getStateInformation(state);
        const auto restored = load();
        const auto reference = loadVst2(deliverable());
        ASSERT_TRUE(restored && reference);
        restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        for (int i = 0; i < dovrik::numControls; ++i)
            reference->setParameter(i, dovrik::parameterTable[static_cast<std::size_t>(i)].toNormalised(
                                           preset.controls[static_cast<std::size_t>(i)]));
        EXPECT_EQ(compareWithVst2(*restored, *reference, channels(), 30, [](int) {}), 0)
            << "samples that differ in their bits after the state";
    }
}

// A host hears of a parameter only when the user changed it: processing announces nothing.
TEST_P(FrameworkHost, announcesNoParameterChangeWhileItProcesses)
{
    // The framework's LV2 host tells the parameters' listeners of the values it hands a new instance.
    if (!format().pluginCanAnnounce)
        GTEST_SKIP() << "the host owns every input port's value";
    const auto plugin = load();
    ASSERT_TRUE(plugin);
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float) override { ++changes; }
        void parameterGestureChanged(int, bool) override { ++changes; }
        int changes = 0;
    } counter;
    const auto parameters = ourParameters(*plugin);
    ASSERT_EQ(std::count(parameters.begin(), parameters.end(), nullptr), 0);
    for (auto* parameter : parameters)
        parameter->addListener(&counter);
    parameters[bypassIndex]->setValue(1.0f); // the host's own change, made before
    plugin->prepareToPlay(sampleRate, maxBlock);
    juce::AudioBuffer<float> buffer(channels(), maxBlock);
    juce::MidiBuffer midi;
    for (int block = 0; block < 50; ++block)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.getWritePointer(c)[0] = 0.5f;
        plugin->processBlock(buffer, midi);
    }
    runMessageLoop(50);
    for (auto* parameter : parameters)
        parameter->removeListener(&counter);
    EXPECT_EQ(counter.changes, 0);
}

// A fresh instance given the saved state plays as the VST 2.4 build does at the saved settings.
TEST_P(FrameworkHost, restoresItsSavedStateIntoAFreshInstance)
{
    const auto first = load();
    const auto vst2 = loadVst2(deliverable());
    ASSERT_TRUE(first && vst2);
    // The framework's LV2 host makes a new instance in prepareToPlay, from the state before it: the
    // settings go in after it, as a host sets them on a running plug-in.
    first->prepareToPlay(sampleRate, maxBlock);
    const auto parameters = ourParameters(*first);
    for (const auto& setting :
         {Change{0, dovrik::thresholdIndex, 0.625f}, Change{0, dovrik::attackIndex, 0.0625f},
          Change{0, dovrik::releaseIndex, 0.25f}, Change{0, dovrik::makeupGainIndex, 0.5625f}})
        set(*parameters[static_cast<size_t>(setting.index)], *vst2, setting.index, setting.hostScale);
    juce::AudioBuffer<float> buffer(channels(), 64);
    juce::MidiBuffer midi;
    buffer.clear();
    first->processBlock(buffer, midi); // delivers the values to the plug-in
    juce::MemoryBlock state;
    first->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);

    const auto second = load();
    ASSERT_TRUE(second);
    second->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_EQ(compareWithVst2(*second, *vst2, channels(), 100, [](int) {}), 0)
        << "samples that differ in their bits";
    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ(ourParameters(*second)[static_cast<size_t>(i)]->getCurrentValueAsText(),
                  parameters[static_cast<size_t>(i)]->getCurrentValueAsText())
            << parameters[static_cast<size_t>(i)]->getName(100);
}

// Processing allocates nothing once running, on the host's side or the plug-in's, through parameter
// changes and the host's bypass switches (made between the blocks, outside the count). The framework's
// VST3 wrapper would copy a channel map in every call (JuceVST3Component::processAudio); the guard in
// front of it processes without reaching that code.
TEST_P(FrameworkHost, allocatesNothingPerProcessCall)
{
    const auto plugin = load();
    ASSERT_TRUE(plugin);
    const auto parameters = ourParameters(*plugin);
    plugin->prepareToPlay(sampleRate, maxBlock);
    juce::AudioBuffer<float> buffer(channels(), maxBlock);
    juce::MidiBuffer midi;
    buffer.clear();
    for (int i = 0; i < 4; ++i)
        plugin->processBlock(buffer, midi);

    std::size_t allocations = 0;
    for (int block = 0; block < 100; ++block)
    {
        if (block % 10 == 0)
            parameters[static_cast<size_t>(block / 10 % 5)]->setValue(0.25f +
                                                                      0.005f * static_cast<float>(block));
        if (block % 25 == 0)
            plugin->getBypassParameter()->setValue(static_cast<float>(block / 25 % 2));
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.getWritePointer(c)[0] = 0.5f;
        // The calling thread's allocations only: the host's other threads may allocate meanwhile.
        const auto before = dovrik_test::countedAllocations();
        {
            const dovrik_test::CountedScope scope;
            plugin->processBlock(buffer, midi);
        }
        allocations += dovrik_test::countedAllocations() - before;
    }
    std::printf("%s: %zu allocations in 100 processBlock calls through the framework's %s host\n",
                deliverable().name, allocations, format().name);
    EXPECT_EQ(allocations, 0u);
}

// Loaded and prepared, with no editor open, the plug-in's message thread sleeps until it has
// something to do instead of waking every millisecond; only the host's own polling threads wake.
TEST_P(FrameworkHost, leavesItsMessageThreadAsleepWhileNoEditorIsOpen)
{
    const auto plugin = load();
    ASSERT_TRUE(plugin);
    plugin->prepareToPlay(sampleRate, maxBlock);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LE(busyOtherThreads(), format().hostsPollingThreads);
}

TEST_P(FrameworkHost, opensAndClosesItsEditorInAnXWindow)
{
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no X display to open the editor on";
    const auto plugin = load();
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    editor->addToDesktop(0);
    editor->setVisible(true);
    runMessageLoop(300);
    EXPECT_EQ(editor->getWidth(), 424);
    EXPECT_EQ(editor->getHeight(), 414);
    editor.reset();
    runMessageLoop(50);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, FrameworkHost,
                         ::testing::Combine(::testing::ValuesIn(formats), ::testing::ValuesIn(deliverables)),
                         paramName);
} // namespace
