// What the CLAP builds are known by. The plug-in ids are chosen once: hosts keep them in their
// projects, so they never change.
#pragma once

#include "FormatIdentity.h"

namespace dovrik::clap_format
{
inline constexpr const char* stereoId = "audio.dovrik.compressor-stereo";
inline constexpr const char* monoId = "audio.dovrik.compressor-mono";
inline constexpr const char* website = DOVRIK_WEBSITE;
} // namespace dovrik::clap_format
