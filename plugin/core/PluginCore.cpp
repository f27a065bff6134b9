/*
 * Carries a host's settings, audio blocks and saved state to one compressor. A setting is checked,
 * held in range and mapped to a native value that the compressor stores, while Bypass and
 * Sidechain live in atomics here. Blocks that the inline process calls do not take directly come
 * to processOther or processKeyed, which copy overlapping runs and hand them to the block
 * processor, or silence the outputs. blockInputs and blockKey make such copies ahead for a caller
 * that cuts a block into pieces. The scratch is empty until prepare has run, so before that a
 * block needing a copy is refused.
 */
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

// The key of a silent channel, a sub-block at a time.
alignas(64) constexpr float silentKey[maxSubBlock]{};

// Whether two runs of n samples share a sample (n > 0).
bool overlap(const float* a, const float* b, int n)
{
    // With n = 4 a run is 16 bytes and reach is 15. Addresses 12 bytes apart give 27 or 3, both
    // below 31, so they overlap; 16 apart gives 31, or wraps to a huge number, so they do not. One
    // unsigned compare thus covers both directions, but n = 0 would wrap reach itself.
    const std::uintptr_t reach = static_cast<std::uintptr_t>(n) * sizeof(float) - 1;
    return reinterpret_cast<std::uintptr_t>(a) - reinterpret_cast<std::uintptr_t>(b) + reach < 2 * reach + 1;
}

bool validIndex(int index)
{
    return index >= 0 && index < numParameters;
}

// Unchecked: the index must have passed validIndex or come from a loop over the table.
const ParameterInfo& infoOf(int index)
{
    return parameterTable[static_cast<std::size_t>(index)];
}

} // namespace

// Clamping brings an infinity to an end of the scale and cannot turn a NaN into a number, so the
// setters test isValue first.
float heldHostValue(float hostValue)
{
    return std::clamp(hostValue, 0.0f, 1.0f);
}

float heldNativeValue(int index, float nativeValue)
{
    return infoOf(index).range.clamp(nativeValue);
}

// The block processor is built on *compressor, which works because compressor is declared before
// it. The identity is kept as a reference and must outlive the instance. 48000 is the rate until
// prepare brings the host's.
PluginCore::PluginCore(const Identity& identityToUse)
    : identity(identityToUse), compressor(std::make_unique<dovrik_compressor::Compressor_wrapper>(
                                   48000.0f, identityToUse.numChannels)),
      numChannels(identityToUse.numChannels),
      blockProcessor(std::make_unique<BlockProcessor>(*compressor, identityToUse.numChannels))
{
}

PluginCore::~PluginCore()
{
    // The block processor was built on the compressor, so it goes first.
    blockProcessor.reset();
    compressor.reset();
}

void PluginCore::prepare(double sampleRate, int maxBlock)
{
    const float rate = static_cast<float>(sampleRate);
    const float current = static_cast<float>(compressor->sampleRate);
    // With 48000 stored, a host's 48000.7 leaves 48000 in place and 48001 is written.
    if (std::fabs(rate - current) >= 1.0f)
        compressor->sampleRate = dovrik_compressor::truncateRate(rate);
    compressor->reinit();

    // An announced 0 still gives maxSubBlock frames, and 100000 gives 65536.
    const int frames = std::clamp(maxBlock, maxSubBlock, largestScratch);
    // The scratch only grows. scratchFrames is also the distance between the channels' runs, so it
    // must change together with both vectors.
    if (frames > scratchFrames)
    {
        scratch.assign(static_cast<std::size_t>(frames) * static_cast<std::size_t>(identity.numChannels),
                       0.0f);
        keyScratch.assign(scratch.size(), 0.0f);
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
    // The host value is worked out from the stored native value, so a host may read back a
    // slightly different number from the one it sent.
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
    // False means refused as well as unchanged; a caller cannot tell the two apart.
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
    // The call stands left of the || so that it runs for every control; the other way round, the
    // first change would skip the rest.
    for (int i = 0; i < numControls; ++i)
        changed = setNativeValue(i, native[static_cast<std::size_t>(i)]) || changed;
    return changed;
}

// No finite check, clamp or mapping here, so the caller answers for the value.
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
    // Zero samples count as success and a negative count as failure; no output is written in
    // either case.
    if (n <= 0)
        return n == 0;
    const int channels = numChannels;
    bool present = true;
    for (int c = 0; present && c < channels; ++c)
        present = inputs[c] != nullptr && outputs[c] != nullptr;
    // Runs that are all present get here only because they overlap, so the block must fit the
    // scratch.
    if (!present || n > scratchFrames)
    {
        silence(outputs, n);
        return false;
    }
    const NoDenormals noDenormals;
    blockProcessor->processBlock(copyInputs(inputs, n), outputs, n, bypassFlag());
    return true;
}

