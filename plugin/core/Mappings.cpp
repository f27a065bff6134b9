#include "Mappings.h"

#include "ParameterTable.h"

#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace dovrik
{
namespace
{
// Nearest floats to 59/60 and 1/60: the ratio scale runs from 1/60 to 1 below the middle.
const float c1 = std::bit_cast<float>(std::uint32_t{0x3F7BBBBC});
constexpr float c2 = nativeRangeOf(ratioIndex).lowFloat();
static_assert(std::bit_cast<std::uint32_t>(nativeRangeOf(ratioIndex).lowFloat()) == 0x3C888889);

constexpr NativeRange thresholdRange = nativeRangeOf(thresholdIndex);
constexpr NativeRange gainRange = nativeRangeOf(makeupGainIndex);
// The exponential time scale starts at 0 ms.
constexpr double longestTime = nativeRangeOf(attackIndex).high;
static_assert(nativeRangeOf(attackIndex).low == 0.0 && nativeRangeOf(releaseIndex).high == longestTime);

std::string fixedOneDecimal(double v)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr);
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool endsWithNoCase(std::string_view text, std::string_view suffix)
{
    if (suffix.size() > text.size())
        return false;
    const auto tail = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) !=
            std::tolower(static_cast<unsigned char>(suffix[i])))
            return false;
    return true;
}

std::optional<float> parseNumber(std::string_view text)
{
    text = trim(text);
    if (!text.empty() && text.front() == '+')
    {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt; // "+-5" is no number
    }
    const char* const end = text.data() + text.size();
    float value = 0.0f;
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error == std::errc::result_out_of_range && stop == end)
    {
        // Too large or too small for a float, yet a number within a double's range: the float of
        // its sign nearest to it that is neither zero nor infinite, so that the parameter's range
        // decides where it lands.
        double wide = 0.0;
        const auto [wideStop, wideError] = std::from_chars(text.data(), end, wide);
        if (wideError != std::errc() || wideStop != end || !std::isfinite(wide) || wide == 0.0)
            return std::nullopt;
        const float magnitude = std::fabs(wide) > static_cast<double>(std::numeric_limits<float>::max())
                                    ? std::numeric_limits<float>::max()
                                    : std::numeric_limits<float>::denorm_min();
        return wide > 0.0 ? magnitude : -magnitude;
    }
    if (error != std::errc() || stop != end || text.empty() || !std::isfinite(value))
        return std::nullopt;
    return value;
}
} // namespace

float scale(float x, float x1, float x2, float y1, float y2)
{
    return (x - x1) * (y2 - y1) / (x2 - x1) + y1;
}

double scale(double x, double x1, double x2, double y1, double y2)
{
    return (x - x1) * (y2 - y1) / (x2 - x1) + y1;
}

float ratioFromNormalised(float x)
{
    if (x < 0.5f)
        return x * c1 / 0.5f + c2;
    const float t = scale(x, 0.5f, 1.0f, 0.5f, 0.0f);
    const float s = t * c1 / 0.5f + c2;
    return static_cast<float>(1.0 / static_cast<double>(s));
}

float normalisedFromRatio(float r)
{
    if (r <= 1.0f)
        return (r - c2) * 0.5f / c1;
    float a = r * 2.0f;
    a = a * 59.0f;
    float b = r * 120.0f + 60.0f;
    b = b - r * 3.0f;
    const float q = b / a - 1.5f;
    return q * 0.5f * -2.0f + 0.5f;
}

float thresholdFromNormalised(float x)
{
    return scale(x, 0.0f, 1.0f, thresholdRange.lowFloat(), thresholdRange.highFloat());
}
float normalisedFromThreshold(float t)
{
    return scale(t, thresholdRange.lowFloat(), thresholdRange.highFloat(), 0.0f, 1.0f);
}
float gainFromNormalised(float x)
{
    return scale(x, 0.0f, 1.0f, gainRange.lowFloat(), gainRange.highFloat());
}
float normalisedFromGain(float g)
{
    return scale(g, gainRange.lowFloat(), gainRange.highFloat(), 0.0f, 1.0f);
}

// Exponential 0..500 ms scale with curve factor 2: 0.5 lands on 500 / (e + 1) ms.
float timeFromNormalised(float x)
{
    const double v = (std::exp(2.0 * static_cast<double>(x)) - std::exp(0.0)) * longestTime /
                         (std::exp(2.0) - std::exp(0.0)) +
                     0.0;
    return static_cast<float>(v);
}

float normalisedFromTime(float ms)
{
    const double v =
        std::log((std::exp(2.0) - std::exp(0.0)) * static_cast<double>(ms) / longestTime + std::exp(0.0)) *
        0.5;
    return static_cast<float>(v);
}

std::string formatOneDecimal(double v)
{
    if (!std::isfinite(v) || std::fabs(v) >= 1e20)
        return fixedOneDecimal(v);

    // |v| * 10 + 0.5 stays below 1e21, so its integer part is exact in a double but may exceed 64 bits.
    const double n = std::floor(std::fabs(v) * 10.0 + 0.5);
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, n, std::chars_format::fixed, 0).ptr;
    const auto count = static_cast<std::size_t>(end - digits);

    std::string text;
    text.reserve(count + 3);
    if (v < 0.0)
        text += '-';
    if (count < 2)
        text += '0';
    text.append(digits, count - 1);
    text += '.';
    text += digits[count - 1];
    return text;
}

std::string ratioText(float ratio)
{
    if (ratio == 0.0f)
        ratio = 0.0f;
    if (ratio < 1.0f)
    {
        std::string text = "1:";
        text += formatOneDecimal(1.0 / static_cast<double>(ratio));
        return text;
    }
    return formatOneDecimal(ratio) + ":1";
}

std::string decibelText(float dB)
{
    if (dB == 0.0f)
        dB = 0.0f;
    std::string text = dB > 0.0f ? "+" : "";
    text += formatOneDecimal(dB);
    text += " dB";
    return text;
}

std::string timeText(float ms)
{
    if (ms == 0.0f)
        ms = 0.0f;
    return formatOneDecimal(ms) + " ms";
}

std::string bypassText(bool on)
{
    return on ? "On" : "Off";
}

std::optional<float> parseRatio(std::string_view text)
{
    text = trim(text);
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return parseNumber(text);
    const auto left = parseNumber(text.substr(0, colon));
    const auto right = parseNumber(text.substr(colon + 1));
    if (!left || !right || *left <= 0.0f || *right <= 0.0f)
        return std::nullopt;
    // Two positive sides give a positive ratio, also where the quotient underflows.
    const float ratio = *left / *right;
    return ratio > 0.0f ? ratio : std::numeric_limits<float>::denorm_min();
}

std::optional<float> parseNumberWithUnit(std::string_view text, std::string_view unit)
{
    text = trim(text);
    if (!unit.empty() && endsWithNoCase(text, unit))
        text.remove_suffix(unit.size());
    return parseNumber(text);
}

std::optional<bool> parseSwitch(std::string_view text)
{
    text = trim(text);
    for (const char* on : {"on", "1", "true", "yes"})
        if (text.size() == std::string_view(on).size() && endsWithNoCase(text, on))
            return true;
    for (const char* off : {"off", "0", "false", "no"})
        if (text.size() == std::string_view(off).size() && endsWithNoCase(text, off))
            return false;
    return std::nullopt;
}
} // namespace dovrik
