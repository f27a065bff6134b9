#include "PluginProcessor.h"

#include "HostParameter.h"
#include "PluginEditor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using dovrik::parameterTable;

namespace
{
juce::AudioChannelSet channelSetFor(int numChannels)
{
    return numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

} // namespace

juce::AudioProcessor::BusesProperties DovrikCompressorAudioProcessor::busesFor(int numChannels, bool withKey)
{
    auto buses = BusesProperties()
                     .withInput("Input", channelSetFor(numChannels), true)
                     .withOutput("Output", channelSetFor(numChannels), true);
    return withKey ? buses.withInput("Sidechain", channelSetFor(numChannels), false) : buses;
}

DovrikCompressorAudioProcessor::DovrikCompressorAudioProcessor(const dovrik::Identity& identityToUse,
                                                               bool withKeyInput)
    : juce::AudioProcessor(busesFor(identityToUse.numChannels, withKeyInput)), identity(identityToUse),
      withKey(withKeyInput), core(identityToUse), compressor(core.compressor), bypass(core.bypass)
{
    for (const auto& info : parameterTable)
        addParameter(new HostParameter(*this, info.index));
    if (withKey)
        addParameter(new HostParameter(*this, dovrik::sidechainIndex));
}

DovrikCompressorAudioProcessor::~DovrikCompressorAudioProcessor() = default;

const juce::String DovrikCompressorAudioProcessor::getName() const
{
    return identity.name;
}

void DovrikCompressorAudioProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    core.prepare(sampleRate, samplesPerBlock);
}

void DovrikCompressorAudioProcessor::releaseResources() {}

void DovrikCompressorAudioProcessor::reset()
{
    core.reset();
}

void DovrikCompressorAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (buffer.getNumChannels() < identity.numChannels)
        return;
    float* const* channels = buffer.getArrayOfWritePointers();
    if (!withKey)
    {
        processChannels(channels, channels, buffer.getNumSamples());
        return;
    }
    // The key's channels follow the main input's in the framework's buffer while its bus is on.
    const int keyChannels =
        getBus(true, 1) != nullptr && getBus(true, 1)->isEnabled()
            ? std::min(getBus(true, 1)->getNumberOfChannels(), buffer.getNumChannels() - identity.numChannels)
            : 0;
    processChannels(channels, channels, buffer.getNumSamples(),
                    keyChannels > 0 ? channels + identity.numChannels : nullptr, keyChannels);
}

void DovrikCompressorAudioProcessor::processChannels(const float* const* inputs, float* const* outputs, int n)
{
    core.process(inputs, outputs, n);
}

void DovrikCompressorAudioProcessor::processChannels(const float* const* inputs, float* const* outputs, int n,
                                                     const float* const* key, int keyChannels)
{
    core.process(inputs, outputs, n, key, keyChannels);
}

void DovrikCompressorAudioProcessor::processChannelsOf(void* processor, const float* const* inputs,
                                                       float* const* outputs, int n)
{
    static_cast<DovrikCompressorAudioProcessor*>(processor)->processChannels(inputs, outputs, n);
}

bool DovrikCompressorAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (layouts.getMainInputChannels() != identity.numChannels ||
        layouts.getMainOutputChannels() != identity.numChannels)
        return false;
    // The key: off, mono, or as many channels as the main input.
    if (layouts.inputBuses.size() < 2)
        return true;
    const int key = layouts.inputBuses[1].size();
    return withKey && (key == 0 || key == 1 || key == identity.numChannels);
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
    const auto chunk = core.saveState();
    destData.replaceAll(chunk.data(), chunk.size());
}

void DovrikCompressorAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    loadState(data, sizeInBytes);
}

bool DovrikCompressorAudioProcessor::loadState(const void* data, int sizeInBytes)
{
    if (sizeInBytes < 0 || !core.loadState(data, static_cast<std::size_t>(sizeInBytes)))
        return false; // empty, damaged or foreign: keep what we have
    notifyEditor();
    return true;
}

float DovrikCompressorAudioProcessor::getHostValue(int index) const
{
    return index == dovrik::sidechainIndex && withKey ? core.sidechainHostValue() : core.hostValue(index);
}

void DovrikCompressorAudioProcessor::setHostValue(int index, float hostValue)
{
    const bool changed = index == dovrik::sidechainIndex ? withKey && core.setSidechainHostValue(hostValue)
                                                         : core.setHostValue(index, hostValue);
    if (changed)
        notifyEditor();
}

juce::String DovrikCompressorAudioProcessor::getHostText(int index) const
{
    return index == dovrik::sidechainIndex && withKey ? juce::String(core.sidechainText())
                                                      : juce::String(core.text(index));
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
    core.storeNativeValue(index, nativeValue);
    // Announced as setValueNotifyingHost would, without applying it again: a value beyond the range
    // has a host value beyond 0..1, which the core would hold at the end.
    parameterAt(index)->sendValueChangedMessageToListeners(getHostValue(index));
}

void DovrikCompressorAudioProcessor::applyPreset(const std::array<float, dovrik::numControls>& native)
{
    std::array<float, dovrik::numControls> before{};
    for (int i = 0; i < dovrik::numControls; ++i)
        before[static_cast<std::size_t>(i)] = compressor->getControl(i);
    if (!core.applyControls(native))
        return;
    notifyEditor();
    std::vector<juce::AudioProcessorParameter*> moved;
    for (int i = 0; i < dovrik::numControls; ++i)
        if (compressor->getControl(i) != before[static_cast<std::size_t>(i)])
            moved.push_back(parameterAt(i));
    // Begun together and ended together, so a host that records a gesture as one step of its undo
    // list can take the preset as one.
    for (auto* parameter : moved)
        parameter->beginChangeGesture();
    for (auto* parameter : moved)
        parameter->sendValueChangedMessageToListeners(parameter->getValue());
    for (auto* parameter : moved)
        parameter->endChangeGesture();
}

void DovrikCompressorAudioProcessor::setBypassNotifyingHost(bool on)
{
    // The flag flips first, so applying the announced value finds nothing to change and the curve
    // view is not flagged.
    bypass.store(on, std::memory_order_relaxed);
    parameterAt(dovrik::bypassIndex)->setValueNotifyingHost(on ? 1.0f : 0.0f);
}

void DovrikCompressorAudioProcessor::setSidechainNotifyingHost(bool on)
{
    if (!withKey)
        return;
    // As Bypass: the switch first, so applying the announced value changes nothing.
    core.setSidechain(on);
    parameterAt(dovrik::sidechainIndex)->setValueNotifyingHost(on ? 1.0f : 0.0f);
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
