#include "BlockProcessing.h"

#include "ComputePipeline.h"
#include "FiniteHold.h"

#include <algorithm>

namespace dovrik
{
namespace
{
// processed * a + dry * b, each product rounded, processed first, held finite, with the ramps' gains
// as two arrays. Compiled twice, for the baseline and for AVX2 (eight lanes instead of four, the same
// operations and bits), and picked as compute's form is (a dispatch at run time rather than an
// ifunc, which the sanitizer builds cannot take).
[[gnu::always_inline]] inline void mixLanes(const float* processed, const float* a, float* dry,
                                            const float* b, int n)
{
    for (int i = 0; i < n; ++i)
        dry[i] = dovrik_compressor::holdFinite(processed[i] * a[i] + dry[i] * b[i]);
}

void mixBaseline(const float* processed, const float* a, float* dry, const float* b, int n)
{
    mixLanes(processed, a, dry, b, n);
}

__attribute__((target("avx2"))) void mixAvx2(const float* processed, const float* a, float* dry,
                                             const float* b, int n)
{
    mixLanes(processed, a, dry, b, n);
}

void mix(const float* processed, const float* a, float* dry, const float* b, int n)
{
    if (dovrik_compressor::pipelineForm() == dovrik_compressor::PipelineForm::avx2)
        mixAvx2(processed, a, dry, b, n);
    else
        mixBaseline(processed, a, dry, b, n);
}
} // namespace

void CrossfadeRamps::prepare(int n)
{
    if (n == length)
        return;
    const float denominator = static_cast<float>(n) + 1.0f;
    for (int i = 0; i < n; ++i)
        rising[i] = (static_cast<float>(i) + 1.0f) / denominator;
    float g = static_cast<float>(n) / denominator;
    const float d = g - static_cast<float>(n - 1) / denominator;
    for (int i = 0; i < n; ++i)
    {
        falling[i] = g;
        g -= d;
    }
    length = n;
}

void CrossfadeRamps::toProcessed(const float* processed, float* dry) const
{
    mix(processed, rising, dry, falling, length);
}

void CrossfadeRamps::toDry(const float* processed, float* dry) const
{
    mix(processed, falling, dry, rising, length);
}

BlockProcessor::BlockProcessor(dovrik_compressor::Compressor_wrapper& compressorToUse, int channels)
    : compressor(compressorToUse), numChannels(std::clamp(channels, 1, 2))
{
}

void BlockProcessor::processBlock(const float* const* inputs, float* const* outputs, int n,
                                  const std::atomic<bool>& bypass)
{
    // The usual host block: one sub-block, compressed, no switch.
    if (n > 0 && n <= maxSubBlock && crossfade.outputProcessed && !bypass.load(std::memory_order_relaxed))
    {
        compressor.compute(n, inputs, outputs);
        return;
    }
    if (n > 0)
        processOtherBlock(inputs, outputs, n, bypass, nullptr);
}

void BlockProcessor::processBlock(const float* const* inputs, float* const* outputs, int n,
                                  const std::atomic<bool>& bypass, const float* const* key)
{
    if (key == nullptr)
    {
        processBlock(inputs, outputs, n, bypass);
        return;
    }
    if (n > 0 && n <= maxSubBlock && crossfade.outputProcessed && !bypass.load(std::memory_order_relaxed))
    {
        compressor.computeKeyed(n, inputs, key, outputs);
        return;
    }
    if (n > 0)
        processOtherBlock(inputs, outputs, n, bypass, key);
}

// Out of line, so that the usual host block does not set up this one's stack frame.
__attribute__((noinline)) void BlockProcessor::processOtherBlock(const float* const* inputs,
                                                                 float* const* outputs, int n,
                                                                 const std::atomic<bool>& bypass,
                                                                 const float* const* key)
{
    const bool bypassed = bypass.load(std::memory_order_relaxed);
    const float* in[2] = {inputs[0], numChannels > 1 ? inputs[1] : nullptr};
    float* out[2] = {outputs[0], numChannels > 1 ? outputs[1] : nullptr};
    if (bypassed && !crossfade.outputProcessed)
    {
        passThrough(in, out, n);
        return;
    }
    if (n <= maxSubBlock) // one sub-block, reading bypass again as any sub-block does
    {
        processSubBlock(in, out, n, bypass, key);
        return;
    }
    for (int start = 0; start < n; start += maxSubBlock)
    {
        const int len = std::min(maxSubBlock, n - start);
        const float* subIn[2] = {in[0] + start, in[1] != nullptr ? in[1] + start : nullptr};
        float* subOut[2] = {out[0] + start, out[1] != nullptr ? out[1] + start : nullptr};
        const float* subKey[2] = {};
        if (key != nullptr)
            for (int c = 0; c < numChannels; ++c)
                subKey[c] = key[c] + start;
        processSubBlock(subIn, subOut, len, bypass, key != nullptr ? subKey : nullptr);
    }
}

void BlockProcessor::processSubBlock(const float* const* in, float* const* out, int len,
                                     const std::atomic<bool>& bypass, const float* const* key)
{
    const bool active = !bypass.load(std::memory_order_relaxed);

    if (active && crossfade.outputProcessed)
    {
        compressor.computeKeyed(len, in, key, out);
        return;
    }
    if (!active && crossfade.outputDry)
    {
        passThrough(in, out, len);
        return;
    }
    switchSubBlock(in, out, len, active, key);
}

void BlockProcessor::passThrough(const float* const* in, float* const* out, int len) const
{
    for (int c = 0; c < numChannels; ++c)
        if (out[c] != in[c])
            std::copy_n(in[c], len, out[c]);
}

// Out of line, so that the usual sub-block does not set up the scratch area's stack frame.
__attribute__((noinline)) void BlockProcessor::switchSubBlock(const float* const* dry, float* const* runs,
                                                              int len, bool active, const float* const* key)
{
    // The dry signal goes to the outputs; the compressor reads it there and writes into the
    // scratch, channel c at offset c * len. A key shares no sample with the outputs, so it is
    // still whole.
    passThrough(dry, runs, len);
    float scratch[2 * maxSubBlock];
    const float* in[2] = {runs[0], runs[1]};
    float* out[2] = {scratch, scratch + len};
    compressor.computeKeyed(len, in, key, out);

    ramps.prepare(len);
    for (int c = 0; c < numChannels; ++c)
    {
        if (active)
            ramps.toProcessed(out[c], runs[c]);
        else
            ramps.toDry(out[c], runs[c]);
    }
    crossfade = active ? State{true, false} : State{false, true};
}
} // namespace dovrik
