// One sub-block of 1024 frames through the plug-in's block processing with a bypass switch in it
// (compute into the scratch area, two ramps and a sum per channel), beside the same sub-block
// compressed in place without a switch. Each iteration first copies the loud signal into the
// block, since a crossfade works in place; the copy is part of both figures.

#include "Benchmarks.h"
#include "Signals.h"

#include "BlockProcessing.h"
#include "CompressorWrapper.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace dovrik_bench
{

namespace
{

constexpr int subBlock = dovrik::maxSubBlock;

void subBlocks(benchmark::State& state, int channels, bool switchEveryBlock)
{
    dovrik_compressor::Compressor_wrapper compressor(static_cast<float>(sampleRate), channels);
    dovrik::BlockProcessor processor(compressor, channels);
    std::atomic<bool> bypass{false};
    const auto& signal = loudSignal();
    std::vector<float> left(subBlock);
    std::vector<float> right(subBlock);
    float* runs[2] = {left.data(), right.data()};
    int offset = 0;
    for (auto _ : state)
    {
        std::copy_n(signal.left.begin() + offset, subBlock, left.begin());
        std::copy_n(signal.right.begin() + offset, subBlock, right.begin());
        if (switchEveryBlock)
            bypass.store(!bypass.load(std::memory_order_relaxed), std::memory_order_relaxed);
        processor.processBlock(runs, subBlock, bypass);
        benchmark::ClobberMemory();
        offset = (offset + subBlock) % signalFrames;
    }
}

} // namespace

void registerCrossfadeBenchmarks(const RunSettings& settings)
{
    for (const int channels : {2, 1})
    {
        const std::string layout = channels == 2 ? "stereo/" : "mono/";
        registerFrames("crossfade/" + layout + std::to_string(subBlock), subBlock, settings,
                       [channels](benchmark::State& state) { subBlocks(state, channels, true); });
        registerFrames("subblock/" + layout + std::to_string(subBlock), subBlock, settings,
                       [channels](benchmark::State& state) { subBlocks(state, channels, false); });
    }
}

} // namespace dovrik_bench
