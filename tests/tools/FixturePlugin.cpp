// Small libraries for the renderer's tests, one per FIXTURE_KIND: 1 a plug-in of another maker (two
// channels, one "Gain" parameter, no text-to-value answer), 2 a library whose VSTPluginMain crashes,
// 3 a library without VSTPluginMain or main, 4 the gain plug-in of kind 1 crashing in its third block.
#include <pluginterfaces/vst2.x/aeffectx.h>

#include <cstdio>
#include <cstring>

#if FIXTURE_KIND == 1 || FIXTURE_KIND == 4
namespace
{
// Output is input times 2 * value, so host value 0.25 halves the signal exactly.
struct GainEffect
{
    AEffect effect{};
    float value = 0.5f;
    int blocks = 0;
};

// The empty asm hides the pointer's value from the optimiser, which would drop a store it can prove
// goes through null.
void crash()
{
    int* nowhere = nullptr;
    asm volatile("" : "+r"(nowhere));
    *nowhere = 1;
}

GainEffect* gainOf(AEffect* effect)
{
    return static_cast<GainEffect*>(effect->object);
}

VstIntPtr VSTCALLBACK dispatcher(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    switch (opcode)
    {
    case effClose:
        delete gainOf(effect);
        return 1;
    case effGetParamName:
        std::strcpy(static_cast<char*>(ptr), "Gain");
        return 1;
    case effGetParamLabel:
        std::strcpy(static_cast<char*>(ptr), "x");
        return 1;
    case effGetParamDisplay:
        std::snprintf(static_cast<char*>(ptr), 16, "%.2f", 2.0 * static_cast<double>(gainOf(effect)->value));
        return 1;
    case effGetEffectName:
        std::strcpy(static_cast<char*>(ptr), "Fixture Gain");
        return 1;
    default:
        return 0;
    }
}

void VSTCALLBACK setParameter(AEffect* effect, VstInt32, float value)
{
    gainOf(effect)->value = value;
}
float VSTCALLBACK getParameter(AEffect* effect, VstInt32)
{
    return gainOf(effect)->value;
}

void VSTCALLBACK processReplacing(AEffect* effect, float** inputs, float** outputs, VstInt32 frames)
{
    if (FIXTURE_KIND == 4 && ++gainOf(effect)->blocks == 3)
        crash();
    const float gain = 2.0f * gainOf(effect)->value;
    for (int c = 0; c < 2; ++c)
        for (VstInt32 i = 0; i < frames; ++i)
            outputs[c][i] = inputs[c][i] * gain;
}
} // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback)
{
    auto* gain = new GainEffect();
    AEffect& e = gain->effect;
    e.magic = kEffectMagic;
    e.dispatcher = dispatcher;
    e.setParameter = setParameter;
    e.getParameter = getParameter;
    e.processReplacing = processReplacing;
    e.numParams = 1;
    e.numInputs = 2;
    e.numOutputs = 2;
    e.flags = effFlagsCanReplacing;
    e.uniqueID = CCONST('F', 'x', 'G', 'n');
    e.object = gain;
    return &e;
}
#elif FIXTURE_KIND == 2
extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback)
{
    int* nowhere = nullptr;
    asm volatile("" : "+r"(nowhere)); // as in crash() above
    *nowhere = 1;
    return nullptr;
}
#elif FIXTURE_KIND == 3
extern "C" __attribute__((visibility("default"))) int notAPlugin()
{
    return 0;
}
#else
#error "FIXTURE_KIND must be 1 to 4"
#endif
