// The version numbers hosts and installers read, against the one product version they derive from:
// the effect's version field (the vendor version too) and the Windows version block keep the values
// the first releases gave them, and nothing a host has seen goes backwards.
#include "DovrikVersion.h"
#include "ProductVersion.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace
{
TEST(Version, TheProductVersionStringIsItsThreeParts)
{
    EXPECT_EQ(std::string(DOVRIK_VERSION_STRING), std::to_string(DOVRIK_VERSION_MAJOR) + "." +
                                                      std::to_string(DOVRIK_VERSION_MINOR) + "." +
                                                      std::to_string(DOVRIK_VERSION_PATCH));
    // Hosts have stored 1.0.1 with their sessions and the package manager has installed it.
    EXPECT_GE(std::make_tuple(DOVRIK_VERSION_MAJOR, DOVRIK_VERSION_MINOR, DOVRIK_VERSION_PATCH),
              std::make_tuple(1, 0, 1));
}

// The wrapper settings hold the identity's effect version to DOVRIK_VERSION_CODE with a static_assert;
// what no compiler checks is that the code is project()'s version, one digit per part, and that the
// field hosts have stored stays where the first releases put it.
TEST(Version, TheEffectsVersionFieldIsOneDigitPerPartAndStill101)
{
    EXPECT_EQ(DOVRIK_VERSION_CODE,
              DOVRIK_VERSION_MAJOR * 100 + DOVRIK_VERSION_MINOR * 10 + DOVRIK_VERSION_PATCH);
    EXPECT_EQ(dovrik::versionNumber, 101);
}

TEST(Version, TheWindowsVersionBlockNamesTheReleaseSeries)
{
    EXPECT_EQ(std::string(DOVRIK_WINDOWS_VERSION_STRING),
              std::to_string(DOVRIK_VERSION_MAJOR) + "." + std::to_string(DOVRIK_VERSION_MINOR) + ".0");
    EXPECT_EQ(std::string(DOVRIK_WINDOWS_VERSION_STRING), "1.0.0");
}
} // namespace
