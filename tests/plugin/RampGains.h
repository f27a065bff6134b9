// The crossfade's ramp gains worked out apart from the code's arithmetic, to compare its bits with.
// Fade-in gain i is the quotient (i + 1) / (n + 1) rounded once to single precision; the quotient in
// double rounded to float is that, as double has more than twice float's precision. The fade-out
// steps down from g = n / (n + 1) by d = g - (n - 1) / (n + 1), one rounded subtraction per sample;
// every one of those subtractions is exact (for n >= 3 both quotients lie in [1/2, 1), so g, d and
// every gain are multiples of 2^-24 below 1; for n <= 2 there is at most one subtraction, of two
// floats within a factor of two), so gain k is g - k * d, which double holds exactly.
#pragma once

#include <cstddef>
#include <vector>

namespace dovrik_test
{
inline float roundedQuotient(int numerator, int denominator)
{
    return static_cast<float>(static_cast<double>(numerator) / static_cast<double>(denominator));
}

inline std::vector<float> fadeInGains(int n)
{
    std::vector<float> gains(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        gains[static_cast<std::size_t>(i)] = roundedQuotient(i + 1, n + 1);
    return gains;
}

// Fade-out gain k of n, exactly; FadeTests checks that each is a float.
inline double fadeOutGain(int n, int k)
{
    const double start = roundedQuotient(n, n + 1);
    const double step = start - static_cast<double>(roundedQuotient(n - 1, n + 1));
    return start - static_cast<double>(k) * step;
}

inline std::vector<float> fadeOutGains(int n)
{
    std::vector<float> gains(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        gains[static_cast<std::size_t>(k)] = static_cast<float>(fadeOutGain(n, k));
    return gains;
}
} // namespace dovrik_test
