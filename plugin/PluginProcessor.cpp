#include "PluginProcessor.h"

#include "HostParameter.h"
#include "NoDenormals.h"
#include "PluginEditor.h"
#include "SavedState.h"

#include <cmath>
#include <limits>
#include <thread>

using dovrik::parameterTable;

namespace
{
#if defined(DOVRIK_HAS_NO_DENORMALS)
using dovrik::NoDenormals;
#else
using NoDenormals = juce::ScopedNoDenormals;
#endif

juce::AudioChannelSet channelSetFor(int numChannels)
{
    return numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}
} // namespace

DovrikCompressorAudioProcessor::DovrikCompressorAudioProcessor(const dovrik::Identity& identityToUse)
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", channelSetFor(identityToUse.numChannels), true)
                               .withOutput("Output", channelSetFor(identityToUse.numChannels), true)),
      identity(identityToUse), compressor(std::make_unique<dovrik_compressor::Compressor_wrapper>(
                                   48000.0f, identityToUse.numChannels)),
      blockProcessor(std::make_unique<dovrik::BlockProcessor>(*compressor, identityToUse.numChannels))
{
    for (const auto& info : parameterTable)
        addParameter(new HostParameter(*this, info.index));
}

DovrikCompressorAudioProcessor::~DovrikCompressorAudioProcessor()
{
    blockProcessor.reset();
    compressor.reset();
}

const juce::String DovrikCompressorAudioProcessor::getName() const
{
    return identity.name;
}

void DovrikCompressorAudioProcessor::prepareToPlay(double sampleRate, int)
{
    const float rate = static_cast<float>(sampleRate);
    const float current = static_cast<float>(compressor->sampleRate);
    if (std::fabs(rate - current) >= 1.0f)
        compressor->sampleRate = dovrik_compressor::truncateRate(rate);
    compressor->reinit();
}

void DovrikCompressorAudioProcessor::releaseResources() {}

void DovrikCompressorAudioProcessor::reset()
{
    compressor->reinit();
}

void DovrikCompressorAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (buffer.getNumChannels() < identity.numChannels)
        return;
    float* const* channels = buffer.getArrayOfWritePointers();
    processChannels(channels, channels, buffer.getNumSamples());
}

void DovrikCompressorAudioProcessor::processChannels(const float* const* inputs, float* const* outputs, int n)
{
    // Smoothers settling on denormals during silence would cost many times the normal CPU.
    const NoDenormals noDenormals;
    blockProcessor->processBlock(inputs, outputs, n, bypass);
}

void DovrikCompressorAudioProcessor::processChannelsOf(void* processor, const float* const* inputs,
                                                       float* const* outputs, int n)
{
    static_cast<DovrikCompressorAudioProcessor*>(processor)->processChannels(inputs, outputs, n);
}

bool DovrikCompressorAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return layouts.getMainInputChannels() == identity.numChannels &&
           layouts.getMainOutputChannels() == identity.numChannels;
}

juce::AudioProcessorEditor* DovrikCompressorAudioProcessor::createEditor()
{
    return new DovrikCompressorAudioProcessorEditor(*this, *this);
}

bool DovrikCompressorAudioProcessor::hasEditor() const
{
    return true;
}

void DovrikCompressorAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    dovrik::writeState(currentState(), destData);
}

void DovrikCompressorAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto state = dovrik::readState(data, sizeInBytes, currentState());
    if (!state)
        return; // empty, damaged or foreign: keep what we have
    for (int i = 0; i < dovrik::numControls; ++i)
        compressor->setControlDirect(i, state->controls[static_cast<size_t>(i)]);
    bypass.store(state->bypass, std::memory_order_relaxed);
    notifyEditor();
}

dovrik::SavedState DovrikCompressorAudioProcessor::currentState() const
{
    dovrik::SavedState state;
    for (int i = 0; i < dovrik::numControls; ++i)
        state.controls[static_cast<size_t>(i)] = compressor->getControl(i);
    state.bypass = bypass.load(std::memory_order_relaxed);
    return state;
}

