// Who each deliverable is to the host, in every format: the names, codes, URIs, ids and channel
// counts that tell "Dovrik Compressor Stereo" and "Dovrik Compressor Mono" apart, and what they share.
// Chosen once: hosts keep them in their projects, so they never change.
#pragma once

#include <cstdint>

// A literal, for the framework's settings macros.
#define DOVRIK_WEBSITE "https://dovrik.audio"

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
    // The VST 2.4 unique ID. With the manufacturer code 'DvkA' (0x44766B41) it also makes the VST3
    // class IDs: the framework's VST3 wrapper makes each from two constants of its own and, as the last
    // two 32-bit words, those two codes. The audio processor component of Dovrik Compressor Stereo is
    // ABCDEF01 9182FAEB 44766B41 44764353, its edit controller ABCDEF01 1234ABCD 44766B41 44764353.
    std::int32_t uniqueId;
    int numChannels;    // inputs = outputs
    const char* lv2Uri; // the LV2 plug-in URI
    const char* clapId; // the CLAP plug-in id
};

inline constexpr Identity stereoIdentity{"Dovrik Compressor Stereo",
                                         "DovrikCompressorStereo",
                                         fourCharCode("DvCS"),
                                         2,
                                         "https://dovrik.audio/plugins/compressor-stereo",
                                         "audio.dovrik.compressor-stereo"};
inline constexpr Identity monoIdentity{"Dovrik Compressor Mono",
                                       "DovrikCompressorMono",
                                       fourCharCode("DvCM"),
                                       1,
                                       "https://dovrik.audio/plugins/compressor-mono",
                                       "audio.dovrik.compressor-mono"};

inline constexpr const char* vendorName = "Dovrik Audio";
inline constexpr const char* website = DOVRIK_WEBSITE;

} // namespace dovrik
