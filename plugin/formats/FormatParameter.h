// One host parameter as the framework's VST3 wrapper sees it: the VST 2.4 build's HostParameter,
// given a stable ID (the parameter table's key) and its native range. The wrapper makes its VST3
// parameter IDs from the ID. Every value still goes through the processor's index-based operations.
#pragma once

#include "HostParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

class FormatParameter final : public juce::RangedAudioParameter
{
public:
    FormatParameter(DovrikCompressorAudioProcessor& owner, int index);

    float getValue() const override { return inner.getValue(); }
    void setValue(float newValue) override { inner.setValue(newValue); }
    float getDefaultValue() const override { return inner.getDefaultValue(); }
    juce::String getName(int maximumStringLength) const override
    {
        return inner.getName(maximumStringLength);
    }
    juce::String getLabel() const override { return inner.getLabel(); }
    juce::String getText(float normalisedValue, int maximumStringLength) const override
    {
        return inner.getText(normalisedValue, maximumStringLength);
    }
    float getValueForText(const juce::String& text) const override { return inner.getValueForText(text); }
    bool isBoolean() const override { return inner.isBoolean(); }
    int getNumSteps() const override { return inner.getNumSteps(); }
    bool isDiscrete() const override { return inner.isDiscrete(); }
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    HostParameter inner;
    const juce::NormalisableRange<float> range;
};
