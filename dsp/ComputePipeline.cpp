#include "ComputePipeline.h"

#include "Constants.h"
#include "DbApproximation.h"
#include "FiniteHold.h"
#include "PackedStages.h"
#include "RelaxedFloat.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace dovrik_compressor
{

namespace
{

constexpr int chunkSize = constants::chunkSize;
constexpr int memorySize = 4;
static_assert(chunkSize % packed::Avx2Lanes::lanes == 0 && chunkSize % packed::Sse2Lanes::lanes == 0);

using Memory = std::array<float, memorySize>;

// One stage's outputs for a chunk, preceded by the stage's memory: element memorySize + i is
// sample i, so the memory is always the four values before the chunk.
struct StageBuffer
{
    alignas(16) std::array<float, memorySize + chunkSize> values;

    explicit StageBuffer(const Memory& memory) noexcept
    {
        std::copy(memory.begin(), memory.end(), values.begin());
    }
    float* samples() noexcept { return values.data() + memorySize; }
    float newest() const noexcept { return values[memorySize - 1]; }
    // After a chunk of n samples: its four newest values, in sample order, become the memory; for a
    // chunk shorter than four samples the older ones come from the previous memory.
    void advance(int n) noexcept { std::copy_n(values.begin() + n, memorySize, values.begin()); }
    void store(Memory& memory) const noexcept { std::copy_n(values.begin(), memorySize, memory.begin()); }
};

// Hard knee: no change below the threshold, slope s per dB above it.
[[gnu::always_inline]] inline float staticCurve(float levelDb, float threshold, float slope) noexcept
{
    float d = levelDb - threshold;
    d = d > 0.0f ? d : 0.0f;
    return d * slope;
}

// The packed loops take whole groups of L::lanes samples and leave the rest to the scalar form.

template <int NumChannels, class L>
[[gnu::always_inline]] inline void computeLevels(const float* const* inputs, int offset, int n,
                                                 float* level) noexcept
{
    const float* x0 = inputs[0] + offset;
    const float* x1 = inputs[NumChannels - 1] + offset;
    int i = 0;
    for (; i + L::lanes <= n; i += L::lanes)
        packed::store<L>(level + i, NumChannels == 2 ? packed::stereoLevel<L>(x0 + i, x1 + i)
                                                     : packed::monoLevel<L>(x0 + i));
    for (; i < n; ++i)
        level[i] = NumChannels == 2 ? std::abs(x0[i]) + std::abs(x1[i]) : std::abs(x0[i]);
}

template <class L>
[[gnu::always_inline]] inline void computeGainChanges(const float* smoothed, int n, const Coefficients& c,
                                                      float* gainChange) noexcept
{
    int i = 0;
    for (; i + L::lanes <= n; i += L::lanes)
        packed::store<L>(
            gainChange + i,
            packed::gainChange<L>(packed::levelToDb<L>(packed::load<L>(smoothed + i)), c.threshold, c.slope));
    for (; i < n; ++i)
        gainChange[i] = staticCurve(levelToDb(smoothed[i]), c.threshold, c.slope);
}

template <int NumChannels, class L>
[[gnu::always_inline]] inline void computeOutputs(const float* const* inputs, float* const* outputs,
                                                  int offset, int n, const float* gainSmoothed,
                                                  const float* makeup) noexcept
{
    int i = 0;
    for (; i + L::lanes <= n; i += L::lanes)
    {
        const auto gain = packed::dbToGain<L>(packed::load<L>(gainSmoothed + i));
        const auto m = packed::load<L>(makeup + i);
        for (int ch = 0; ch < NumChannels; ++ch)
            packed::applyGain<L>(inputs[ch] + offset + i, outputs[ch] + offset + i, m, gain);
    }
    for (; i < n; ++i)
    {
        const float gain = dbToGain(gainSmoothed[i]);
        for (int ch = 0; ch < NumChannels; ++ch)
            outputs[ch][offset + i] = holdFinite((inputs[ch][offset + i] * makeup[i]) * gain);
    }
}

// The four recursions (envelope, attack, gain and make-up smoothers) are the only steps that need
// the previous sample; everything else runs L::lanes samples at a time. The gain smoother needs the
// attack smoother's output through the dB conversion and the static curve, so the chunks go through
// a two-stage pipeline: one scalar loop runs the envelope and attack smoother of chunk j (the front)
// together with the gain and make-up smoothers of chunk j - 1 (the back), and their four
// dependency chains overlap in the processor instead of running one after the other. Between two
// full chunks the packed steps are woven into that loop, L::lanes samples at a time, so that they are
// issued while the chains wait on their latencies. Each step still sees exactly the values that the
// stage-by-stage order gives it, so every result is the same.
//
// Every input sample is read by the level step before the output of that sample (or a later one)
// is written, and the output step reads x[i] before it writes y[i], so an output buffer may be its
// own channel's input buffer.
template <int NumChannels, class L>
[[gnu::always_inline]] inline void computeChunks(const PipelineState& state, const Coefficients& c, int count,
                                                 const float* const* inputs, float* const* outputs) noexcept
{
    // Levels and gain changes of two chunks: the front chunk's and the back chunk's (or the next
    // front chunk's), swapped at every step.
    alignas(32) float levels[2][chunkSize];
    alignas(32) float gainChanges[2][chunkSize];
    StageBuffer envelope(state.envelopeMemory);
    StageBuffer smoothed(state.attackMemory);
    StageBuffer gainSmoothed(state.gainMemory);
    StageBuffer makeup(state.makeupMemory);

    // Each smoother's previous output, carried in registers from sample to sample.
    float e = envelope.newest();
    float s = smoothed.newest();
    float k = gainSmoothed.newest();
    float m = makeup.newest();

    int front = 0;
    int frontCount = std::min(chunkSize, count);
    int back = 0;
    int backCount = 0;
    int current = 0;
    bool frontLevelsReady = false;
    while (frontCount > 0 || backCount > 0)
    {
        float* const level = levels[current];
        float* const nextLevel = levels[1 - current];
        float* const frontGainChange = gainChanges[current];
        const float* const backGainChange = gainChanges[1 - current];
        float* const E = envelope.samples();
        float* const S = smoothed.samples();
        float* const K = gainSmoothed.samples();
        float* const M = makeup.samples();

        const auto frontStep = [&](int i) __attribute__((always_inline))
        {
            // A rising level is taken at once, a falling one decays with the release pole.
            const float l = level[i];
            const float peak = l > e ? l : e;
            e = peak * c.releasePole + l * c.releaseWeight;
            s = c.attackWeight * e + c.attackPole * s;
            E[i] = e;
            S[i] = s;
        };
        const auto backStep = [&](int i) __attribute__((always_inline))
        {
            k = c.gainWeight * backGainChange[i] + c.gainPole * k;
            m = m * constants::makeupPole + c.makeupTarget;
            K[i] = k;
            M[i] = m;
        };

        if (!frontLevelsReady)
            computeLevels<NumChannels, L>(inputs, front, frontCount, level);

        const bool woven =
            frontCount == chunkSize && backCount == chunkSize && front + 2 * chunkSize <= count;
        if (woven)
        {
            constexpr int lanes = L::lanes;
            for (int q = 0; q < chunkSize; q += lanes)
            {
                for (int i = q; i < q + lanes; ++i)
                {
                    frontStep(i);
                    backStep(i);
                }
                computeLevels<NumChannels, L>(inputs, front + chunkSize + q, lanes, nextLevel + q);
                if (q > 0)
                {
                    const int p = q - lanes;
                    computeGainChanges<L>(S + p, lanes, c, frontGainChange + p);
                    computeOutputs<NumChannels, L>(inputs, outputs, back + p, lanes, K + p, M + p);
                }
            }
            constexpr int p = chunkSize - lanes;
            computeGainChanges<L>(S + p, lanes, c, frontGainChange + p);
            computeOutputs<NumChannels, L>(inputs, outputs, back + p, lanes, K + p, M + p);
        }
        else
        {
            const int both = std::min(frontCount, backCount);
            for (int i = 0; i < both; ++i)
            {
                frontStep(i);
                backStep(i);
            }
            for (int i = both; i < frontCount; ++i)
                frontStep(i);
            for (int i = both; i < backCount; ++i)
                backStep(i);
            if (backCount > 0)
                computeOutputs<NumChannels, L>(inputs, outputs, back, backCount, K, M);
            if (frontCount > 0)
                computeGainChanges<L>(S, frontCount, c, frontGainChange);
        }
        frontLevelsReady = woven;

        if (backCount > 0)
        {
            gainSmoothed.advance(backCount);
            makeup.advance(backCount);
        }
        if (frontCount > 0)
        {
            storeRelaxed(state.levelMeter, levelToDb(S[frontCount - 1]));
            storeRelaxed(state.gainMeter, frontGainChange[frontCount - 1]);
            envelope.advance(frontCount);
            smoothed.advance(frontCount);
        }

        current = 1 - current;
        back = front;
        backCount = frontCount;
        front += frontCount;
        frontCount = std::min(chunkSize, count - front);
    }

    envelope.store(state.envelopeMemory);
    smoothed.store(state.attackMemory);
    gainSmoothed.store(state.gainMemory);
    makeup.store(state.makeupMemory);
}

// The same loop twice: four lanes for the x86-64 baseline (SSE2), and eight lanes for processors
// with AVX2, whose three-operand instructions also spare the register copies.
void stereoBaseline(const PipelineState& state, const Coefficients& c, int count, const float* const* inputs,
                    float* const* outputs) noexcept
{
    computeChunks<2, packed::Sse2Lanes>(state, c, count, inputs, outputs);
}

void monoBaseline(const PipelineState& state, const Coefficients& c, int count, const float* const* inputs,
                  float* const* outputs) noexcept
{
    computeChunks<1, packed::Sse2Lanes>(state, c, count, inputs, outputs);
}

__attribute__((target("avx2"))) void stereoAvx2(const PipelineState& state, const Coefficients& c, int count,
                                                const float* const* inputs, float* const* outputs) noexcept
{
    computeChunks<2, packed::Avx2Lanes>(state, c, count, inputs, outputs);
}

__attribute__((target("avx2"))) void monoAvx2(const PipelineState& state, const Coefficients& c, int count,
                                              const float* const* inputs, float* const* outputs) noexcept
{
    computeChunks<1, packed::Avx2Lanes>(state, c, count, inputs, outputs);
}

// Set while the library's static objects are made; the feature data must be filled in first there.
const bool hasAvx2 = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
// Any thread, relaxed; set only by tests, never while compute runs.
std::atomic<bool> baselineForced{false};

bool useAvx2() noexcept
{
    return hasAvx2 && !baselineForced.load(std::memory_order_relaxed);
}

} // namespace

PipelineForm pipelineForm() noexcept
{
    return useAvx2() ? PipelineForm::avx2 : PipelineForm::baseline;
}

void forceBaselinePipeline(bool forced) noexcept
{
    baselineForced.store(forced, std::memory_order_relaxed);
}

void computeStereo(const PipelineState& state, const Coefficients& c, int count, const float* const* inputs,
                   float* const* outputs) noexcept
{
    if (useAvx2())
        stereoAvx2(state, c, count, inputs, outputs);
    else
        stereoBaseline(state, c, count, inputs, outputs);
}

void computeMono(const PipelineState& state, const Coefficients& c, int count, const float* const* inputs,
                 float* const* outputs) noexcept
{
    if (useAvx2())
        monoAvx2(state, c, count, inputs, outputs);
    else
        monoBaseline(state, c, count, inputs, outputs);
}

} // namespace dovrik_compressor
