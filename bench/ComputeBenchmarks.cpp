// compute of the stereo and the mono block on the loud signal, at the call lengths a host's
// sub-blocks take: 32 samples (one chunk), 512 and 4096; at 512 also in the baseline (SSE2) form on a
// processor that would use AVX2.

#include "Benchmarks.h"
#include "Signals.h"

#include "CompressorWrapper.h"
#include "ComputePipeline.h"

#include <array>
#include <string>

namespace dovrik_bench
{

namespace
{

void computeBlocks(benchmark::State& state, int channels, int blockFrames, bool baseline = false)
{
    dovrik_compressor::forceBaselinePipeline(baseline);
    dovrik_compressor::Compressor_wrapper compressor(static_cast<float>(sampleRate), channels);
    const auto& signal = loudSignal();
    std::vector<float> left(static_cast<std::size_t>(blockFrames));
    std::vector<float> right(static_cast<std::size_t>(blockFrames));
    std::array<float*, 2> outputs{left.data(), right.data()};
    int offset = 0;
    for (auto _ : state)
    {
        const std::array<const float*, 2> inputs{signal.left.data() + offset, signal.right.data() + offset};
        compressor.compute(blockFrames, inputs.data(), outputs.data());
        benchmark::ClobberMemory();
        offset = (offset + blockFrames) % signalFrames;
    }
    dovrik_compressor::forceBaselinePipeline(false);
}

} // namespace

void registerComputeBenchmarks(const RunSettings& settings)
{
    for (const int channels : {2, 1})
        for (const int frames : {32, 512, 4096})
        {
            const std::string name =
                std::string("compute/") + (channels == 2 ? "stereo/" : "mono/") + std::to_string(frames);
            registerFrames(name, frames, settings,
                           [channels, frames](benchmark::State& state)
                           { computeBlocks(state, channels, frames); });
        }
    if (dovrik_compressor::pipelineForm() == dovrik_compressor::PipelineForm::avx2)
        for (const int channels : {2, 1})
            registerFrames(
                std::string("compute/") + (channels == 2 ? "stereo" : "mono") + "/512/sse2", 512, settings,
                [channels](benchmark::State& state) { computeBlocks(state, channels, 512, true); });
}

} // namespace dovrik_bench
