#pragma once
// Counts every heap allocation made through operator new in the test binary, which replaces the
// global allocation functions, so a test can show that a call allocates nothing.

#include <cstddef>

namespace dovrik_test
{

std::size_t allocationCount() noexcept;

} // namespace dovrik_test
