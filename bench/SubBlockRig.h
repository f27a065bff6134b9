#pragma once
// The crossfade scenario of both the wall-clock and the instruction measurements: one sub-block of
// 1024 frames of the loud signal per call through the plug-in's block processing, with a bypass
// switch in every call (compute into the scratch area, two ramps and a sum per channel) or in none
// (compressed in place).

#include "BlockProcessing.h"
#include "CompressorWrapper.h"

#include <atomic>
#include <vector>

namespace dovrik_bench
{

class SubBlockRig
{
public:
    static constexpr int frames = dovrik::maxSubBlock;

    SubBlockRig(int channels, bool switchEveryBlock);

    // Copies the next frames of the signal into the block, since a crossfade works in place (the
    // copy is part of every figure), switches if asked and processes the block.
    void processBlock();

private:
    dovrik_compressor::Compressor_wrapper compressor;
    dovrik::BlockProcessor processor;
    std::atomic<bool> bypass{false};
    const bool switchEveryBlock;
    std::vector<float> left;
    std::vector<float> right;
    float* runs[2];
    int offset = 0;
};

} // namespace dovrik_bench