const float* const* PluginCore::blockInputs(const float* const* inputs, float* const* outputs, int n)
{
    if (inputs == nullptr || outputs == nullptr)
        return nullptr;
    for (int c = 0; c < numChannels; ++c)
        if (inputs[c] == nullptr || outputs[c] == nullptr)
            return nullptr;
    // usualLayout needs n above 0, hence the order of the two tests.
    if (n <= 0 || usualLayout(inputs, outputs, n))
        return inputs;
    // The copies lie apart from the outputs, so process takes the pieces on its usual path and
    // does not copy them again.
    return n <= scratchFrames ? copyInputs(inputs, n) : nullptr;
}

const float* const* PluginCore::copyInputs(const float* const* inputs, int n)
{
    for (int c = 0; c < numChannels; ++c)
    {
        // Channel 1 starts scratchFrames samples in, however short the block is.
        float* run = scratch.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(scratchFrames);
        std::memcpy(run, inputs[c], static_cast<std::size_t>(n) * sizeof(float));
        copiedRuns[c] = run;
    }
    return copiedRuns;
}

bool PluginCore::processKeyed(const float* const* inputs, float* const* outputs, int n,
                              const float* const* key, int keyChannels)
{
    const int channels = numChannels;
    // The key run of each channel, null where that channel is silent.
    const float* keyRuns[2]{};
    bool arriving = false;
    if (key != nullptr && keyChannels > 0)
        for (int c = 0; c < channels; ++c)
        {
            // With one key channel both c = 0 and c = 1 read key[0]; with four, key[0] and key[1]
            // are used.
            keyRuns[c] = key[std::min(c, keyChannels - 1)];
            arriving = arriving || keyRuns[c] != nullptr;
        }
    // Stored before the checks below, so an empty or refused block updates the flag too.
    keyArrived.store(arriving, std::memory_order_relaxed);
    if (n <= 0)
        return n == 0;

    bool present = true;
    for (int c = 0; present && c < channels; ++c)
        present = inputs[c] != nullptr && outputs[c] != nullptr;
    if (!present)
    {
        silence(outputs, n);
        return false;
    }
    // This local hides the member function of the same name. The copies' pointers go into the
    // local array in, which leaves copiedRuns as blockInputs set it.
    const bool copyInputs = !usualLayout(inputs, outputs, n);
    bool copyKey[2]{};
    // Each key run is tested against every output, its own channel's included: unlike an input, a
    // key may not be in place.
    for (int c = 0; c < channels; ++c)
        for (int o = 0; keyRuns[c] != nullptr && o < channels; ++o)
            copyKey[c] = copyKey[c] || overlap(keyRuns[c], outputs[o], n);
    // The length matters only when something must be copied; separate runs may be longer than the
    // scratch.
    if ((copyInputs || copyKey[0] || copyKey[1]) && n > scratchFrames)
    {
        silence(outputs, n);
        return false;
    }

    // Every copy is made before any output is written.
    const float* in[2] = {inputs[0], channels > 1 ? inputs[1] : nullptr};
    const auto scratchRun = [this](std::vector<float>& area, int c)
    { return area.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(scratchFrames); };
    const auto bytes = static_cast<std::size_t>(n) * sizeof(float);
    if (copyInputs)
        for (int c = 0; c < channels; ++c)
        {
            std::memcpy(scratchRun(scratch, c), inputs[c], bytes);
            in[c] = scratchRun(scratch, c);
        }
    // Kept because the loop replaces keyRuns[0] with its copy before channel 1 is compared with
    // it.
    const float* const firstKey = keyRuns[0];
    for (int c = 0; c < channels; ++c)
        if (copyKey[c])
        {
            // A mono key feeding both channels is copied once.
            if (c == 1 && keyRuns[1] == firstKey && copyKey[0])
                keyRuns[1] = keyRuns[0];
            else
            {
                std::memcpy(scratchRun(keyScratch, c), keyRuns[c], bytes);
                keyRuns[c] = scratchRun(keyScratch, c);
            }
        }

    // Sub-blocks as the block processing cuts them, so that a silent channel reads silentKey.
    const NoDenormals noDenormals;
    for (int start = 0; start < n; start += maxSubBlock)
    {
        const int len = std::min(maxSubBlock, n - start);
        const float* subIn[2]{};
        float* subOut[2]{};
        const float* subKey[2]{};
        for (int c = 0; c < channels; ++c)
        {
            subIn[c] = in[c] + start;
            subOut[c] = outputs[c] + start;
            // silentKey holds just maxSubBlock samples, so it is not advanced by start.
            subKey[c] = keyRuns[c] != nullptr ? keyRuns[c] + start : silentKey;
        }
        blockProcessor->processBlock(subIn, subOut, len, bypassFlag(), subKey);
    }
    return true;
}

