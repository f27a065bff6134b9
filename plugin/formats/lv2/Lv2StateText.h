// The saved-state chunk as the text the LV2 state property holds: its byte count, a dot, and the
// bytes six bits to a character, least significant bits first, in the alphabet
// ".A-Za-z0-9+" (the framework's MemoryBlock text form, which the 1.0.1 build stored).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovrik::lv2
{
// Longer chunks than this are never written, so never read: a state text claiming more is damaged.
inline constexpr std::size_t maxStateBytes = 4096;

std::string encodeStateText(const void* data, std::size_t size);

// The bytes of a text of exactly that form: digits only before the dot, no leading zero, at most
// maxStateBytes, and exactly as many characters of the alphabet after it as the byte count needs,
// optionally followed by one terminating zero. Empty for anything else. Never throws.
std::optional<std::vector<unsigned char>> decodeStateText(std::string_view text) noexcept;
} // namespace dovrik::lv2
