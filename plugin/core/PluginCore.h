// One plug-in instance without any format around it: the compressor, the six parameters as host
// values (0..1) and native values with one rule for what a host may send, the Bypass switch and its
// crossfade, block processing over any buffer layout, the sample-rate rule, the saved-state chunk and
// the meters. Every format's adapter drives an instance through these calls and nothing else reaches
// the compressor, so a rule written here holds in every format.
#pragma once

#include "BlockProcessing.h"
#include "CompressorWrapper.h"
#include "Identity.h"
#include "NoDenormals.h"
#include "ParameterTable.h"
#include "SavedState.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dovrik
{
// What a value from a host becomes. A NaN or an infinity is no value: the setting that runs is kept.
// A finite value beyond its scale is held at the nearer end (0..1 for host values, the native range
// for native values).
float heldHostValue(float hostValue);
float heldNativeValue(int index, float nativeValue);
inline bool isValue(float v)
{
    return v - v == 0.0f; // false for NaN and both infinities
}

class PluginCore
{
public:
    explicit PluginCore(const Identity& identity);
    ~PluginCore();

    PluginCore(const PluginCore&) = delete;
    PluginCore& operator=(const PluginCore&) = delete;

    const Identity& identity;

    // The host's rate and the longest block it announced. The rate reaches the compressor as a float,
    // stored truncated (truncateRate), and only when it differs from the stored one by a hertz or
    // more; the memories are cleared either way. A maximum of 0 or less announces none. Host's
    // thread, never beside process; allocates.
    void prepare(double sampleRate, int maxBlock);
    // Clears the compressor's memories. Host's thread, never beside process.
    void reset();

    // Parameters by index (0..5, the VST 2.4 order); an index outside gives 0 and changes nothing.
    // Any thread. The setters return whether the setting that runs changed.
    float hostValue(int index) const;
    float nativeValue(int index) const; // Bypass: 0 or 1
    bool setHostValue(int index, float hostValue);
    // A native value from a host whose parameters carry them: held as above, then run as its host
    // value runs, so that it sounds as the same setting in every format.
    bool setNativeValue(int index, float nativeValue);
    // The editor's own writes: a native value stored as it is (the editor keeps it inside the range).
    void storeNativeValue(int index, float nativeValue);
    std::string text(int index) const;

    // The Bypass switch (parameter 5).
    bool isBypassed() const { return bypass.load(std::memory_order_relaxed); }
    bool setBypass(bool on) { return bypass.exchange(on, std::memory_order_relaxed) != on; }
    // A bypass of the host's own beside the switch (LV2's lv2:enabled port): while it is on the
    // audio is bypassed with the same crossfade, and the switch, which the state saves, stays as it
    // is. Audio thread, or never beside process.
    void setHostBypass(bool on) { bypassSource = on ? &alwaysBypassed : &bypass; }

    // Processes numChannels runs of n samples from inputs into outputs; inputs and outputs each
    // point at numChannels run pointers. Any layout gives the right answer: separate runs, in place,
    // crossed or partly overlapping runs (then the inputs are copied first, into scratch prepared
    // for the announced maximum). Null runs, or an overlapping layout longer than that scratch, are
    // refused: silence in every output run there is, the compressor untouched, and false. Nothing
    // happens for n of 0 or less. Audio thread; never allocates, locks or waits.
    bool process(const float* const* inputs, float* const* outputs, int n)
    {
        // The usual call, checked in a few instructions: every run there, each output its own input
        // or apart from every input. (No samples pass as usual or not; the block processing then
        // does nothing.)
        if (usualLayout(inputs, outputs, n)) [[likely]]
        {
            // Smoothers settling on denormals during silence would cost many times the normal CPU.
            const NoDenormals noDenormals;
            blockProcessor->processBlock(inputs, outputs, n, bypassFlag());
            return true;
        }
        return processOther(inputs, outputs, n);
    }
    // Where a block that the caller runs in pieces (at its parameter changes' offsets) reads its
    // inputs: the runs themselves, or, when an output overlaps another run's input, their copies in
    // the prepared scratch, made once for the whole block, so that a later piece reads what the host
    // handed over and not what an earlier piece wrote. The pieces then go to process with these
    // inputs. Null when a run is null or the copy is longer than the scratch: process refuses such
    // a block. Valid until the next call of either. Audio thread; never allocates.
    const float* const* blockInputs(const float* const* inputs, float* const* outputs, int n);
    // The outputs silenced: what a refused block gives. Audio thread.
    void silence(float* const* outputs, int n) const;

    // The saved-state chunk of the settings that run, and loading one. A chunk that is not exactly of
    // the writer's form is refused (false) and changes nothing. Host's thread.
    std::vector<char> saveState() const;
    bool loadState(const void* data, std::size_t size);
    SavedState state() const;
    void applyState(const SavedState& state);

    // Meter 0 the detector level, 1 the gain change, both in dB, of the last processed sample; an
    // index outside gives 0. Any thread.
    float meter(int index) const;
    // Where meter 0 or 1 lives, for an audio thread that reads it after every block (null for any
    // other index): the compressor writes it, plain loads read it.
    const float* meterSource(int index) const;

    // The compressor itself, for tests and the benchmarks, which look at it directly.
    std::unique_ptr<dovrik_compressor::Compressor_wrapper> compressor;
    // Parameter 5; any thread, relaxed: read once per sub-block by the audio thread.
    std::atomic<bool> bypass{false};

    BlockProcessor::State crossfadeState() const { return blockProcessor->state(); }

    // The five compressor controls at once from native values in the table's order (a preset), each
    // taken as setNativeValue takes one from a host, so a preset runs alike in every format; Bypass
    // keeps its value. Returns whether any setting that runs changed. Any thread.
    bool applyControls(const std::array<float, numControls>& native);

private:
    // Every run there, and each output its own input or sharing no sample with any input. Two
    // n-sample runs at a and b overlap exactly when a - b lies in (-bytes, bytes): shifted by
    // bytes - 1, when the unsigned difference is below 2 bytes - 1.
    bool usualLayout(const float* const* inputs, float* const* outputs, int n) const
    {
        const std::uintptr_t reach = static_cast<std::uintptr_t>(n) * sizeof(float) - 1;
        const std::uintptr_t span = 2 * reach + 1;
        const auto apart = [reach, span](const float* a, const float* b)
        { return reinterpret_cast<std::uintptr_t>(a) - reinterpret_cast<std::uintptr_t>(b) + reach >= span; };
        const float* in0 = inputs[0];
        const float* out0 = outputs[0];
        const bool first = in0 != nullptr && out0 != nullptr && (out0 == in0 || apart(out0, in0));
        if (numChannels == 1)
            return first;
        const float* in1 = inputs[1];
        const float* out1 = outputs[1];
        return first && in1 != nullptr && out1 != nullptr && (out1 == in1 || apart(out1, in1)) &&
               apart(out0, in1) && apart(out1, in0);
    }
    const std::atomic<bool>& bypassFlag() const { return *bypassSource; }
    bool processOther(const float* const* inputs, float* const* outputs, int n);
    // The inputs copied into the scratch (n at most scratchFrames); the copies' pointers.
    const float* const* copyInputs(const float* const* inputs, int n);

    // Read by the block processing in place of the switch while the host's own bypass is on.
    static const std::atomic<bool> alwaysBypassed;

    const int numChannels;
    std::unique_ptr<BlockProcessor> blockProcessor;
    // What the block processing reads as Bypass: the switch, or while the host's own bypass is on a
    // flag that is always on. Set by the host's thread, read by the audio thread: never beside
    // process.
    const std::atomic<bool>* bypassSource = &bypass;
    // Where the inputs go when an output overlaps another run's input: numChannels runs of
    // scratchFrames. Written by prepare, used by the audio thread.
    std::vector<float> scratch;
    int scratchFrames = 0;
    // The copies' pointers that copyInputs and blockKey hand out. Audio thread.
    const float* copiedRuns[2]{};
    const float* copiedKeyRuns[2]{};

    // The key input of the builds that have one (VST3, CLAP, LV2) and its Sidechain switch
    // (sidechainSwitch in ParameterTable.h), which the state saves.
public:
    // A block with the key as the formats with a key input hand it over: key points at keyChannels
    // runs of n samples. While the switch is Off the key is ignored: the same call, and the same bits,
    // as process without it. While it is On the detector of each sample hears the key instead of the
    // input: no key there (key null or keyChannels 0 or less) is a silent key; a null run is a silent
    // channel; a mono key feeds both channels of the stereo build; of more key channels than the
    // build's, the first are used. A key run that shares a sample with an output run is copied first,
    // into scratch prepared for the announced maximum; such a block longer than that scratch is
    // refused as an overlapping layout is (silence, false). Everything else as process. Audio
    // thread; never allocates, locks or waits. process without a key, the call of a build without
    // a key input, leaves the switch unread and the detector on the input.
    bool process(const float* const* inputs, float* const* outputs, int n, const float* const* key,
                 int keyChannels)
    {
        if (!isSidechainOn())
        {
            keyArrived.store(false, std::memory_order_relaxed);
            return process(inputs, outputs, n);
        }
        // The usual keyed call, checked in a few instructions: the usual layout, every key run
        // there and apart from every output.
        if (key != nullptr && keyChannels >= numChannels && usualLayout(inputs, outputs, n) &&
            usualKey(key, outputs, n)) [[likely]]
        {
            keyArrived.store(true, std::memory_order_relaxed);
            const NoDenormals noDenormals;
            blockProcessor->processBlock(inputs, outputs, n, bypassFlag(), key);
            return true;
        }
        return processKeyed(inputs, outputs, n, key, keyChannels);
    }
    // The switch; any thread, relaxed: read once per block by the audio thread.
    bool isSidechainOn() const { return sidechain.load(std::memory_order_relaxed); }
    bool setSidechain(bool on) { return sidechain.exchange(on, std::memory_order_relaxed) != on; }
    // The switch as a host value: Bypass's rule (no value if not finite, held to 0..1, On from 0.5).
    float sidechainHostValue() const { return isSidechainOn() ? 1.0f : 0.0f; }
    bool setSidechainHostValue(float hostValue)
    {
        return isValue(hostValue) && setSidechain(heldHostValue(hostValue) >= 0.5f);
    }
    std::string sidechainText() const { return sidechainSwitch.text(sidechainHostValue()); }
    // Where a block that the caller runs in pieces reads its key, as blockInputs for the inputs:
    // the key's runs themselves, or their copies in the prepared scratch, made once for the whole
    // block, where a run shares a sample with an output; null (no key arrives) when such a block is
    // longer than the scratch. keyChannels is then the count of the runs handed out. Audio thread.
    const float* const* blockKey(const float* const* key, int& keyChannels, float* const* outputs, int n);
    // For the editor: whether the last block processed with a key had a key run there while the
    // switch was On. Any thread, relaxed.
    bool keyArriving() const { return keyArrived.load(std::memory_order_relaxed); }

    std::atomic<bool> sidechain{false};

private:
    bool usualKey(const float* const* key, float* const* outputs, int n) const
    {
        const std::uintptr_t reach = static_cast<std::uintptr_t>(n) * sizeof(float) - 1;
        const std::uintptr_t span = 2 * reach + 1;
        const auto apart = [reach, span](const float* a, const float* b)
        { return reinterpret_cast<std::uintptr_t>(a) - reinterpret_cast<std::uintptr_t>(b) + reach >= span; };
        const float* k0 = key[0];
        const float* out0 = outputs[0];
        if (numChannels == 1)
            return k0 != nullptr && apart(k0, out0);
        const float* k1 = key[1];
        const float* out1 = outputs[1];
        return k0 != nullptr && k1 != nullptr && apart(k0, out0) && apart(k0, out1) && apart(k1, out0) &&
               apart(k1, out1);
    }
    // Out of line: every other keyed call.
    bool processKeyed(const float* const* inputs, float* const* outputs, int n, const float* const* key,
                      int keyChannels);
    // Written by the audio thread, read by any.
    std::atomic<bool> keyArrived{false};
    // Where key runs that an output overlaps go: numChannels runs of scratchFrames, written by
    // prepare, used by the audio thread.
    std::vector<float> keyScratch;
};
} // namespace dovrik
