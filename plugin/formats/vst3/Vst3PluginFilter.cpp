// The factory the framework's VST3 wrapper calls for every plug-in instance the host opens. VST3's
// host-facing bypass (the bypass parameter flag) is the plug-in's own click-free Bypass, so the host's
// bypass crossfades as the Bypass control does. The VST3 build has the key input (the "Sidechain"
// auxiliary bus and switch), and its programs are the factory presets, which the framework's
// wrapper lists on the edit controller (IUnitInfo) with a Program parameter after the others. The
// VST 2.4 build keeps its own factory, whose host bypass is separate, no key and no programs.
#include "PluginProcessor.h"
#include "Presets.h"
#include "Vst3Settings.h"

#include <atomic>
#include <cstddef>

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

    // Program 0 is the settings as they are, then the factory presets in the table's order. Only
    // choosing another program applies one: a host's or the framework's program change to the
    // current one (the framework passes the current one on while a state is restored) changes
    // nothing, and a state loaded makes program 0 current, so a restored session or a host's own
    // preset keeps its settings.
    int getNumPrograms() override { return dovrik::numFactoryPresets + 1; }
    int getCurrentProgram() override { return currentProgram.load(std::memory_order_relaxed); }
    void setCurrentProgram(int index) override
    {
        if (index < 0 || index >= getNumPrograms() || index == getCurrentProgram())
            return;
        currentProgram.store(index, std::memory_order_relaxed);
        if (index > 0)
            applyPreset(dovrik::factoryPresets[static_cast<std::size_t>(index - 1)].controls);
    }
    const juce::String getProgramName(int index) override
    {
        if (index == 0)
            return currentSettingsName;
        if (index > 0 && index <= dovrik::numFactoryPresets)
            return dovrik::factoryPresets[static_cast<std::size_t>(index - 1)].name;
        return {};
    }

    void setStateInformation(const void* data, int sizeInBytes) override
    {
        if (loadState(data, sizeInBytes))
            currentProgram.store(0, std::memory_order_relaxed);
    }

    static constexpr const char* currentSettingsName = "Current Settings";

private:
    // Any thread, relaxed; set by the host's thread.
    std::atomic<int> currentProgram{0};
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new FormatProcessor(dovrik::deliverable);
}
