// Counts heap allocations made through the global operator new, which every test binary linking
// this library replaces. A plug-in library loaded with dlopen resolves operator new to the same
// replacement, so its allocations count too. Three views of the count: all of them, those made on a
// thread inside a CountedScope, and those made anywhere between start and stop.
#pragma once

#include <cstddef>

namespace dovrik_test
{
// Every allocation since the program started, on every thread.
std::size_t allocationCount() noexcept;

// Counts the allocations of the thread that opened it, into countedAllocations().
class CountedScope
{
public:
    CountedScope();
    ~CountedScope();
    CountedScope(const CountedScope&) = delete;
    CountedScope& operator=(const CountedScope&) = delete;
};

// Allocations counted inside CountedScopes so far, over all scopes.
std::size_t countedAllocations() noexcept;

// A process-wide window: starts from zero, and stop returns how many allocations any thread made
// since the start.
void startCountingAllocations() noexcept;
std::size_t stopCountingAllocations() noexcept;
} // namespace dovrik_test
