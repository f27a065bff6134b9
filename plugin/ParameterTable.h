// The six host parameters in one table: VST index, name, default, the mapping pair between host
// values (0..1) and native units, the display text and the parser for typed-in values. The index is
// the VST 2.4 parameter index and never changes order; indices 0 to 4 are also the compressor's
// control indices. Everything else (host parameter objects, saved state, renderer options, tests)
// reads this table.
#pragma once

#include "Constants.h"
#include "Mappings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dovrik
{
enum ParameterIndex : int
{
    ratioIndex = 0,
    thresholdIndex = 1,
    attackIndex = 2,
    releaseIndex = 3,
    makeupGainIndex = 4,
    bypassIndex = 5,
    numParameters = 6,
    numControls = 5 // the parameters that are compressor controls
};

struct ParameterInfo
{
    int index;
    const char* name;
    const char* key;     // attribute name in the saved state and option name in the renderer
    float defaultNative; // for Bypass: 0 off, 1 on
    float (*fromNormalised)(float);
    float (*toNormalised)(float);
    std::string (*text)(float native);
    std::optional<float> (*parse)(std::string_view text); // native value from what a user types
};

namespace detail
{
inline float switchFromNormalised(float x)
{
    return x >= 0.5f ? 1.0f : 0.0f;
} // NaN counts as off
inline float normalisedFromSwitch(float v)
{
    return v >= 0.5f ? 1.0f : 0.0f;
}
inline std::string switchText(float v)
{
    return bypassText(v >= 0.5f);
}
inline std::optional<float> parseSwitchValue(std::string_view text)
{
    if (auto on = parseSwitch(text))
        return *on ? 1.0f : 0.0f;
    return std::nullopt;
}
inline std::optional<float> parseDecibels(std::string_view text)
{
    return parseNumberWithUnit(text, "dB");
}
inline std::optional<float> parseMilliseconds(std::string_view text)
{
    return parseNumberWithUnit(text, "ms");
}
} // namespace detail

namespace compressorDefaults = dovrik_compressor::constants;

inline constexpr std::array<ParameterInfo, numParameters> parameterTable{{
    // The defaults are the compressor's own control defaults.
    {ratioIndex, "Ratio", "ratio", compressorDefaults::defaultRatio, ratioFromNormalised, normalisedFromRatio,
     ratioText, parseRatio},
    {thresholdIndex, "Threshold", "threshold", compressorDefaults::defaultThreshold, thresholdFromNormalised,
     normalisedFromThreshold, decibelText, detail::parseDecibels},
    {attackIndex, "Attack", "attack", compressorDefaults::defaultAttack, timeFromNormalised,
     normalisedFromTime, timeText, detail::parseMilliseconds},
    {releaseIndex, "Release", "release", compressorDefaults::defaultRelease, timeFromNormalised,
     normalisedFromTime, timeText, detail::parseMilliseconds},
    {makeupGainIndex, "Makeup Gain", "makeup", compressorDefaults::defaultOutputGain, gainFromNormalised,
     normalisedFromGain, decibelText, detail::parseDecibels},
    {bypassIndex, "Bypass", "bypass", 0.0f, detail::switchFromNormalised, detail::normalisedFromSwitch,
     detail::switchText, detail::parseSwitchValue},
}};
} // namespace dovrik
