// Flush-to-zero and denormals-are-zero for a scope, as every format's processing sets them: the bits
// juce::ScopedNoDenormals sets, with the control register read and written inline rather than
// through two calls. Framework-free, so layers without the framework set the same bits.
#pragma once

#if defined(__SSE__)
#include <xmmintrin.h>

namespace dovrik
{
class NoDenormals
{
public:
    NoDenormals() noexcept : previous(_mm_getcsr()) { _mm_setcsr(previous | flushAndTreatAsZero); }
    ~NoDenormals() { _mm_setcsr(previous); }
    NoDenormals(const NoDenormals&) = delete;
    NoDenormals& operator=(const NoDenormals&) = delete;

private:
    static constexpr unsigned flushAndTreatAsZero = 0x8040; // FTZ (bit 15) and DAZ (bit 6)
    const unsigned previous;
};
} // namespace dovrik

#define DOVRIK_HAS_NO_DENORMALS 1
#else
namespace dovrik
{
// Where the processor has no such register bits there is nothing to set.
struct NoDenormals
{
};
} // namespace dovrik
#endif
