// Our VST 2.4 interface header against Debian's independent one (fst): every opcode, flag, constant,
// struct size and field offset that fst knows must have the same value in ours. fst leaves some
// values unknown (effSetBypass, effGetTailSize, most speaker types, ...); those are not compared.
// Where fst's value is a guess that differs from ours, the difference is pinned and explained.

// Ours, through the include path the plug-ins use. It must win over the system's pluginterfaces/vst2.x,
// which installing fst turns into a link to fst's headers.
namespace ours
{
#include <pluginterfaces/vst2.x/aeffectx.h>
}
#ifndef DOVRIK_VST2_AEFFECTX_H
#error "pluginterfaces/vst2.x/aeffectx.h resolved to a header other than this project's"
#endif

// Both headers define kEffectMagic and kVstVersion as macros: read ours, then make way for fst's.
namespace ours
{
constexpr long long effectMagic = kEffectMagic;
constexpr long long vstVersion = kVstVersion;
} // namespace ours
#undef kEffectMagic
#undef kVstVersion
#undef CCONST
#undef VSTCALLBACK

#include <fst.h>

#include <gtest/gtest.h>

#include <cstddef>

namespace
{
struct Value
{
    const char* name;
    long long ours;
    long long fst;
};

void expectEqual(std::initializer_list<Value> values)
{
    for (const auto& v : values)
        EXPECT_EQ(v.ours, v.fst) << v.name;
}

// The same name in both headers.
#define SAME(name)                                                                                           \
    Value                                                                                                    \
    {                                                                                                        \
#name, static_cast < long long>(ours::name), static_cast < long long>(name)                          \
    }
// Ours under one name, fst's under another.
#define PAIR(ourName, fstName)                                                                               \
    Value                                                                                                    \
    {                                                                                                        \
#ourName, static_cast < long long>(ours::ourName), static_cast < long long>(fstName)                 \
    }
// A field offset, the struct named differently in each.
#define OFFSET(ourType, fstType, ourField, fstField)                                                         \
    Value                                                                                                    \
    {                                                                                                        \
#ourType "::" #ourField, static_cast < long long>(offsetof(ours::ourType, ourField)),                \
            static_cast < long long>(offsetof(fstType, fstField))                                            \
    }
#define SIZE(ourType, fstType)                                                                               \
    Value                                                                                                    \
    {                                                                                                        \
        "sizeof " #ourType, static_cast<long long>(sizeof(ours::ourType)),                                   \
            static_cast<long long>(sizeof(fstType))                                                          \
    }
} // namespace

TEST(Vst2Header, hasTheEffectOpcodesFstKnows)
{
    expectEqual({SAME(effOpen),
                 SAME(effClose),
                 SAME(effSetProgram),
                 SAME(effGetProgram),
                 SAME(effSetProgramName),
                 SAME(effGetProgramName),
                 SAME(effGetParamLabel),
                 SAME(effGetParamDisplay),
                 SAME(effGetParamName),
                 SAME(effSetSampleRate),
                 SAME(effSetBlockSize),
                 SAME(effMainsChanged),
                 SAME(effEditGetRect),
                 SAME(effEditOpen),
                 SAME(effEditClose),
                 SAME(effEditIdle),
                 SAME(effIdentify),
                 SAME(effGetChunk),
                 SAME(effSetChunk),
                 SAME(effProcessEvents),
                 SAME(effCanBeAutomated),
                 SAME(effString2Parameter),
                 SAME(effGetProgramNameIndexed),
                 SAME(effGetInputProperties),
                 SAME(effGetOutputProperties),
                 SAME(effGetPlugCategory),
                 SAME(effSetSpeakerArrangement),
                 SAME(effGetEffectName),
                 SAME(effGetVendorString),
                 SAME(effGetProductString),
                 SAME(effGetVendorVersion),
                 SAME(effVendorSpecific),
                 SAME(effCanDo),
                 SAME(effGetVstVersion),
                 SAME(effGetCurrentMidiProgram),
                 SAME(effGetSpeakerArrangement),
                 SAME(effShellGetNextPlugin),
                 SAME(effStartProcess),
                 SAME(effStopProcess),
                 SAME(effSetTotalSampleToProcess),
                 SAME(effSetProcessPrecision)});
    // fst knows opcode 66 by what it does, not by its name.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    expectEqual({PAIR(effGetMidiKeyName, fst_effGetMidiNoteName)});
#pragma GCC diagnostic pop
}

TEST(Vst2Header, hasTheHostOpcodesFstKnows)
{
    expectEqual({SAME(audioMasterAutomate), SAME(audioMasterVersion), SAME(audioMasterCurrentId),
                 SAME(audioMasterWantMidi), SAME(audioMasterGetTime), SAME(audioMasterProcessEvents),
                 SAME(audioMasterTempoAt), SAME(audioMasterSizeWindow), SAME(audioMasterGetSampleRate),
                 SAME(audioMasterGetBlockSize), SAME(audioMasterGetCurrentProcessLevel),
                 SAME(audioMasterGetVendorString), SAME(audioMasterGetProductString),
                 SAME(audioMasterGetVendorVersion), SAME(audioMasterCanDo), SAME(audioMasterBeginEdit),
                 SAME(audioMasterEndEdit)});
}

