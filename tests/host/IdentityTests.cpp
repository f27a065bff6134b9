// What a host learns about each built plug-in through the raw interface: names, vendor, version,
// unique ID, category, channels, flags, capability answers and accepted speaker configurations,
// and, as a record of the framework's wrapper, what it reports beyond that.
#include "DeliverableFixture.h"

#include <array>
#include <cstring>
#include <string>

using dovrik_host_test::Deliverable;
using dovrik_host_test::DeliverableTest;

namespace
{
// The plug-ins have an editor, so the wrapper keeps effFlagsHasEditor set at effOpen.
constexpr bool expectEditor = true;

std::string fourCharText(VstInt32 id)
{
    const auto bits = static_cast<std::uint32_t>(id);
    return {static_cast<char>(bits >> 24), static_cast<char>((bits >> 16) & 0xff),
            static_cast<char>((bits >> 8) & 0xff), static_cast<char>(bits & 0xff)};
}

VstSpeakerArrangement speakerArrangement(int numChannels)
{
    VstSpeakerArrangement arrangement{};
    arrangement.type = numChannels == 1 ? kSpeakerArrMono : kSpeakerArrStereo;
    arrangement.numChannels = numChannels;
    for (int i = 0; i < numChannels; ++i)
        arrangement.speakers[i].type = numChannels == 1 ? kSpeakerM : (i == 0 ? kSpeakerL : kSpeakerR);
    return arrangement;
}

VstIntPtr canDo(dovrik::vst2host::LoadedPlugin& plugin, const char* query)
{
    return plugin.dispatch(effCanDo, 0, 0, const_cast<char*>(query));
}
} // namespace

class Identity : public DeliverableTest
{
};

TEST_P(Identity, reportsItsNamesVendorVersionUniqueIdAndCategory)
{
    const auto& identity = *GetParam().identity;
    EXPECT_EQ(plugin->getString(effGetEffectName), identity.name);
    EXPECT_EQ(plugin->getString(effGetProductString), identity.name);
    EXPECT_EQ(plugin->getString(effGetVendorString), "Dovrik Audio");
    EXPECT_EQ(plugin->dispatch(effGetVendorVersion), 101);
    EXPECT_EQ(plugin->effect().version, 101);
    EXPECT_EQ(plugin->effect().magic, kEffectMagic);
    EXPECT_EQ(fourCharText(plugin->effect().uniqueID), GetParam().uniqueIdText);
    EXPECT_EQ(plugin->dispatch(effGetPlugCategory), kPlugCategEffect);
}

TEST_P(Identity, describesAnEffectWithItsChannelsSixParametersAndNoLatencyOrTail)
{
    const AEffect& effect = plugin->effect();
    EXPECT_EQ(effect.numInputs, channels());
    EXPECT_EQ(effect.numOutputs, channels());
    EXPECT_EQ(effect.numParams, 6);
    EXPECT_EQ(effect.initialDelay, 0);
    EXPECT_EQ(plugin->dispatch(effGetTailSize), 0);
    EXPECT_NE(effect.processReplacing, nullptr);
}

TEST_P(Identity, setsExactlyTheDocumentedEffectFlagsOnceOpened)
{
    VstInt32 expected = effFlagsCanReplacing | effFlagsProgramChunks | effFlagsNoSoundInStop;
    if (expectEditor)
        expected |= effFlagsHasEditor;
    EXPECT_EQ(plugin->effect().flags, expected);
    EXPECT_EQ(plugin->effect().flags & (effFlagsIsSynth | effFlagsCanDoubleReplacing), 0);
}

