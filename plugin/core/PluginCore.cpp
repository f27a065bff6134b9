#include "PluginCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dovrik
{
namespace
{
// The longest scratch prepare makes: a host announcing more gets this much, and an overlapping layout
// longer than it is refused.
constexpr int largestScratch = 1 << 16;

bool validIndex(int index)
{
    return index >= 0 && index < numParameters;
}

const ParameterInfo& infoOf(int index)
{
    return parameterTable[static_cast<std::size_t>(index)];
}

} // namespace

float heldHostValue(float hostValue)
{
    return std::clamp(hostValue, 0.0f, 1.0f);
}

float heldNativeValue(int index, float nativeValue)
{
    return infoOf(index).range.clamp(nativeValue);
}

PluginCore::PluginCore(const Identity& identityToUse)
    : identity(identityToUse), compressor(std::make_unique<dovrik_compressor::Compressor_wrapper>(
                                   48000.0f, identityToUse.numChannels)),
      numChannels(identityToUse.numChannels),
      blockProcessor(std::make_unique<BlockProcessor>(*compressor, identityToUse.numChannels))
{
}

PluginCore::~PluginCore()
{
    blockProcessor.reset();
    compressor.reset();
}

void PluginCore::prepare(double sampleRate, int maxBlock)
{
    const float rate = static_cast<float>(sampleRate);
    const float current = static_cast<float>(compressor->sampleRate);
    if (std::fabs(rate - current) >= 1.0f)
        compressor->sampleRate = dovrik_compressor::truncateRate(rate);
    compressor->reinit();

    const int frames = std::clamp(maxBlock, maxSubBlock, largestScratch);
    if (frames > scratchFrames)
    {
        scratch.assign(static_cast<std::size_t>(frames) * static_cast<std::size_t>(identity.numChannels),
                       0.0f);
        scratchFrames = frames;
    }
}

void PluginCore::reset()
{
    compressor->reinit();
}

float PluginCore::hostValue(int index) const
{
    if (!validIndex(index))
        return 0.0f;
    if (index == bypassIndex)
        return isBypassed() ? 1.0f : 0.0f;
    return infoOf(index).toNormalised(compressor->getControl(index));
}

float PluginCore::nativeValue(int index) const
{
    if (!validIndex(index))
        return 0.0f;
    if (index == bypassIndex)
        return isBypassed() ? 1.0f : 0.0f;
    return compressor->getControl(index);
}

bool PluginCore::setHostValue(int index, float value)
{
    if (!validIndex(index) || !isValue(value))
        return false;
    const float held = heldHostValue(value);
    if (index == bypassIndex)
        return setBypass(held >= 0.5f);
    return compressor->setControl(index, infoOf(index).fromNormalised(held));
}

bool PluginCore::setNativeValue(int index, float value)
{
    if (!validIndex(index) || !isValue(value))
        return false;
    const float held = heldNativeValue(index, value);
    if (index == bypassIndex)
        return setBypass(held >= 0.5f);
    // Through the host value, whose mapping rounds, to the native value the same setting runs at in
    // the VST 2.4 build.
    return setHostValue(index, infoOf(index).toNormalised(held));
}

bool PluginCore::applyControls(const std::array<float, numControls>& native)
{
    bool changed = false;
    for (int i = 0; i < numControls; ++i)
        changed = setNativeValue(i, native[static_cast<std::size_t>(i)]) || changed;
    return changed;
}

void PluginCore::storeNativeValue(int index, float value)
{
    if (index == bypassIndex)
        setBypass(value >= 0.5f);
    else if (index >= 0 && index < numControls)
        compressor->setControlDirect(index, value);
}

std::string PluginCore::text(int index) const
{
    if (!validIndex(index))
        return {};
    if (index == bypassIndex)
        return bypassText(isBypassed());
    return infoOf(index).text(compressor->getControl(index));
}

const std::atomic<bool> PluginCore::alwaysBypassed{true};

// Out of line: null runs, no samples, and layouts whose inputs an output overlaps.
bool PluginCore::processOther(const float* const* inputs, float* const* outputs, int n)
{
    if (n <= 0)
        return n == 0;
    const int channels = numChannels;
    bool present = true;
    for (int c = 0; present && c < channels; ++c)
        present = inputs[c] != nullptr && outputs[c] != nullptr;
    if (!present || n > scratchFrames)
    {
        silence(outputs, n);
        return false;
    }
    const float* copied[2]{};
    for (int c = 0; c < channels; ++c)
    {
        float* run = scratch.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(scratchFrames);
        std::memcpy(run, inputs[c], static_cast<std::size_t>(n) * sizeof(float));
        copied[c] = run;
    }
    const NoDenormals noDenormals;
    blockProcessor->processBlock(copied, outputs, n, bypassFlag());
    return true;
}

void PluginCore::silence(float* const* outputs, int n) const
{
    if (n <= 0)
        return;
    for (int c = 0; c < identity.numChannels; ++c)
        if (outputs[c] != nullptr)
            std::fill_n(outputs[c], n, 0.0f);
}

SavedState PluginCore::state() const
{
    SavedState current;
    for (int i = 0; i < numControls; ++i)
        current.controls[static_cast<std::size_t>(i)] = compressor->getControl(i);
    current.bypass = isBypassed();
    return current;
}

void PluginCore::applyState(const SavedState& next)
{
    for (int i = 0; i < numControls; ++i)
        compressor->setControlDirect(i, next.controls[static_cast<std::size_t>(i)]);
    bypass.store(next.bypass, std::memory_order_relaxed);
}

std::vector<char> PluginCore::saveState() const
{
    return writeStateBytes(state());
}

bool PluginCore::loadState(const void* data, std::size_t size)
{
    if (size > static_cast<std::size_t>(maxStateBytes))
        return false;
    const auto next = readState(data, static_cast<int>(size), state());
    if (!next)
        return false;
    applyState(*next);
    return true;
}

float PluginCore::meter(int index) const
{
    return index == 0 || index == 1 ? compressor->getMeter(index) : 0.0f;
}
const float* PluginCore::meterSource(int index) const
{
    return index == 0 || index == 1 ? compressor->ui.meters.at(static_cast<std::size_t>(index)) : nullptr;
}
} // namespace dovrik