const float* const* PluginCore::blockKey(const float* const* key, int& keyChannels, float* const* outputs,
                                         int n)
{
    if (key == nullptr || keyChannels <= 0 || n <= 0)
        return key;
    const int runs = std::min(keyChannels, numChannels);
    bool shared = false;
    for (int c = 0; c < runs; ++c)
        for (int o = 0; key[c] != nullptr && o < numChannels; ++o)
            shared = shared || (outputs[o] != nullptr && overlap(key[c], outputs[o], n));
    if (!shared)
        return key;
    if (n > scratchFrames)
    {
        keyChannels = 0;
        return nullptr;
    }
    // One shared run has all of them copied, so the caller gets a single array of pointers; a null
    // run stays null and is still a silent channel.
    for (int c = 0; c < runs; ++c)
    {
        float* run =
            keyScratch.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(scratchFrames);
        if (key[c] != nullptr)
            std::memcpy(run, key[c], static_cast<std::size_t>(n) * sizeof(float));
        copiedKeyRuns[c] = key[c] != nullptr ? run : nullptr;
    }
    // A mono key stays at 1 here, and process spreads it over both channels.
    keyChannels = runs;
    return copiedKeyRuns;
}

void PluginCore::silence(float* const* outputs, int n) const
{
    if (n <= 0)
        return;
    for (int c = 0; c < identity.numChannels; ++c)
        if (outputs[c] != nullptr)
            std::fill_n(outputs[c], n, 0.0f);
}

// Settings are read one at a time, so a change from another thread meanwhile can give a mix of old
// and new.
SavedState PluginCore::state() const
{
    SavedState current;
    for (int i = 0; i < numControls; ++i)
        current.controls[static_cast<std::size_t>(i)] = compressor->getControl(i);
    current.bypass = isBypassed();
    current.sidechain = isSidechainOn();
    return current;
}

void PluginCore::applyState(const SavedState& next)
{
    // Stored without the host mapping, which rounds: a release of 100.237 ms would come back as
    // 100.23701. Nothing is clamped here; readState has already checked the ranges of what it
    // read.
    for (int i = 0; i < numControls; ++i)
        compressor->setControlDirect(i, next.controls[static_cast<std::size_t>(i)]);
    bypass.store(next.bypass, std::memory_order_relaxed);
    sidechain.store(next.sidechain, std::memory_order_relaxed);
}

std::vector<char> PluginCore::saveState() const
{
    return writeStateBytes(state());
}

bool PluginCore::loadState(const void* data, std::size_t size)
{
    // Tested before the cast to int below, which a huge size would not survive.
    if (size > static_cast<std::size_t>(maxStateBytes))
        return false;
    // The running settings go in as the fallback: a control whose value is unreadable or out of
    // range keeps its present setting, while a chunk of the wrong form gives nothing and is
    // refused before any setting is touched.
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
