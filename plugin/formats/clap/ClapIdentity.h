// What the CLAP builds are known by. The plug-in ids are chosen once: hosts keep them in their
// projects, so they never change.
#pragma once

#include "FormatIdentity.h"

namespace dovrik::clap_format
{
inline constexpr const char* stereoId = "audio.dovrik.compressor-stereo";
inline constexpr const char* monoId = "audio.dovrik.compressor-mono";
inline constexpr const char* website = DOVRIK_WEBSITE;

// The product version as the descriptor writes it: versionNumber 101 is "1.0.1", one digit a part.
struct VersionText
{
    explicit constexpr VersionText(int number)
        : text{static_cast<char>('0' + number / 100 % 10), '.',
               static_cast<char>('0' + number / 10 % 10),  '.',
               static_cast<char>('0' + number % 10),       '\0'}
    {
    }
    char text[6];
};
} // namespace dovrik::clap_format
