#pragma once
// The output guard: an output sample that overflowed to an infinity is held at the largest finite
// float of its sign, so that finite input never leaves the plug-in as an infinity. Every finite
// value, and every NaN (which only a NaN input produces), passes with its bits.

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

} // namespace dovrik_compressor
