#pragma once
// The sample loop of the compressor's compute: the steps of one call over its chunks of 32
// samples, for two channels or one, with the memories and meters it updates.

#include "Coefficients.h"

#include <array>

namespace dovrik_compressor
{

// Where a call finds the four smoother memories (last four outputs, oldest first) and writes the
// two meters at the end of every chunk (relaxed stores).
struct PipelineState
{
    std::array<float, 4>& envelopeMemory;
    std::array<float, 4>& attackMemory;
    std::array<float, 4>& gainMemory;
    std::array<float, 4>& makeupMemory;
    float& levelMeter;
    float& gainMeter;
};

// Audio thread. count > 0. Each has an AVX2 form besides the baseline SSE2 one, used where the
// processor has AVX2; both give the same bits.
void computeStereo(const PipelineState& state, const Coefficients& c, int count, const float* const* inputs,
                   float* const* outputs) noexcept;
void computeMono(const PipelineState& state, const Coefficients& c, int count, const float* const* inputs,
                 float* const* outputs) noexcept;
// The same with the detector level taken from a key, NumChannels runs of count samples (a key's
// level that is not finite counts as +0); the gain it gives goes to the inputs. No key run may
// share a sample with an output run; it may be an input run.
void computeStereoKeyed(const PipelineState& state, const Coefficients& c, int count,
                        const float* const* inputs, const float* const* key, float* const* outputs) noexcept;
void computeMonoKeyed(const PipelineState& state, const Coefficients& c, int count,
                      const float* const* inputs, const float* const* key, float* const* outputs) noexcept;

enum class PipelineForm
{
    baseline, // SSE2, which every x86-64 processor has
    avx2,
};

// The form compute uses now.
PipelineForm pipelineForm() noexcept;
// For tests, to run the baseline form on a processor with AVX2 too. Never while compute runs.
void forceBaselinePipeline(bool forced) noexcept;

} // namespace dovrik_compressor