TEST(Vst2Header, hasTheFlagsCategoriesSpeakersAndConstantsFstKnows)
{
    expectEqual({SAME(effFlagsHasEditor), SAME(effFlagsCanReplacing), SAME(effFlagsProgramChunks),
                 SAME(effFlagsIsSynth), SAME(effFlagsNoSoundInStop), SAME(effFlagsCanDoubleReplacing)});
    expectEqual({SAME(kPlugCategUnknown), SAME(kPlugCategEffect), SAME(kPlugCategSynth),
                 SAME(kPlugCategAnalysis), SAME(kPlugCategMastering), SAME(kPlugCategSpacializer),
                 SAME(kPlugCategRoomFx), SAME(kPlugSurroundFx), SAME(kPlugCategRestoration),
                 SAME(kPlugCategOfflineProcess), SAME(kPlugCategShell), SAME(kPlugCategGenerator),
                 SAME(kPlugCategMaxCount)});
    expectEqual({SAME(kSpeakerArrEmpty), SAME(kSpeakerArrMono), SAME(kSpeakerArrStereo), SAME(kSpeakerArr102),
                 SAME(kSpeakerArrUserDefined), SAME(kSpeakerM), SAME(kSpeakerL), SAME(kSpeakerR)});
    expectEqual({SAME(kVstTransportChanged), SAME(kVstTransportPlaying), SAME(kVstTransportCycleActive),
                 SAME(kVstTransportRecording), SAME(kVstNanosValid), SAME(kVstPpqPosValid),
                 SAME(kVstTempoValid), SAME(kVstBarsValid), SAME(kVstCyclePosValid), SAME(kVstTimeSigValid),
                 SAME(kVstSmpteValid), SAME(kVstClockValid)});
    expectEqual({Value{"kEffectMagic", ours::effectMagic, kEffectMagic},
                 Value{"kVstVersion", ours::vstVersion, kVstVersion}, SAME(kVstMaxLabelLen),
                 SAME(kVstMaxShortLabelLen), SAME(kVstMaxParamStrLen), SAME(kVstProcessPrecision32),
                 SAME(kVstProcessPrecision64), SAME(kVstMidiType), SAME(kVstSysExType),
                 SAME(kVstProcessLevelUnknown), SAME(kVstProcessLevelRealtime),
                 SAME(kVstProcessLevelOffline)});
}

TEST(Vst2Header, differsFromFstOnlyWhereFstGuessesAndTheFrameworkAgreesWithUs)
{
    // fst marks both string limits as experimental, taken from where hosts' buffers overflow; the
    // framework's wrapper copies at most 64 bytes and a terminator, as ours says.
    EXPECT_EQ(ours::kVstMaxVendorStrLen, 64);
    EXPECT_EQ(ours::kVstMaxProductStrLen, 64);
    EXPECT_EQ(kVstMaxVendorStrLen, 128);
    EXPECT_EQ(kVstMaxProductStrLen, 128);
    // fst counts the terminator in; ours and the framework (24 characters and a terminator) do not.
    EXPECT_EQ(ours::kVstMaxProgNameLen, 24);
    EXPECT_EQ(kVstMaxProgNameLen, 25);
}

TEST(Vst2Header, laysOutTheEffectDescriptorAsFstDoes)
{
    expectEqual({OFFSET(AEffect, AEffect, magic, magic),
                 OFFSET(AEffect, AEffect, dispatcher, dispatcher),
                 OFFSET(AEffect, AEffect, process, process),
                 OFFSET(AEffect, AEffect, setParameter, setParameter),
                 OFFSET(AEffect, AEffect, getParameter, getParameter),
                 OFFSET(AEffect, AEffect, numPrograms, numPrograms),
                 OFFSET(AEffect, AEffect, numParams, numParams),
                 OFFSET(AEffect, AEffect, numInputs, numInputs),
                 OFFSET(AEffect, AEffect, numOutputs, numOutputs),
                 OFFSET(AEffect, AEffect, flags, flags),
                 OFFSET(AEffect, AEffect, resvd1, resvd1),
                 OFFSET(AEffect, AEffect, resvd2, resvd2),
                 OFFSET(AEffect, AEffect, initialDelay, initialDelay),
                 OFFSET(AEffect, AEffect, ioRatio, float1),
                 OFFSET(AEffect, AEffect, object, object),
                 OFFSET(AEffect, AEffect, user, user),
                 OFFSET(AEffect, AEffect, uniqueID, uniqueID),
                 OFFSET(AEffect, AEffect, version, version),
                 OFFSET(AEffect, AEffect, processReplacing, processReplacing),
                 OFFSET(AEffect, AEffect, processDoubleReplacing, processDoubleReplacing)});
    // fst stops after processDoubleReplacing; ours keeps the interface's 56 reserved bytes behind it.
    EXPECT_EQ(sizeof(ours::AEffect), sizeof(AEffect) + 56);
    expectEqual({SIZE(ERect, ERect), OFFSET(ERect, ERect, top, top), OFFSET(ERect, ERect, left, left),
                 OFFSET(ERect, ERect, bottom, bottom), OFFSET(ERect, ERect, right, right)});
    expectEqual({SIZE(VstInt32, VstInt32), SIZE(VstIntPtr, VstIntPtr)});
}

