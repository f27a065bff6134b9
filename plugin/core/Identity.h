// Who each deliverable is to the host: the names, unique IDs and channel counts that tell
// "Dovrik Compressor Stereo" and "Dovrik Compressor Mono" apart, and what they share.
#pragma once

#include <cstdint>

namespace dovrik
{
constexpr std::int32_t fourCharCode(const char (&code)[5])
{
    // First character in the most significant byte, as hosts print unique IDs.
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])));
}

struct Identity
{
    const char* name;     // effect name, product string and getName
    const char* fileName; // the binary's base name, without spaces
    std::int32_t uniqueId;
    int numChannels; // inputs = outputs
};

inline constexpr Identity stereoIdentity{"Dovrik Compressor Stereo", "DovrikCompressorStereo",
                                         fourCharCode("DvCS"), 2};
inline constexpr Identity monoIdentity{"Dovrik Compressor Mono", "DovrikCompressorMono", fourCharCode("DvCM"),
                                       1};

inline constexpr const char* vendorName = "Dovrik Audio";
// Reported both as the vendor version and in the effect's version field.
inline constexpr int versionNumber = 101;
} // namespace dovrik
