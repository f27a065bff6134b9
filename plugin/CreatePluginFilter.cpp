// The factory the wrapper calls for every plug-in instance the host opens.
#include "PluginProcessor.h"
#include "WrapperSettings.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DovrikCompressorAudioProcessor(dovrik::deliverable);
}