float DovrikCompressorAudioProcessor::getHostValue(int index) const
{
    if (index == dovrik::bypassIndex)
        return bypass.load(std::memory_order_relaxed) ? 1.0f : 0.0f;
    if (index < 0 || index >= dovrik::numControls)
        return 0.0f;
    return parameterTable[static_cast<size_t>(index)].toNormalised(compressor->getControl(index));
}

void DovrikCompressorAudioProcessor::setHostValue(int index, float hostValue)
{
    if (index < 0 || index >= dovrik::numParameters)
        return;

    bool updated = false;
    if (index == dovrik::bypassIndex)
    {
        const bool on = hostValue >= 0.5f; // NaN counts as below
        updated = bypass.exchange(on, std::memory_order_relaxed) != on;
    }
    else
    {
        updated = compressor->setControl(
            index, parameterTable[static_cast<size_t>(index)].fromNormalised(hostValue));
    }

    if (updated)
        notifyEditor();
}

void DovrikCompressorAudioProcessor::setNativeFromHost(int index, float nativeValue)
{
    if (index < 0 || index >= dovrik::numParameters)
        return;
    bool updated = false;
    if (index == dovrik::bypassIndex)
    {
        const bool on = nativeValue >= 0.5f;
        updated = bypass.exchange(on, std::memory_order_relaxed) != on;
    }
    else
    {
        updated = compressor->setControl(index, nativeValue);
    }
    if (updated)
        notifyEditor();
}

juce::String DovrikCompressorAudioProcessor::getHostText(int index) const
{
    if (index == dovrik::bypassIndex)
        return dovrik::bypassText(bypass.load(std::memory_order_relaxed));
    if (index < 0 || index >= dovrik::numControls)
        return {};
    return parameterTable[static_cast<size_t>(index)].text(compressor->getControl(index));
}

juce::String DovrikCompressorAudioProcessor::getParameterNameForIndex(int index)
{
    if (index < 0 || index >= dovrik::numParameters)
        return {};
    return parameterTable[static_cast<size_t>(index)].name;
}

void DovrikCompressorAudioProcessor::setNativeValue(int index, float nativeValue)
{
    if (index < 0 || index >= dovrik::numControls)
        return;
    compressor->setControlDirect(index, nativeValue);
    // Applying and announcing the host value is what setValueNotifyingHost does.
    parameterAt(index)->setValueNotifyingHost(getHostValue(index));
}

void DovrikCompressorAudioProcessor::setBypassNotifyingHost(bool on)
{
    // The flag flips first, so applying the announced value finds nothing to change and the curve
    // view is not flagged.
    bypass.store(on, std::memory_order_relaxed);
    parameterAt(dovrik::bypassIndex)->setValueNotifyingHost(on ? 1.0f : 0.0f);
}

void DovrikCompressorAudioProcessor::beginGesture(int index)
{
    if (auto* parameter = parameterAt(index))
        parameter->beginChangeGesture();
}

void DovrikCompressorAudioProcessor::endGesture(int index)
{
    if (auto* parameter = parameterAt(index))
        parameter->endChangeGesture();
}

juce::AudioProcessorParameter* DovrikCompressorAudioProcessor::parameterAt(int index) const
{
    const auto& parameters = getParameters();
    return index >= 0 && index < parameters.size() ? parameters[index] : nullptr;
}

void DovrikCompressorAudioProcessor::attachChangeFlag(std::atomic<std::int32_t>* flag)
{
    changeFlag.store(flag);
}

void DovrikCompressorAudioProcessor::detachChangeFlag()
{
    changeFlag.store(nullptr);
    // A notifier that counted itself in before the store may still hold the old flag.
    while (notifiersInside.load() != 0)
        std::this_thread::yield();
}

void DovrikCompressorAudioProcessor::notifyEditor()
{
    notifiersInside.fetch_add(1);
    if (auto* flag = changeFlag.load())
        flag->exchange(1);
    notifiersInside.fetch_sub(1);
}
