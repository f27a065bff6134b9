#include "Lv2StateText.h"

#include <array>

namespace dovrik::lv2
{
namespace
{
constexpr std::string_view alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

constexpr std::array<signed char, 256> decodingTable()
{
    std::array<signed char, 256> table{};
    for (auto& entry : table)
        entry = -1;
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return table;
}
constexpr auto decoding = decodingTable();

constexpr std::size_t charactersFor(std::size_t bytes)
{
    return (bytes * 8 + 5) / 6;
}
} // namespace

std::string encodeStateText(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string text = std::to_string(size);
    text += '.';
    const std::size_t characters = charactersFor(size);
    for (std::size_t i = 0; i < characters; ++i)
    {
        unsigned value = 0;
        for (unsigned bit = 0; bit < 6; ++bit)
        {
            const std::size_t position = i * 6 + bit;
            if (position / 8 < size && ((bytes[position / 8] >> (position % 8)) & 1u) != 0)
                value |= 1u << bit;
        }
        text += alphabet[value];
    }
    return text;
}

std::optional<std::vector<unsigned char>> decodeStateText(std::string_view text) noexcept
{
    try
    {
        if (!text.empty() && text.back() == '\0')
            text.remove_suffix(1);
        const auto dot = text.find('.');
        if (dot == std::string_view::npos || dot == 0 || dot > 4 || (text[0] == '0' && dot > 1))
            return std::nullopt;
        std::size_t size = 0;
        for (std::size_t i = 0; i < dot; ++i)
        {
            const char c = text[i];
            if (c < '0' || c > '9')
                return std::nullopt;
            size = size * 10 + static_cast<std::size_t>(c - '0');
        }
        if (size > maxStateBytes)
            return std::nullopt;
        const std::string_view body = text.substr(dot + 1);
        if (body.size() != charactersFor(size))
            return std::nullopt;

        std::vector<unsigned char> bytes(size, 0);
        for (std::size_t i = 0; i < body.size(); ++i)
        {
            const int value = decoding[static_cast<unsigned char>(body[i])];
            if (value < 0)
                return std::nullopt;
            for (unsigned bit = 0; bit < 6; ++bit)
            {
                const std::size_t position = i * 6 + bit;
                if (((static_cast<unsigned>(value) >> bit) & 1u) == 0)
                    continue;
                if (position / 8 >= size)
                    return std::nullopt; // bits past the last byte: not what the writer makes
                bytes[position / 8] =
                    static_cast<unsigned char>(bytes[position / 8] | (1u << (position % 8)));
            }
        }
        return bytes;
    }
    catch (...)
    {
        return std::nullopt; // out of memory for at most maxStateBytes: keep what we have
    }
}
} // namespace dovrik::lv2
