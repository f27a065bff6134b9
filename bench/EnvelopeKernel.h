// The limit kernel's loop, shared by the wall-clock benchmark (LimitKernel.cpp) and the instruction
// count (InstructionCount.cpp): the envelope follower's recursion alone, with the level it needs.
#pragma once

#include "Coefficients.h"

namespace dovrik_bench
{

// Runs the envelope over n stereo frames from e, writes every value and returns the last. Out of
// line, in a source of its own, so that the loop is measured as compiled on its own.
float envelopeOnly(const float* x0, const float* x1, float* envelope, int n, float e, float pole,
                   float weight);

// The coefficients of the default controls at 48 kHz.
dovrik_compressor::Coefficients defaultCoefficients();

} // namespace dovrik_bench
