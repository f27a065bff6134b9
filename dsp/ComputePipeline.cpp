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

// Hard knee: no change below the threshold, slope s per dB above it.
[[gnu::always_inline]] inline float staticCurve(float levelDb, float threshold, float slope) noexcept
{
    float d = levelDb - threshold;
    d = d > 0.0f ? d : 0.0f;
    return d * slope;
}

// The gain change of one attack-smoother value, computed in the low lane of a vector register, which
// spares the scalar form's trip of the bit pattern through an integer register; same bits.
[[gnu::always_inline]] inline float gainChangeOf(float smoothed, const Coefficients& c) noexcept
{
    using L = packed::Sse2Lanes;
    return _mm_cvtss_f32(
        packed::gainChange<L>(packed::levelToDb<L>(_mm_set_ss(smoothed)), c.threshold, c.slope));
}

// The packed loops take whole groups of L::lanes samples and leave the rest to the scalar form.

// The levels of the detector's signal: the inputs, or the key. A key's level that is not finite (a
// NaN or an infinity in the key, or two huge key samples whose sum overflows) counts as silence, +0,
// so that a broken key never reaches the smoothers; the input's own levels stay as they are, and a
// non-finite input clears the memories at the end of the call as before.
template <int NumChannels, class L, bool Keyed>
[[gnu::always_inline]] inline void computeLevels(const float* const* detected, int offset, int n,
                                                 float* level) noexcept
{
    const float* x0 = detected[0] + offset;
    const float* x1 = detected[NumChannels - 1] + offset;
    int i = 0;
    for (; i + L::lanes <= n; i += L::lanes)
    {
        const auto l =
            NumChannels == 2 ? packed::stereoLevel<L>(x0 + i, x1 + i) : packed::monoLevel<L>(x0 + i);
        packed::store<L>(level + i, Keyed ? packed::finiteOrZero<L>(l) : l);
    }
    for (; i < n; ++i)
    {
        const float l = NumChannels == 2 ? std::abs(x0[i]) + std::abs(x1[i]) : std::abs(x0[i]);
        level[i] = Keyed ? finiteOrZero(l) : l;
    }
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
        const auto m = packed::zeroedMakeup<L>(packed::load<L>(makeup + i), gain);
        for (int ch = 0; ch < NumChannels; ++ch)
            packed::applyGain<L>(inputs[ch] + offset + i, outputs[ch] + offset + i, m, gain);
    }
    for (; i < n; ++i)
    {
        const float gain = dbToGain(gainSmoothed[i]);
        const float m = zeroedMakeup(makeup[i], gain);
        for (int ch = 0; ch < NumChannels; ++ch)
            outputs[ch][offset + i] = holdFinite((inputs[ch][offset + i] * m) * gain);
    }
}

// The samples of one call go in groups of eight. Each stage's values of the recent groups live in a
// ring of ringSize slots, sample i in slot i mod ringSize; the four slots before sample 0 hold the
// stage's memory, so the last four values of a stage, the memory it leaves, are always slots
// count - 4 .. count - 1, also when the call is shorter than four samples.
constexpr int groupSize = 8;
constexpr int ringSize = 64;
// How many groups the back stage runs behind the front: its gain changes are then ready a whole
// step before it needs them, so neither chain waits on the other (one group behind measured slower).
constexpr int lagGroups = 2;
static_assert(chunkSize % groupSize == 0 && groupSize % packed::Avx2Lanes::lanes == 0 &&
              groupSize % packed::Sse2Lanes::lanes == 0 && ringSize % groupSize == 0 &&
              ringSize >= (lagGroups + 3) * groupSize);

[[gnu::always_inline]] inline int slot(int i) noexcept
{
    return (i + ringSize) & (ringSize - 1);
}

struct Ring
{
    alignas(32) float values[ringSize];

