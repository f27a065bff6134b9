#include "HostParameter.h"

#include "PluginProcessor.h"

using dovrik::parameterTable;

HostParameter::HostParameter(DovrikCompressorAudioProcessor& processorToUse, int index)
    : owner(processorToUse), parameterIndex(index)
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
    const auto& info = parameterTable[static_cast<size_t>(parameterIndex)];
    return info.toNormalised(info.defaultNative);
}

juce::String HostParameter::getName(int maximumStringLength) const
{
    return DovrikCompressorAudioProcessor::getParameterNameForIndex(parameterIndex)
        .substring(0, maximumStringLength);
}

juce::String HostParameter::getText(float normalisedValue, int maximumStringLength) const
{
    // The current value reads from the stored native value; any other value through the mapping.
    const auto text =
        normalisedValue == getValue()
            ? owner.getHostText(parameterIndex)
            : juce::String(parameterTable[static_cast<size_t>(parameterIndex)].text(
                  parameterTable[static_cast<size_t>(parameterIndex)].fromNormalised(normalisedValue)));
    return maximumStringLength > 0 ? text.substring(0, maximumStringLength) : text;
}

float HostParameter::getValueForText(const juce::String& text) const
{
    const auto& info = parameterTable[static_cast<size_t>(parameterIndex)];
    if (const auto native = info.parse(text.toStdString()))
        return info.toNormalised(*native);
    return getValue(); // not a value: leave the parameter where it is
}

bool HostParameter::isBoolean() const
{
    return parameterIndex == dovrik::bypassIndex;
}

int HostParameter::getNumSteps() const
{
    return parameterIndex == dovrik::bypassIndex ? 2 : AudioProcessorParameter::getNumSteps();
}

bool HostParameter::isDiscrete() const
{
    return parameterIndex == dovrik::bypassIndex;
}
