// Counts heap allocations made through the global operator new, which this test binary replaces,
// but only on a thread that has opened a CountedScope: the test's own set-up and other threads
// stay out of the count.
#pragma once

#include <cstddef>

namespace dovrik_test
{
class CountedScope
{
public:
    CountedScope();
    ~CountedScope();
    CountedScope(const CountedScope&) = delete;
    CountedScope& operator=(const CountedScope&) = delete;
};

// Allocations counted so far, over all scopes.
std::size_t countedAllocations() noexcept;
} // namespace dovrik_test
