// How a host block reaches the compressor: sub-blocks of at most 1024 samples, each compressed in
// place, and the plug-in's own Bypass carried out as one linear crossfade over the first sub-block
// that sees a new value. Framework-free, so the tests and benchmarks run it as the plug-in does.
#pragma once

#include "CompressorWrapper.h"

#include <atomic>

namespace dovrik
{
inline constexpr int maxSubBlock = 1024;

// Ramps, in place, single precision. Audio thread.
void fadeIn(float* run, int n);
void fadeOut(float* run, int n);
// Mix a processed run into the dry run; the result replaces the dry run. Audio thread.
void crossfadeToProcessed(float* processed, float* dry, int n);
void crossfadeToDry(float* processed, float* dry, int n);

class BlockProcessor
{
public:
    BlockProcessor(dovrik_compressor::Compressor_wrapper& compressor, int numChannels);

    // Processes the first numChannels runs of n samples in place; reads bypass once per sub-block.
    // Audio thread.
    void processBlock(float* const* channels, int n, const std::atomic<bool>& bypass);

    // The crossfade state: which signal the last audio written was. Audio thread only; the two
    // always change together.
    struct State
    {
        bool outputProcessed = true;
        bool outputDry = false;
    };
    State state() const { return crossfade; }

private:
    void processSubBlock(float* const* runs, int len, const std::atomic<bool>& bypass);

    dovrik_compressor::Compressor_wrapper& compressor;
    const int numChannels;
    State crossfade;
};
} // namespace dovrik
