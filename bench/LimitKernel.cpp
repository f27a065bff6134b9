// The speed limit of any bit-exact implementation: the envelope follower is the one recursion whose
// chain (compare and select, two products and a sum) cannot be shortened without changing the
// output bits, so a loop that runs only it, with the level it needs, bounds every other figure.

#include "Benchmarks.h"
#include "EnvelopeKernel.h"
#include "Signals.h"

namespace dovrik_bench
{

namespace
{

constexpr int blockFrames = 512;

void limitKernel(benchmark::State& state)
{
    const auto& signal = loudSignal();
    const auto c = defaultCoefficients();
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
