// One host parameter as the framework's wrapper sees it: a thin object that delegates every call to
// the processor's index-based operations and the parameter table, and keeps no value of its own.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class DovrikCompressorAudioProcessor;

class HostParameter : public juce::AudioProcessorParameter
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

private:
    DovrikCompressorAudioProcessor& owner;
    const int parameterIndex;
};
