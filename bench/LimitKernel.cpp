// The speed limit of any bit-exact implementation: the envelope follower is the one recursion whose
// chain (compare and select, two products and a sum) cannot be shortened without changing the
// output bits, so a loop that runs only it, with the level it needs, bounds every other figure.

#include "Benchmarks.h"
#include "Signals.h"

#include "Coefficients.h"
#include "Constants.h"

#include <cmath>

namespace dovrik_bench
{

namespace
{

constexpr int blockFrames = 512;

// Kept out of line so that the loop is measured as compiled on its own.
[[gnu::noinline]] float envelopeOnly(const float* x0, const float* x1, float* envelope, int n, float e,
                                     float pole, float weight)
{
    for (int i = 0; i < n; ++i)
    {
        const float level = std::abs(x0[i]) + std::abs(x1[i]);
        const float peak = level > e ? level : e;
        e = peak * pole + level * weight;
        envelope[i] = e;
    }
    return e;
}

void limitKernel(benchmark::State& state)
{
    const auto& signal = loudSignal();
    const auto c = dovrik_compressor::computeCoefficients(
        {dovrik_compressor::constants::defaultRatio, dovrik_compressor::constants::defaultThreshold,
         dovrik_compressor::constants::defaultAttack, dovrik_compressor::constants::defaultRelease,
         dovrik_compressor::constants::defaultOutputGain},
        1.0f / 48000.0f, 2.0f / 48000.0f);
    std::vector<float> envelope(blockFrames);
    float e = 0.0f;
    int offset = 0;
    for (auto _ : state)
    {
        e = envelopeOnly(signal.left.data() + offset, signal.right.data() + offset, envelope.data(),
                         blockFrames, e, c.releasePole, c.releaseWeight);
        benchmark::DoNotOptimize(e);
        benchmark::ClobberMemory();
        offset = (offset + blockFrames) % signalFrames;
    }
}

} // namespace

void registerLimitKernel(const RunSettings& settings)
{
    registerFrames(limitKernelName, blockFrames, settings, limitKernel);
}

} // namespace dovrik_bench
