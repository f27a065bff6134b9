#pragma once
// The two bit-pattern approximations between linear values and dB that the compressor uses per
// sample instead of a logarithm or an exponential; their errors are part of the output.
// Callers that must reproduce the audio bit for bit compile them with -ffp-contract=off.

#include "Constants.h"

#include <bit>
#include <cstdint>

namespace dovrik_compressor
{

// 20 log10(level) through ln(y) ~ bits(y) * ln 2 / 2^23 - 87.98997. Finite for every input.
inline float levelToDb(float level) noexcept
{
    const float bits = static_cast<float>(std::bit_cast<std::int32_t>(level));
    return (bits * constants::logScale - constants::logOffset) * constants::dbPerNeper;
}

// 10^(gainDb / 20) through 2^P ~ the float with bits (P + 126.942696) * 2^23.
// Beyond about +771 dB the plain pattern would be an infinity or a NaN, and from about +777 dB it
// would not fit an int32; there the pattern is held at the largest finite one, so the result is
// always a finite positive float. A NaN gainDb also gives that largest value. Inside the finite
// range the clamp changes nothing.
inline float dbToGain(float gainDb) noexcept
{
    float p = gainDb * constants::exponentScale;
    if (constants::exponentFloor > p)
        p = constants::exponentFloor;
    float q = (p + constants::exponentOffset) * constants::mantissaScale;
    q = (q <= constants::largestFinitePattern) ? q : constants::largestFinitePattern;
    return std::bit_cast<float>(static_cast<std::int32_t>(q));
}

} // namespace dovrik_compressor
