// The product version as the formats report it, from project()'s (cmake/Version.cmake).
#pragma once

#include "DovrikVersion.h"

namespace dovrik
{
// Reported both as the vendor version and in the effect's version field: one decimal digit for each
// part of project()'s version.
inline constexpr int versionNumber = DOVRIK_VERSION_CODE;
} // namespace dovrik
