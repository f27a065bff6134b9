// A stand-in plug-in library for the host library's own tests, built in several forms: a working
// effect, one with only the old entry name "main", one without an entry function, one whose entry
// returns no effect and one whose effect lacks the magic number. The working form calls the host
// back on request, so the tests can see what the host answers and records.
//
// FAKE_ENTRY: 1 VSTPluginMain, 2 "main" only, 0 none. FAKE_RESULT: 1 a valid effect, 2 null,
// 3 an effect with a wrong magic number.
#include <pluginterfaces/vst2.x/aeffectx.h>

#include <cstring>

#if FAKE_ENTRY != 0
namespace
{
#if FAKE_RESULT != 2
struct FakeEffect
{
    AEffect effect;
    audioMasterCallback host;
    VstIntPtr versionAnsweredDuringEntry;
};

FakeEffect* fakeOf(AEffect* effect)
{
    return static_cast<FakeEffect*>(effect->object);
}

VstIntPtr VSTCALLBACK dispatcher(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt)
{
    FakeEffect* fake = fakeOf(effect);
    switch (opcode)
    {
    case effClose:
        delete fake;
        return 1;
    case effGetEffectName:
        std::strcpy(static_cast<char*>(ptr), "Fake Effect");
        return 1;
    case effGetVendorVersion:
        return fake->versionAnsweredDuringEntry;
    case effVendorSpecific: // a call back to the host: index is its opcode; value, ptr and opt go along
        return fake->host(effect, index, 0, value, ptr, opt);
    default:
        return 0;
    }
}

float VSTCALLBACK getParameter(AEffect*, VstInt32 index)
{
    return static_cast<float>(index) / 10.0f;
}

void VSTCALLBACK setParameter(AEffect* effect, VstInt32 index, float value)
{
    fakeOf(effect)->host(effect, audioMasterAutomate, index, 0, nullptr, value);
}

// Output = 2 × input on one channel.
void VSTCALLBACK processReplacing(AEffect*, float** inputs, float** outputs, VstInt32 frames)
{
    for (VstInt32 i = 0; i < frames; ++i)
        outputs[0][i] = inputs[0][i] * 2.0f;
}

#endif

AEffect* createEffect(audioMasterCallback host)
{
    // The framework asks this before it has an effect to pass: the host must cope with a null one.
    const VstIntPtr version = host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f);

#if FAKE_RESULT == 2
    (void)version;
    return nullptr;
#else
#if FAKE_RESULT == 3
    // A host never closes an effect without the magic number, so this one does not live on the heap.
    static FakeEffect unclosable{};
    auto* fake = &unclosable;
#else
    auto* fake = new FakeEffect{};
#endif
    fake->host = host;
    fake->versionAnsweredDuringEntry = version;
    AEffect& effect = fake->effect;
#if FAKE_RESULT == 3
    effect.magic = CCONST('N', 'o', 'P', 'e');
#else
    effect.magic = kEffectMagic;
#endif
    effect.dispatcher = dispatcher;
    effect.setParameter = setParameter;
    effect.getParameter = getParameter;
    effect.processReplacing = processReplacing;
    effect.numParams = 3;
    effect.numInputs = 1;
    effect.numOutputs = 1;
    effect.flags = effFlagsCanReplacing;
    effect.object = fake;
    effect.uniqueID = CCONST('F', 'a', 'k', 'e');
    return &effect;
#endif
}
} // namespace
#endif

#if FAKE_ENTRY == 1
extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host)
{
    return createEffect(host);
}
#elif FAKE_ENTRY == 2
// The old entry name; C++ reserves main for the program, so the symbol is named by its assembler label.
extern "C" __attribute__((visibility("default"))) AEffect*
fakeMainEntry(audioMasterCallback host) __asm__("main");
extern "C" AEffect* fakeMainEntry(audioMasterCallback host)
{
    return createEffect(host);
}
#else
extern "C" __attribute__((visibility("default"))) int notAnEntryFunction()
{
    return 0;
}
#endif
