// The audio processor of one plug-in instance: the framework's view of the plug-in's core, for the
// framework's VST 2.4 and VST3 wrappers and for the editor. It owns the core and adds what the
// framework needs: the buses, the six host parameter objects, and the editor's change flag.
#pragma once

#include "EditorLink.h"
#include "Identity.h"
#include "ParameterTable.h"
#include "PluginCore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class DovrikCompressorAudioProcessor : public juce::AudioProcessor, public dovrik::EditorLink
{
public:
    // With a key, the processor has the key input of the VST3 build: an auxiliary input bus named
    // "Sidechain", inactive until the host turns it on, and a seventh host parameter, the Sidechain
    // switch. The VST 2.4 build has neither.
    explicit DovrikCompressorAudioProcessor(const dovrik::Identity& identity, bool withKey = false);
    ~DovrikCompressorAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    // processBlock on identity.numChannels runs of n samples, from inputs into outputs (each output
    // its own input or overlapping none); for the VST 2.4 entry guard's direct path too, which skips
    // the framework's callback lock: the processor must never suspend itself (suspendProcessing).
    // Audio thread.
    void processChannels(const float* const* inputs, float* const* outputs, int n);
    // The same with the key input's keyChannels runs (key null, or keyChannels 0: no key arrives).
    // Audio thread.
    void processChannels(const float* const* inputs, float* const* outputs, int n, const float* const* key,
                         int keyChannels);
    static void processChannelsOf(void* processor, const float* const* inputs, float* const* outputs, int n);
    void reset() override;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    bool silenceInProducesSilenceOut() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    // setStateInformation's answer: false when the chunk was refused and nothing changed.
    bool loadState(const void* data, int sizeInBytes);

    // Index-based parameter operations; the host parameter objects delegate to these.
    // Any thread.
    float getHostValue(int index) const;
    void setHostValue(int index, float hostValue);
    juce::String getHostText(int index) const;
    static juce::String getParameterNameForIndex(int index);
    // A preset: the five compressor controls at once through the core, Bypass keeping its value;
    // the editor is flagged and each control that moved is announced to the host, all inside one
    // set of gestures. Message thread.
    void applyPreset(const std::array<float, dovrik::numControls>& native);

    // dovrik::EditorLink, the editor's only view of the processor. Message thread: store a native
    // value and announce its host value to the host; gestures; the bypass click.
    void setNativeValue(int index, float nativeValue) override;
    void beginGesture(int index) override;
    void endGesture(int index) override;
    float getControl(int index) const override { return compressor->getControl(index); }
    float getMeter(int index) const override { return core.meter(index); }
    bool isBypassed() const override { return core.isBypassed(); }
    void setBypassNotifyingHost(bool on) override;
    bool hasSidechain() const override { return withKey; }
    bool isSidechainOn() const override { return core.isSidechainOn(); }
    void setSidechainNotifyingHost(bool on) override;
    bool keyArriving() const override { return core.keyArriving(); }

    // The open editor's change flag, raised after every host change. Attach and detach run on the
    // message thread; detach returns only once no other thread can still reach the flag.
    void attachChangeFlag(std::atomic<std::int32_t>* flag) override;
    void detachChangeFlag() override;

    const dovrik::Identity& identity;
    const bool withKey;

    dovrik::PluginCore core;
    // The core's compressor and Bypass switch, by the names the tests and the editor know.
    std::unique_ptr<dovrik_compressor::Compressor_wrapper>& compressor;
    std::atomic<bool>& bypass;

    dovrik::BlockProcessor::State crossfadeState() const { return core.crossfadeState(); }

private:
    static BusesProperties busesFor(int numChannels, bool withKey);
    void notifyEditor();
    juce::AudioProcessorParameter* parameterAt(int index) const;

    // The change flag of the open editor's curve view, or null. notifyEditor counts itself in
    // notifiersInside while it may touch the flag, so detaching can wait for it to leave; the
    // audio thread never waits.
    std::atomic<std::atomic<std::int32_t>*> changeFlag{nullptr};
    std::atomic<int> notifiersInside{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DovrikCompressorAudioProcessor)
};
