// The factory the wrapper calls for every plug-in instance the host opens.
#include "EntryGuard.h"
#include "PluginProcessor.h"
#include "WrapperSettings.h"

namespace
{
// The processor made last on this thread, until the entry guard takes it.
thread_local DovrikCompressorAudioProcessor* created = nullptr;
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    created = new DovrikCompressorAudioProcessor(dovrik::deliverable);
    return created;
}

dovrik::DirectProcessing dovrik::takeCreatedProcessing()
{
    auto* processor = created;
    created = nullptr;
    if (processor == nullptr)
        return {};
    return {processor, &DovrikCompressorAudioProcessor::processChannelsOf, processor->identity.numChannels};
}