    void seed(const Memory& memory) noexcept
    {
        std::copy(memory.begin(), memory.end(), values + ringSize - 4);
    }
    float* at(int i) noexcept { return values + slot(i); }
    void store(int count, Memory& memory) const noexcept
    {
        const int first = slot(count - memorySize);
        if (first <= ringSize - memorySize)
            std::copy_n(values + first, memorySize, memory.begin());
        else
            for (int j = 0; j < memorySize; ++j)
                memory[static_cast<std::size_t>(j)] = values[slot(count - memorySize + j)];
    }
};

// The four recursions (envelope, attack, gain and make-up smoothers) are the only steps that need
// the previous sample; everything else runs L::lanes samples at a time. The gain smoother needs the
// attack smoother's output through the dB conversion and the static curve, so the groups go through
// a pipeline: one scalar loop runs the envelope and attack smoother of group t (the front) together
// with the gain and make-up smoothers of group t - lagGroups (the back), so that their four
// dependency chains overlap in the processor instead of running one after the other; beside that
// loop the packed steps run (the levels of group t + 1, the gain changes of group t - 1, the outputs
// of group t - lagGroups - 1), issued while the chains wait on their latencies. Only the last few
// groups of a call have nothing to overlap with, where a whole chunk of 32 samples had before. Each
// step still sees exactly the values that the stage-by-stage order gives it, so every result is the
// same. The meters are written when a group ends a chunk of 32 samples, or the call.
//
// Every input sample is read by the level step before the output of that sample (or a later one)
// is written, and the output step reads x[i] before it writes y[i], so an output buffer may be its
// own channel's input buffer. With a key (Keyed), the level step reads the key instead, group t + 1
// while outputs of group t - 3 are written: a key run must share no sample with an output run.
template <int NumChannels, class L, bool Keyed>
[[gnu::always_inline]] inline void computeGroups(const PipelineState& state, const Coefficients& coefficients,
                                                 int count, const float* const* inputs,
                                                 const float* const* key, float* const* outputs) noexcept
{
    // A copy the output stores cannot alias, so the coefficients stay in registers.
    const Coefficients c = coefficients;
    Ring level;
    Ring envelope;
    Ring smoothed;
    Ring gainChange;
    Ring gainSmoothed;
    Ring makeup;
    envelope.seed(state.envelopeMemory);
    smoothed.seed(state.attackMemory);
    gainSmoothed.seed(state.gainMemory);
    makeup.seed(state.makeupMemory);

    // Each smoother's previous output, carried in registers from sample to sample.
    float e = state.envelopeMemory[3];
    float s = state.attackMemory[3];
    float k = state.gainMemory[3];
    float m = state.makeupMemory[3];

    // The front's and the back's step for one sample, on slot pointers of its group.
    const auto front = [&](const float* l, float* E, float* S) __attribute__((always_inline))
    {
        // A rising level is taken at once, a falling one decays with the release pole.
        const float peak = *l > e ? *l : e;
        e = peak * c.releasePole + *l * c.releaseWeight;
        s = c.attackWeight * e + c.attackPole * s;
        *E = e;
        *S = s;
    };
    const auto back = [&](const float* g, float* K, float* M) __attribute__((always_inline))
    {
        k = c.gainWeight * *g + c.gainPole * k;
        m = m * constants::makeupPole + c.makeupTarget;
        *K = k;
        *M = m;
    };
    // Fronts of the group at frontStart (its first frontCount samples) beside the backs of the
    // group at backStart (its first backCount samples).
    const auto chains = [&](int frontStart, int frontCount, int backStart, int backCount)
        __attribute__((always_inline))
    {
        const float* const l = level.at(frontStart);
        float* const E = envelope.at(frontStart);
        float* const S = smoothed.at(frontStart);
        const float* const g = gainChange.at(backStart);
        float* const K = gainSmoothed.at(backStart);
        float* const M = makeup.at(backStart);
        for (int j = 0; j < groupSize; ++j)
        {
            if (j < frontCount)
                front(l + j, E + j, S + j);
            if (j < backCount)
                back(g + j, K + j, M + j);
        }
    };
    const auto levels = [&](int start, int n) __attribute__((always_inline))
    {
        computeLevels<NumChannels, L, Keyed>(Keyed ? key : inputs, start, n, level.at(start));
    };
    const auto gainChanges = [&](int start, int n) __attribute__((always_inline))
    {
        computeGainChanges<L>(smoothed.at(start), n, c, gainChange.at(start));
        const int end = start + n;
        if (end % chunkSize == 0 || end == count)
        {
            storeRelaxed(state.levelMeter, levelToDb(smoothed.values[slot(end - 1)]));
            storeRelaxed(state.gainMeter, gainChange.values[slot(end - 1)]);
        }
    };
    const auto outputsOf = [&](int start, int n) __attribute__((always_inline))
    {
        computeOutputs<NumChannels, L>(inputs, outputs, start, n, gainSmoothed.at(start), makeup.at(start));
    };

    const int groups = (count + groupSize - 1) / groupSize;
    const int lastCount = count - (groups - 1) * groupSize;
    const auto groupCount = [&](int g) __attribute__((always_inline))
    {
        return g < 0 || g >= groups ? 0 : g == groups - 1 ? lastCount : groupSize;
    };

    // Step t: the front of group t beside the back of group t - lagGroups, the levels of group
    // t + 1, the gain changes of group t - 1 and the outputs of group t - lagGroups - 1, where those
    // groups exist. The packed steps read values that scalar stores wrote one step before, when those
    // stores have left the processor's store buffer. Each part has a constant count where it is a
    // full group, the usual case, so that only the last group of a call runs loops of variable length.
    const auto step = [&](int t) __attribute__((always_inline))
    {
        const int frontCount = groupCount(t);
        const int backCount = groupCount(t - lagGroups);
        const int frontStart = t * groupSize;
        const int backStart = (t - lagGroups) * groupSize;
        if (frontCount == groupSize && backCount == groupSize)
            chains(frontStart, groupSize, backStart, groupSize);
        else if (frontCount == groupSize && backCount == 0)
            chains(frontStart, groupSize, backStart, 0);
        else if (frontCount == 0 && backCount == groupSize)
            chains(frontStart, 0, backStart, groupSize);
        else
            chains(frontStart, frontCount, backStart, backCount);
        const auto part = [&](int g, const auto& run) __attribute__((always_inline))
        {
            const int n = groupCount(g);
            if (n == groupSize)
                run(g * groupSize, groupSize);
            else if (n > 0)
                run(g * groupSize, n);
        };
        part(t + 1, levels);
        part(t - 1, gainChanges);
        part(t - lagGroups - 1, outputsOf);
    };

    if (groups <= 2)
    {
        // A call of at most two groups has no steady state for the pipeline to reach: one loop takes
        // each sample through the four recursions and its gain change, so the gain smoother follows
        // the envelope a few samples behind instead of starting after its last sample, and the call
        // ends soon after its last envelope value.
        levels(0, count);
        const float* const l = level.at(0);
        float* const E = envelope.at(0);
        float* const S = smoothed.at(0);
        float* const K = gainSmoothed.at(0);
        float* const M = makeup.at(0);
        float g = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            front(l + i, E + i, S + i);
            g = gainChangeOf(s, c);
            back(&g, K + i, M + i);
        }
        storeRelaxed(state.levelMeter, levelToDb(s));
        storeRelaxed(state.gainMeter, g);
        outputsOf(0, count);
    }
    else if (lastCount == groupSize && groups >= 4)
    {
        // Whole groups only, the usual host block: the same steps as below, written out with
        // constant counts and without the tests for groups that do not exist.
        static_assert(lagGroups == 2, "the steps below are written for a lag of two groups");
        constexpr int n = groupSize;
        levels(0, n);
        chains(0, n, 0, 0);
        levels(n, n);
        chains(n, n, 0, 0);
        levels(2 * n, n);
        gainChanges(0, n);
        int t = 2;
        for (; t + 1 < groups; ++t)
        {
            const int start = t * n;
            chains(start, n, start - 2 * n, n);
            levels(start + n, n);
            gainChanges(start - n, n);
            if (t >= 3)
                outputsOf(start - 3 * n, n);
        }
        const int last = (groups - 1) * n;
        chains(last, n, last - 2 * n, n);
        gainChanges(last - n, n);
        outputsOf(last - 3 * n, n);
        chains(0, 0, last - n, n);
        gainChanges(last, n);
        outputsOf(last - 2 * n, n);
        chains(0, 0, last, n);
        outputsOf(last - n, n);
        outputsOf(last, n);
    }
    else
    {
        levels(0, groupCount(0));
        int t = 0;
        for (; t < std::min(lagGroups + 1, groups); ++t)
            step(t);
        // Steps where every group concerned is a full one.
        for (; t + 2 < groups; ++t)
        {
            const int start = t * groupSize;
            const int backStart = start - lagGroups * groupSize;
            chains(start, groupSize, backStart, groupSize);
            levels(start + groupSize, groupSize);
            gainChanges(start - groupSize, groupSize);
            outputsOf(backStart - groupSize, groupSize);
        }
        for (; t < groups + lagGroups + 1; ++t)
            step(t);
    }

    envelope.store(count, state.envelopeMemory);
    smoothed.store(count, state.attackMemory);
    gainSmoothed.store(count, state.gainMemory);
    makeup.store(count, state.makeupMemory);
}

