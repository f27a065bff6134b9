#pragma once
// Counts the calls of the global operator new (every form) made while counting is on, by any code
// in the process: a plug-in library loaded with dlopen resolves operator new to this binary's
// replacement, so its allocations are counted too.

#include <cstddef>

namespace dovrik_test
{

// Starts counting from zero.
void startCountingAllocations() noexcept;
// Stops counting and returns how many allocations were made since the start.
std::size_t stopCountingAllocations() noexcept;

} // namespace dovrik_test
