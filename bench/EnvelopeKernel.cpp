#include "EnvelopeKernel.h"

#include "Constants.h"

#include <cmath>

namespace dovrik_bench
{

float envelopeOnly(const float* x0, const float* x1, float* envelope, int n, float e, float pole,
                   float weight)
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

dovrik_compressor::Coefficients defaultCoefficients()
{
    namespace constants = dovrik_compressor::constants;
    return dovrik_compressor::computeCoefficients({constants::defaultRatio, constants::defaultThreshold,
                                                   constants::defaultAttack, constants::defaultRelease,
                                                   constants::defaultOutputGain},
                                                  1.0f / 48000.0f, 2.0f / 48000.0f);
}

} // namespace dovrik_bench
