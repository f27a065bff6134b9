#pragma once
// The output guard: an output sample that overflowed to an infinity is held at the largest finite
// float of its sign, so that finite input never leaves the plug-in as an infinity. Every finite
// value, and every NaN (which only a non-finite input produces), passes with its bits.

#include <limits>

namespace dovrik_compressor
{

inline constexpr float largestFinite = std::numeric_limits<float>::max();

// Written as the two comparisons the packed form uses per lane (PackedStages.h): a NaN fails both
// and passes through.
[[gnu::always_inline]] inline float holdFinite(float y) noexcept
{
    y = -largestFinite > y ? -largestFinite : y;
    return largestFinite < y ? largestFinite : y;
}

// A detector level of a key as it is taken: itself when finite, else +0 (a NaN fails the
// comparison). Written as the comparison the packed form uses per lane (PackedStages.h).
[[gnu::always_inline]] inline float finiteOrZero(float level) noexcept
{
    return level <= largestFinite ? level : 0.0f;
}

// The make-up factor for an output (x * makeup) * gain: +0 where the gain factor reads as zero.
// The smallest gain factors are denormal numbers, which read as zero while denormals are treated
// as zero (the processor's mode): every output of such a sample is then a zero of x's sign, except
// where x * makeup overflowed, and the infinity times the zero would be a NaN from finite input.
// With the make-up factor zeroed the product is that same zero, so no other output changes a bit:
// (x * 0) * gain is the zero (x * makeup) * gain gave for every finite x * makeup, and for a NaN or
// an infinite x the same NaN. A gain factor is never zero otherwise, so without that mode this
// changes nothing.
[[gnu::always_inline]] inline float zeroedMakeup(float makeup, float gain) noexcept
{
    // The comparison must run on the processor, in its mode: folded at compile time, as the
    // compiler would where it knows the gain is the smallest one, a denormal never equals zero.
    asm("" : "+x"(gain));
    return gain != 0.0f ? makeup : 0.0f;
}

} // namespace dovrik_compressor
