// The factory the framework's VST3 wrapper calls for every plug-in instance the host opens. VST3's
// host-facing bypass (the bypass parameter flag) is the plug-in's own click-free Bypass, so the host's
// bypass crossfades as the Bypass control does; and the VST3 build has the key input: the
// "Sidechain" auxiliary bus and switch. The VST 2.4 build keeps its own factory, whose host bypass is
// separate, and has no key.
#include "PluginProcessor.h"
#include "Vst3Settings.h"

namespace
{
class FormatProcessor final : public DovrikCompressorAudioProcessor
{
public:
    explicit FormatProcessor(const dovrik::Identity& identityToUse)
        : DovrikCompressorAudioProcessor(identityToUse, true)
    {
    }

    juce::AudioProcessorParameter* getBypassParameter() const override
    {
        return getParameters()[dovrik::bypassIndex];
    }
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new FormatProcessor(dovrik::deliverable);
}
