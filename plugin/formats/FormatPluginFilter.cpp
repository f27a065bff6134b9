// The factory the VST3 and LV2 wrappers call for every plug-in instance the host opens. Both formats
// define a host-facing bypass (VST3's bypass parameter flag, LV2's lv2:enabled port), mapped here to
// the plug-in's own click-free Bypass, so the host's bypass crossfades as the Bypass control does.
// The VST 2.4 build keeps its own factory, whose host bypass is separate.
#include "FormatParameter.h"
#include "FormatSettings.h"
#include "ParameterTable.h"
#include "PluginProcessor.h"

#include <atomic>

namespace
{
#ifdef DOVRIK_FORMAT_LV2
// The LV2 wrapper writes the host's lv2:enabled port into the bypass parameter, and announces it to
// the host, at every run() call. Given this switch as its bypass parameter, it reaches the Bypass
// parameter only when the port changed: Bypass keeps working between the host's switches, and the
// host hears of Bypass only when it changed. Not listed among the host parameters.
class HostBypassSwitch final : public juce::AudioProcessorParameter
{
public:
    explicit HostBypassSwitch(juce::AudioProcessorParameter& bypassToDrive) : bypass(bypassToDrive) {}

    float getValue() const override { return on.load(std::memory_order_relaxed) ? 1.0f : 0.0f; }
    // Audio thread.
    void setValue(float newValue) override
    {
        const bool nowOn = newValue >= 0.5f;
        if (on.exchange(nowOn, std::memory_order_relaxed) != nowOn)
            bypass.setValueNotifyingHost(nowOn ? 1.0f : 0.0f);
    }
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName(int maximumStringLength) const override
    {
        return bypass.getName(maximumStringLength);
    }
    juce::String getLabel() const override { return {}; }
    float getValueForText(const juce::String& text) const override { return bypass.getValueForText(text); }
    bool isBoolean() const override { return true; }
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }

private:
    juce::AudioProcessorParameter& bypass;
    // The port's last value as the wrapper wrote it: the audio thread, relaxed.
    std::atomic<bool> on{false};
};
#endif

class FormatProcessor final : public DovrikCompressorAudioProcessor
{
public:
    explicit FormatProcessor(const dovrik::Identity& identityToUse)
        : DovrikCompressorAudioProcessor(identityToUse)
    {
        // The same six parameters, in the same order, with IDs and native ranges (FormatParameter.h).
        juce::AudioProcessorParameterGroup parameters;
        for (const auto& info : dovrik::parameterTable)
            parameters.addChild(std::make_unique<FormatParameter>(*this, info.index));
        setParameterTree(std::move(parameters));
#ifdef DOVRIK_FORMAT_LV2
        hostBypass = std::make_unique<HostBypassSwitch>(*getParameters()[dovrik::bypassIndex]);
#endif
    }

    juce::AudioProcessorParameter* getBypassParameter() const override
    {
#ifdef DOVRIK_FORMAT_LV2
        return hostBypass.get();
#else
        return getParameters()[dovrik::bypassIndex];
#endif
    }

private:
#ifdef DOVRIK_FORMAT_LV2
    std::unique_ptr<HostBypassSwitch> hostBypass;
#endif
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new FormatProcessor(dovrik::deliverable);
}
