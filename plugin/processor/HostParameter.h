// One host parameter as the framework's wrappers see it: a thin object that delegates every call to
// the processor's index-based operations and the parameter table, and keeps no value of its own. Its
// ID (the parameter table's key), from which the VST3 wrapper makes its parameter IDs, and its native
// range, mapped to and from host values by the table's own pair, serve the VST3 build; the VST 2.4
// wrapper addresses parameters by index alone.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class DovrikCompressorAudioProcessor;

class HostParameter final : public juce::RangedAudioParameter
{
public:
    HostParameter(DovrikCompressorAudioProcessor& processorToUse, int index);

    float getValue() const override;
    void setValue(float newValue) override;
    float getDefaultValue() const override;
    juce::String getName(int maximumStringLength) const override;
    juce::String getLabel() const override { return {}; } // the text carries the unit
    juce::String getText(float normalisedValue, int maximumStringLength) const override;
    float getValueForText(const juce::String& text) const override;
    bool isBoolean() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    bool isSwitch() const;

    DovrikCompressorAudioProcessor& owner;
    const int parameterIndex;
    const juce::NormalisableRange<float> range;
};
