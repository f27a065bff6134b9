#include "FormatParameter.h"

#include "ParameterTable.h"

namespace
{
const dovrik::ParameterInfo& infoAt(int index)
{
    return dovrik::parameterTable[static_cast<size_t>(index)];
}

// The native range, mapped to and from the host value by the parameter table's own pair, so a
// native value a host sends becomes the same host value the VST 2.4 build receives for it.
juce::NormalisableRange<float> nativeRange(int index)
{
    const auto& info = infoAt(index);
    const auto from0To1 = info.fromNormalised;
    const auto to0To1 = info.toNormalised;
    return {from0To1(0.0f), from0To1(1.0f), [from0To1](float, float, float x) { return from0To1(x); },
            [to0To1](float, float, float v) { return to0To1(v); }};
}
} // namespace

FormatParameter::FormatParameter(DovrikCompressorAudioProcessor& owner, int index)
    : juce::RangedAudioParameter(juce::ParameterID{infoAt(index).key, 1}, infoAt(index).name),
      inner(owner, index), range(nativeRange(index))
{
}
