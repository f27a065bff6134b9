#include "HostParameter.h"

#include "PluginProcessor.h"

#include <algorithm>

using dovrik::parameterTable;

namespace
{
// The six parameters' table entries, and the Sidechain switch's after them.
const dovrik::ParameterInfo& infoAt(int index)
{
    return index == dovrik::sidechainIndex ? dovrik::sidechainSwitch
                                           : parameterTable[static_cast<size_t>(index)];
}

// The native range, mapped to and from the host value by the parameter table's own pair, so a native
// value a host sends becomes the same host value the VST 2.4 build receives for it.
juce::NormalisableRange<float> nativeRange(int index)
{
    const auto& info = infoAt(index);
    const auto from0To1 = info.fromNormalised;
    const auto to0To1 = info.toNormalised;
    return {from0To1(0.0f), from0To1(1.0f), [from0To1](float, float, float x) { return from0To1(x); },
            [to0To1](float, float, float v) { return to0To1(v); }};
}
} // namespace

HostParameter::HostParameter(DovrikCompressorAudioProcessor& processorToUse, int index)
    : juce::RangedAudioParameter(juce::ParameterID{infoAt(index).key, 1}, infoAt(index).name),
      owner(processorToUse), parameterIndex(index), range(nativeRange(index))
{
}

float HostParameter::getValue() const
{
    return owner.getHostValue(parameterIndex);
}

void HostParameter::setValue(float newValue)
{
    owner.setHostValue(parameterIndex, newValue);
}

float HostParameter::getDefaultValue() const
{
    const auto& info = infoAt(parameterIndex);
    return info.toNormalised(info.defaultNative);
}

juce::String HostParameter::getName(int maximumStringLength) const
{
    return juce::String(infoAt(parameterIndex).name).substring(0, maximumStringLength);
}

juce::String HostParameter::getText(float normalisedValue, int maximumStringLength) const
{
    // The current value reads from the stored native value; any other value through the mapping.
    const auto text =
        normalisedValue == getValue()
            ? owner.getHostText(parameterIndex)
            : juce::String(
                  infoAt(parameterIndex).text(infoAt(parameterIndex).fromNormalised(normalisedValue)));
    return maximumStringLength > 0 ? text.substring(0, maximumStringLength) : text;
}

float HostParameter::getValueForText(const juce::String& text) const
{
    // A typed value beyond the range lands on its end, as the framework's ranged parameters do; the
    // host value is held to 0..1 as well, against rounding in the mapping near the ends. A ratio that
    // is not positive is no ratio: refused, as the colon forms are.
    const auto& info = infoAt(parameterIndex);
    const auto native = info.parse(text.toStdString());
    if (!native || (parameterIndex == dovrik::ratioIndex && !(*native > 0.0f)))
        return getValue(); // not a value: leave the parameter where it is
    return std::clamp(info.toNormalised(info.range.clamp(*native)), 0.0f, 1.0f);
}

bool HostParameter::isBoolean() const
{
    return isSwitch();
}

int HostParameter::getNumSteps() const
{
    return isSwitch() ? 2 : AudioProcessorParameter::getNumSteps();
}

bool HostParameter::isDiscrete() const
{
    return isSwitch();
}

bool HostParameter::isSwitch() const
{
    return parameterIndex == dovrik::bypassIndex || parameterIndex == dovrik::sidechainIndex;
}