TEST_P(Identity, answersCapabilityQueriesAsDocumented)
{
    struct Case
    {
        const char* query;
        VstIntPtr answer;
    };
    const Case cases[] = {
        {"receiveVstEvents", -1},
        {"receiveVstMidiEvent", -1},
        {"receiveVstMidiEvents", -1},
        {"sendVstEvents", -1},
        {"sendVstMidiEvent", -1},
        {"sendVstMidiEvents", -1},
        {"receiveVstTimeInfo", 1},
        {"conformsToWindowRules", 1},
        {"bypass", 1},
        {"openCloseAnyThread", -1},
        {"somethingElse", 0},
        {"", 0},
        // Answered by the framework's wrapper on its own, recorded here as seen.
        {"supportsViewDpiScaling", 1},
        {"hasCockosExtensions", static_cast<VstInt32>(0xbeef0000)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canDo(*plugin, c.query), c.answer) << '"' << c.query << '"';
}

TEST_P(Identity, acceptsOnlyItsOwnSpeakerConfiguration)
{
    struct Case
    {
        int inputs;
        int outputs;
        bool stereoAccepts;
        bool monoAccepts;
    };
    // The accepted ones come last; each is the layout the plug-in already has.
    const Case cases[] = {
        {1, 2, false, false}, {2, 1, false, false}, {1, 1, false, true}, {2, 2, true, false}};
    for (const auto& c : cases)
    {
        auto in = speakerArrangement(c.inputs);
        auto out = speakerArrangement(c.outputs);
        const bool accepts = channels() == 2 ? c.stereoAccepts : c.monoAccepts;
        EXPECT_EQ(plugin->dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out),
                  accepts ? 1 : 0)
            << c.inputs << " in, " << c.outputs << " out";
    }
    EXPECT_EQ(plugin->effect().numInputs, channels());
    EXPECT_EQ(plugin->effect().numOutputs, channels());
}

// Not part of the plug-in's own identity: what JUCE's VST 2.4 wrapper adds or changes, as observed.
TEST_P(Identity, showsTheFrameworkWrappersOwnAnswersForProgramsPinsAndVersion)
{
    // The wrapper reports at least one program although the processor has none, and answers no name.
    EXPECT_EQ(plugin->effect().numPrograms, 1);
    EXPECT_EQ(plugin->dispatch(effGetProgram), 0);
    EXPECT_EQ(plugin->getString(effGetProgramName), "");
    std::array<char, 256> programName{};
    EXPECT_EQ(plugin->dispatch(effGetProgramNameIndexed, 0, 0, programName.data()), 0);
    EXPECT_EQ(plugin->dispatch(effGetVstVersion), 2400);

    // Pin labels come from the bus names and channel abbreviations, not from the processor's
    // channel names "1" and "2". The wrapper writes the short label with its terminator, 9 bytes
    // for "Output L", one byte into the reserved area behind the 8-byte field.
    const bool stereo = channels() == 2;
    struct Pin
    {
        VstInt32 opcode;
        int index;
        const char* label;
        bool isStereo;
    };
    const Pin pins[] = {
        {effGetInputProperties, 0, stereo ? "Input L" : "Input", stereo},
        {effGetOutputProperties, 0, stereo ? "Output L" : "Output", stereo},
        {effGetInputProperties, 1, stereo ? "Input R" : nullptr, false},
        {effGetOutputProperties, 1, stereo ? "Output R" : nullptr, false},
    };
    for (const auto& pin : pins)
    {
        VstPinProperties properties{};
        std::memset(&properties, 'x', sizeof properties);
        const auto answer = plugin->dispatch(pin.opcode, pin.index, 0, &properties);
        SCOPED_TRACE(std::to_string(pin.opcode) + " pin " + std::to_string(pin.index));
        if (pin.label == nullptr)
        {
            EXPECT_EQ(answer, 0);
            continue;
        }
        EXPECT_EQ(answer, 1);
        EXPECT_STREQ(properties.label, pin.label);
        EXPECT_EQ(
            std::string(properties.shortLabel, strnlen(properties.shortLabel, sizeof properties.shortLabel)),
            pin.label);
        EXPECT_EQ(properties.arrangementType, stereo ? kSpeakerArrStereo : kSpeakerArrMono);
        EXPECT_EQ(properties.flags, kVstPinIsActive | kVstPinUseSpeaker |
                                        (pin.isStereo ? static_cast<int>(kVstPinIsStereo) : 0));
        if (std::strlen(pin.label) == sizeof properties.shortLabel)
        {
            EXPECT_EQ(properties.future[0], '\0');
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, Identity, ::testing::ValuesIn(dovrik_host_test::deliverables),
                         dovrik_host_test::deliverableName);
