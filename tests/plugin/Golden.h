// Golden vectors: outputs pinned bit for bit as short arrays of float bit patterns. With the
// environment variable DOVRIK_PRINT_GOLDEN=1 a golden test also prints what it computed, as a C++
// initialiser to paste in after a deliberate change; it still compares against the pinned values,
// so nothing is ever regenerated silently.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

namespace dovrik_test
{
inline bool goldenPrintRequested()
{
    const char* value = std::getenv("DOVRIK_PRINT_GOLDEN");
    return value != nullptr && std::string_view(value) == "1";
}

inline void expectGolden(const char* name, std::span<const float> actual,
                         std::span<const std::uint32_t> pinned)
{
    if (goldenPrintRequested())
    {
        std::printf("constexpr std::uint32_t %s[] = {", name);
        for (std::size_t i = 0; i < actual.size(); ++i)
            std::printf("%s0x%08X,", i % 6 == 0 ? "\n    " : " ", std::bit_cast<std::uint32_t>(actual[i]));
        std::printf("\n};\n");
    }
    ASSERT_EQ(actual.size(), pinned.size()) << name;
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(actual[i]), pinned[i])
            << name << "[" << i << "] is " << actual[i] << ", pinned " << std::bit_cast<float>(pinned[i]);
}
} // namespace dovrik_test
