#pragma once
// The compressor's single-precision constants, given by bit pattern so that no decimal literal's
// rounding can move the audio by one bit, and its control defaults.

#include <bit>
#include <cstdint>

namespace dovrik_compressor::constants
{

constexpr float fromBits(std::uint32_t bits) noexcept
{
    return std::bit_cast<float>(bits);
}

inline constexpr float dbFactor = fromBits(0x3D4CCCCD);       // 0.05 = 1/20, dB to exponent of 10
inline constexpr float milli = fromBits(0x3A83126F);          // 0.001, ms to s and make-up input weight
inline constexpr float makeupPole = fromBits(0x3F7FBE77);     // 0.999
inline constexpr float logScale = fromBits(0x33B17218);       // ln 2 / 2^23
inline constexpr float logOffset = fromBits(0x42AFFADD);      // 87.98997
inline constexpr float dbPerNeper = fromBits(0x410AF967);     // 20 / ln 10
inline constexpr float exponentScale = fromBits(0x3E2A152D);  // log2(10) / 20
inline constexpr float exponentFloor = fromBits(0xC2FC0000);  // -126
inline constexpr float exponentOffset = fromBits(0x42FDE2A9); // 126.942696
inline constexpr float mantissaScale = fromBits(0x4B000000);  // 2^23

// Largest float below 0x7F800000 (floats near 2^31 are 128 apart): read as a bit pattern it is a
// finite float, about 3.4e38, and it fits a 32-bit signed integer.
inline constexpr float largestFinitePattern = 2139094912.0f;
static_assert(static_cast<std::uint32_t>(largestFinitePattern) == 0x7F7FFF80u);

inline constexpr float defaultRatio = 2.0f;
inline constexpr float defaultThreshold = -20.0f;
inline constexpr float defaultAttack = fromBits(0x4248978D);  // nearest float to 50.148 ms
inline constexpr float defaultRelease = fromBits(0x42C87958); // nearest float to 100.237 ms
inline constexpr float defaultOutputGain = 0.0f;
static_assert(defaultAttack == 50.148f && defaultRelease == 100.237f);

inline constexpr std::int32_t minRate = 1;
inline constexpr std::int32_t maxRate = 192000;

inline constexpr int chunkSize = 32;

} // namespace dovrik_compressor::constants
