#pragma once
// The compressor's non-recursive per-sample steps (level, dB conversion, static curve, gain factor,
// outputs) on several samples at a time, in two widths: four lanes with SSE2, which every x86-64
// processor has, and eight lanes for processors with AVX2 (ComputePipeline.cpp picks at run time).
// Every lane gives the bits of the scalar form in DbApproximation.h and ComputePipeline.cpp, NaNs
// included: each select is the scalar comparison itself, applied per lane.

#include "Constants.h"
#include "FiniteHold.h"

#include <emmintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace dovrik_compressor::packed
{

typedef std::int32_t Ints4 __attribute__((vector_size(16)));
typedef float Floats8 __attribute__((vector_size(32)));
typedef std::int32_t Ints8 __attribute__((vector_size(32)));

// The two widths. greaterOf (a, b) is "a > b ? a : b" and lesserOf (a, b) is "a < b ? a : b", per
// lane: a NaN in either operand, or two equal operands, give b. SSE2's maxps and minps are exactly
// these; for AVX2 the compiler builds them from the comparison when the code is compiled for it.
struct Sse2Lanes
{
    using Floats = __m128;
    using Ints = Ints4;
    static constexpr int lanes = 4;
    [[gnu::always_inline]] static Floats greaterOf(Floats a, Floats b) noexcept { return _mm_max_ps(a, b); }
    [[gnu::always_inline]] static Floats lesserOf(Floats a, Floats b) noexcept { return _mm_min_ps(a, b); }
};

struct Avx2Lanes
{
    using Floats = Floats8;
    using Ints = Ints8;
    static constexpr int lanes = 8;
    [[gnu::always_inline]] static Floats greaterOf(Floats a, Floats b) noexcept { return a > b ? a : b; }
    [[gnu::always_inline]] static Floats lesserOf(Floats a, Floats b) noexcept { return a < b ? a : b; }
};

template <class L> [[gnu::always_inline]] inline typename L::Floats load(const float* p) noexcept
{
    typename L::Floats v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class L> [[gnu::always_inline]] inline void store(float* p, typename L::Floats v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}

template <class L> [[gnu::always_inline]] inline typename L::Floats splat(float x) noexcept
{
    return typename L::Floats{} + x;
}

// Clears the sign bit only, as std::abs does (a NaN keeps its payload).
template <class L> [[gnu::always_inline]] inline typename L::Floats absolute(typename L::Floats x) noexcept
{
    return std::bit_cast<typename L::Floats>(std::bit_cast<typename L::Ints>(x) & 0x7FFFFFFF);
}

// The detector level: |x0| + |x1|, or |x| for one channel.
template <class L>
[[gnu::always_inline]] inline typename L::Floats stereoLevel(const float* x0, const float* x1) noexcept
{
    return absolute<L>(load<L>(x0)) + absolute<L>(load<L>(x1));
}

template <class L> [[gnu::always_inline]] inline typename L::Floats monoLevel(const float* x) noexcept
{
    return absolute<L>(load<L>(x));
}

// finiteOrZero per lane: "level <= largest ? level : +0" as a mask.
template <class L>
[[gnu::always_inline]] inline typename L::Floats finiteOrZero(typename L::Floats level) noexcept
{
    using Ints = typename L::Ints;
    return std::bit_cast<typename L::Floats>(std::bit_cast<Ints>(level) & (level <= splat<L>(largestFinite)));
}

// levelToDb: the bit pattern read as an int32 and converted with the current rounding mode, as the
// scalar conversion does.
template <class L>
[[gnu::always_inline]] inline typename L::Floats levelToDb(typename L::Floats level) noexcept
{
    using Floats = typename L::Floats;
    const Floats bits = __builtin_convertvector(std::bit_cast<typename L::Ints>(level), Floats);
    return (bits * constants::logScale - constants::logOffset) * constants::dbPerNeper;
}

// The hard knee: d = D - t, then d > 0 ? d : +0 (a NaN or a negative zero becomes +0), times the
// slope.
template <class L>
[[gnu::always_inline]] inline typename L::Floats gainChange(typename L::Floats levelDb, float threshold,
                                                            float slope) noexcept
{
    return L::greaterOf(levelDb - threshold, typename L::Floats{}) * slope;
}

// dbToGain: p = max(floor, P) as "floor > P ? floor : P", and the clamp of q to the largest finite
// pattern, "q <= largest ? q : largest", which is lesserOf (q, largest) since q never equals it with
// another bit pattern. A NaN becomes the largest pattern as in the scalar form. The clamped q lies
// between 0 and 2^31, where the truncating conversion agrees with the scalar one.
template <class L>
[[gnu::always_inline]] inline typename L::Floats dbToGain(typename L::Floats gainDb) noexcept
{
    using Floats = typename L::Floats;
    const Floats p = L::greaterOf(splat<L>(constants::exponentFloor), gainDb * constants::exponentScale);
    const Floats q = L::lesserOf((p + constants::exponentOffset) * constants::mantissaScale,
                                 splat<L>(constants::largestFinitePattern));
    return std::bit_cast<Floats>(__builtin_convertvector(q, typename L::Ints));
}

// holdFinite per lane: "-largest > y ? -largest : y", then "largest < y ? largest : y"; a NaN y
// is the second operand of both selects and passes.
template <class L> [[gnu::always_inline]] inline typename L::Floats holdFinite(typename L::Floats y) noexcept
{
    return L::lesserOf(splat<L>(largestFinite), L::greaterOf(splat<L>(-largestFinite), y));
}

// The make-up factor of each lane, or +0 where the gain factor reads as zero (zeroedMakeup in
// FiniteHold.h): "gain != 0 ? makeup : 0" as a mask.
template <class L>
[[gnu::always_inline]] inline typename L::Floats zeroedMakeup(typename L::Floats makeup,
                                                              typename L::Floats gain) noexcept
{
    using Ints = typename L::Ints;
    return std::bit_cast<typename L::Floats>(std::bit_cast<Ints>(makeup) & (gain != typename L::Floats{}));
}

// y = (x * M) * G, the make-up factor first, then held finite; M comes from zeroedMakeup.
template <class L>
[[gnu::always_inline]] inline void applyGain(const float* x, float* y, typename L::Floats makeup,
                                             typename L::Floats gain) noexcept
{
    store<L>(y, holdFinite<L>((load<L>(x) * makeup) * gain));
}

} // namespace dovrik_compressor::packed