// The same loop twice: four lanes for the x86-64 baseline (SSE2), and eight lanes for processors
// with AVX2, whose three-operand instructions also spare the register copies; each with the inputs
// or a key as the detector's signal.
void stereoBaseline(const PipelineState& state, const Coefficients& c, int count, const float* const* inputs,
                    float* const* outputs) noexcept
{
    computeGroups<2, packed::Sse2Lanes, false>(state, c, count, inputs, nullptr, outputs);
}

void monoBaseline(const PipelineState& state, const Coefficients& c, int count, const float* const* inputs,
                  float* const* outputs) noexcept
{
    computeGroups<1, packed::Sse2Lanes, false>(state, c, count, inputs, nullptr, outputs);
}

__attribute__((target("avx2"))) void stereoAvx2(const PipelineState& state, const Coefficients& c, int count,
                                                const float* const* inputs, float* const* outputs) noexcept
{
    computeGroups<2, packed::Avx2Lanes, false>(state, c, count, inputs, nullptr, outputs);
}

__attribute__((target("avx2"))) void monoAvx2(const PipelineState& state, const Coefficients& c, int count,
                                              const float* const* inputs, float* const* outputs) noexcept
{
    computeGroups<1, packed::Avx2Lanes, false>(state, c, count, inputs, nullptr, outputs);
}

