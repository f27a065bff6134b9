// How a host block reaches the compressor: sub-blocks of at most 1024 samples, each compressed in
// place, and the plug-in's own Bypass carried out as one linear crossfade over the first sub-block
// that sees a new value. Framework-free, so the tests and benchmarks run it as the plug-in does.
#pragma once

#include "CompressorWrapper.h"

#include <atomic>

namespace dovrik
{
inline constexpr int maxSubBlock = 1024;

// The bypass crossfade's two ramps for one length n, in single precision: the fade-in's gain i is
// (i + 1) / (n + 1); the fade-out's start at n / (n + 1) and step down by n / (n + 1) - (n - 1) /
// (n + 1), one subtraction after the other. Formed once and applied to any number of runs; the
// fade-out's chain is why they are kept until the length changes.
class CrossfadeRamps
{
public:
    // Audio thread. 1 <= n <= maxSubBlock.
    void prepare(int n);
    // Mix n samples, n as last prepared, of a processed run into the dry run, which takes the
    // result: processed * fade-in + dry * fade-out, or the other way round. Audio thread.
    void toProcessed(const float* processed, float* dry) const;
    void toDry(const float* processed, float* dry) const;

private:
    alignas(32) float rising[maxSubBlock];  // the fade-in's gains
    alignas(32) float falling[maxSubBlock]; // the fade-out's gains
    int length = 0;
};

class BlockProcessor
{
public:
    BlockProcessor(dovrik_compressor::Compressor_wrapper& compressor, int numChannels);

    // Processes the first numChannels runs of n samples in place; reads bypass once per sub-block.
    // Audio thread.
    void processBlock(float* const* channels, int n, const std::atomic<bool>& bypass)
    {
        processBlock(channels, channels, n, bypass);
    }
    // The same from inputs into outputs, with the same bits. Each output is its own input or a run
    // that overlaps no input. Audio thread.
    void processBlock(const float* const* inputs, float* const* outputs, int n,
                      const std::atomic<bool>& bypass);
    // The same with the compressor's detector fed from key: numChannels runs of n samples, none of
    // which shares a sample with an output run (computeKeyed). A null key is the call above. Audio
    // thread.
    void processBlock(const float* const* inputs, float* const* outputs, int n,
                      const std::atomic<bool>& bypass, const float* const* key);

    // The crossfade state: which signal the last audio written was. Audio thread only; the two
    // always change together.
    struct State
    {
        bool outputProcessed = true;
        bool outputDry = false;
    };
    State state() const { return crossfade; }

private:
    // key: null, or the detector's runs as processBlock takes them.
    void processOtherBlock(const float* const* inputs, float* const* outputs, int n,
                           const std::atomic<bool>& bypass, const float* const* key);
    void processSubBlock(const float* const* in, float* const* out, int len, const std::atomic<bool>& bypass,
                         const float* const* key);
    // The sub-block that carries a switch: compress into a scratch area, then crossfade.
    void switchSubBlock(const float* const* in, float* const* runs, int len, bool active,
                        const float* const* key);
    // The dry signal: the inputs' runs of len samples copied to the outputs where they differ.
    void passThrough(const float* const* in, float* const* out, int len) const;

    dovrik_compressor::Compressor_wrapper& compressor;
    const int numChannels;
    State crossfade;
    CrossfadeRamps ramps; // audio thread only
};
} // namespace dovrik
