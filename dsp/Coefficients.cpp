#include "Coefficients.h"

#include "Constants.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace dovrik_compressor
{

// The coefficients come from the single-precision library functions, never the double ones.
static_assert(std::is_same_v<decltype(std::pow(1.0f, 1.0f)), float>);
static_assert(std::is_same_v<decltype(std::exp(1.0f)), float>);

Coefficients computeCoefficients(const ControlValues& controls, float invRate, float twiceInvRate) noexcept
{
    Coefficients c{};
    c.makeupTarget = std::pow(10.0f, controls.outputGain * constants::dbFactor) * constants::milli;

    float releaseSeconds = controls.release * constants::milli;
    if (invRate > releaseSeconds)
        releaseSeconds = invRate;
    c.releasePole = std::exp(0.0f - invRate / releaseSeconds);

    float attackSeconds = controls.attack * constants::milli;
    if (invRate > attackSeconds)
        attackSeconds = invRate;
    c.attackPole = std::exp(0.0f - invRate / attackSeconds);
    c.gainPole = std::exp(0.0f - twiceInvRate / attackSeconds);

    c.slope = 1.0f / controls.ratio - 1.0f;
    c.threshold = controls.threshold;

    c.releaseWeight = 1.0f - c.releasePole;
    c.attackWeight = 1.0f - c.attackPole;
    c.gainWeight = 1.0f - c.gainPole;
    return c;
}

void CoefficientCache::refresh(const Key& current) noexcept
{
    static_assert(sizeof(Key) == 7 * sizeof(float), "the key must have no padding to compare its bytes");
    cached = computeCoefficients(current.controls, current.invRate, current.twiceInvRate);
    key = current;
    valid = true;
}

} // namespace dovrik_compressor