template <int NumChannels>
void keyedBaseline(const PipelineState& state, const Coefficients& c, int count, const float* const* inputs,
                   const float* const* key, float* const* outputs) noexcept
{
    computeGroups<NumChannels, packed::Sse2Lanes, true>(state, c, count, inputs, key, outputs);
}

template <int NumChannels>
__attribute__((target("avx2"))) void keyedAvx2(const PipelineState& state, const Coefficients& c, int count,
                                               const float* const* inputs, const float* const* key,
                                               float* const* outputs) noexcept
{
    computeGroups<NumChannels, packed::Avx2Lanes, true>(state, c, count, inputs, key, outputs);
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

void computeStereoKeyed(const PipelineState& state, const Coefficients& c, int count,
                        const float* const* inputs, const float* const* key, float* const* outputs) noexcept
{
    if (useAvx2())
        keyedAvx2<2>(state, c, count, inputs, key, outputs);
    else
        keyedBaseline<2>(state, c, count, inputs, key, outputs);
}

void computeMonoKeyed(const PipelineState& state, const Coefficients& c, int count,
                      const float* const* inputs, const float* const* key, float* const* outputs) noexcept
{
    if (useAvx2())
        keyedAvx2<1>(state, c, count, inputs, key, outputs);
    else
        keyedBaseline<1>(state, c, count, inputs, key, outputs);
}

} // namespace dovrik_compressor