TEST(Vst2Header, laysOutEventsTimeInfoPinsAndSpeakersAsFstDoes)
{
    expectEqual({OFFSET(VstEvent, VstEvent, type, type), OFFSET(VstEvent, VstEvent, byteSize, byteSize),
                 OFFSET(VstEvent, VstEvent, deltaFrames, deltaFrames),
                 OFFSET(VstEvent, VstEvent, flags, flags)});
    expectEqual({OFFSET(VstEvents, VstEvents, numEvents, numEvents),
                 OFFSET(VstEvents, VstEvents, reserved, _pad), OFFSET(VstEvents, VstEvents, events, events)});
    // fst does not know the order of the fields between flags and midiData, only where midiData is.
    expectEqual({SIZE(VstMidiEvent, VstMidiEvent),
                 OFFSET(VstMidiEvent, VstMidiEvent, deltaFrames, deltaFrames),
                 OFFSET(VstMidiEvent, VstMidiEvent, flags, flags),
                 OFFSET(VstMidiEvent, VstMidiEvent, midiData, midiData)});
    expectEqual({SIZE(VstMidiSysexEvent, VstMidiSysexEvent),
                 OFFSET(VstMidiSysexEvent, VstMidiSysexEvent, dumpBytes, dumpBytes),
                 OFFSET(VstMidiSysexEvent, VstMidiSysexEvent, resvd1, resvd1),
                 OFFSET(VstMidiSysexEvent, VstMidiSysexEvent, sysexDump, sysexDump),
                 OFFSET(VstMidiSysexEvent, VstMidiSysexEvent, resvd2, resvd2)});
    // fst guesses the SMPTE fields and pads the record to 96 bytes; the rest is known.
    expectEqual({OFFSET(VstTimeInfo, VstTimeInfo, samplePos, samplePos),
                 OFFSET(VstTimeInfo, VstTimeInfo, sampleRate, sampleRate),
                 OFFSET(VstTimeInfo, VstTimeInfo, nanoSeconds, nanoSeconds),
                 OFFSET(VstTimeInfo, VstTimeInfo, ppqPos, ppqPos),
                 OFFSET(VstTimeInfo, VstTimeInfo, tempo, tempo),
                 OFFSET(VstTimeInfo, VstTimeInfo, barStartPos, barStartPos),
                 OFFSET(VstTimeInfo, VstTimeInfo, cycleStartPos, cycleStartPos),
                 OFFSET(VstTimeInfo, VstTimeInfo, cycleEndPos, cycleEndPos),
                 OFFSET(VstTimeInfo, VstTimeInfo, timeSigNumerator, timeSigNumerator),
                 OFFSET(VstTimeInfo, VstTimeInfo, timeSigDenominator, timeSigDenominator),
                 OFFSET(VstTimeInfo, VstTimeInfo, samplesToNextClock, samplesToNextClock),
                 OFFSET(VstTimeInfo, VstTimeInfo, flags, flags)});
    // fst stops after shortLabel; ours keeps the interface's 48 reserved bytes.
    expectEqual({OFFSET(VstPinProperties, VstPinProperties, label, label),
                 OFFSET(VstPinProperties, VstPinProperties, flags, flags),
                 OFFSET(VstPinProperties, VstPinProperties, arrangementType, arrangementType),
                 OFFSET(VstPinProperties, VstPinProperties, shortLabel, shortLabel)});
    expectEqual({SIZE(VstSpeakerProperties, VstSpeakerProperties),
                 OFFSET(VstSpeakerProperties, VstSpeakerProperties, azimuth, azimuth),
                 OFFSET(VstSpeakerProperties, VstSpeakerProperties, elevation, elevation),
                 OFFSET(VstSpeakerProperties, VstSpeakerProperties, radius, radius),
                 OFFSET(VstSpeakerProperties, VstSpeakerProperties, reserved, reserved),
                 OFFSET(VstSpeakerProperties, VstSpeakerProperties, name, name),
                 OFFSET(VstSpeakerProperties, VstSpeakerProperties, type, type)});
    expectEqual({OFFSET(VstSpeakerArrangement, VstSpeakerArrangement, type, type),
                 OFFSET(VstSpeakerArrangement, VstSpeakerArrangement, numChannels, numChannels),
                 OFFSET(VstSpeakerArrangement, VstSpeakerArrangement, speakers, speakers)});
}
