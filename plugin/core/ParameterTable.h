// The six host parameters in one table: VST index, name, native range and unit, default, the mapping
// pair between host values (0..1) and native units, the display text and the parser for typed-in
// values. The index is the VST 2.4 parameter index and never changes order; indices 0 to 4 are also
// the compressor's control indices. Everything else (host parameter objects, saved state, renderer options,
// tests) reads this table.
#pragma once

#include "Constants.h"
#include "Mappings.h"

#include <algorithm>
#include <array>
#include <cstddef>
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

// The native values that host values 0..1 reach, ends included. Doubles, so that callers working in
// double precision (the curve view) compare against exactly 1/60; as floats the ends are the floats
// the mappings give at 0 and 1 (for the ratio: 0x3C888889 at 0; 60 lies just above 59.999996 at 1).
struct NativeRange
{
    double low;
    double high;

    constexpr float lowFloat() const { return static_cast<float>(low); }
    constexpr float highFloat() const { return static_cast<float>(high); }
    // False for NaN.
    constexpr bool contains(float v) const { return v >= lowFloat() && v <= highFloat(); }
    // Non-finite and out-of-range values land on the nearer end; NaN on the low end.
    constexpr float clamp(float v) const { return v >= lowFloat() ? std::min(v, highFloat()) : lowFloat(); }
};

struct ParameterInfo
{
    int index;
    const char* name;
    const char* key; // attribute name in the saved state and option name in the renderer
    NativeRange range;
    const char* unit;    // of the native value: "dB", "ms"; empty for the ratio and the switch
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
    {ratioIndex, "Ratio", "ratio", NativeRange{1.0 / 60.0, 60.0}, "", compressorDefaults::defaultRatio,
     ratioFromNormalised, normalisedFromRatio, ratioText, parseRatio},
    {thresholdIndex, "Threshold", "threshold", NativeRange{-40.0, 40.0}, "dB",
     compressorDefaults::defaultThreshold, thresholdFromNormalised, normalisedFromThreshold, decibelText,
     detail::parseDecibels},
    {attackIndex, "Attack", "attack", NativeRange{0.0, 500.0}, "ms", compressorDefaults::defaultAttack,
     timeFromNormalised, normalisedFromTime, timeText, detail::parseMilliseconds},
    {releaseIndex, "Release", "release", NativeRange{0.0, 500.0}, "ms", compressorDefaults::defaultRelease,
     timeFromNormalised, normalisedFromTime, timeText, detail::parseMilliseconds},
    {makeupGainIndex, "Makeup Gain", "makeup", NativeRange{-80.0, 80.0}, "dB",
     compressorDefaults::defaultOutputGain, gainFromNormalised, normalisedFromGain, decibelText,
     detail::parseDecibels},
    {bypassIndex, "Bypass", "bypass", NativeRange{0.0, 1.0}, "", 0.0f, detail::switchFromNormalised,
     detail::normalisedFromSwitch, detail::switchText, detail::parseSwitchValue},
}};

// The Sidechain switch of the builds with a key input (VST3, CLAP, LV2), which list it after Bypass
// at sidechainIndex; Off by default. Not one of parameterTable's six: the VST 2.4 build, which has no
// key, reads that table. Its key names the attribute in the saved state.
inline constexpr int sidechainIndex = numParameters;
inline constexpr ParameterInfo sidechainSwitch{sidechainIndex,
                                               "Sidechain",
                                               "sidechain",
                                               NativeRange{0.0, 1.0},
                                               "",
                                               0.0f,
                                               detail::switchFromNormalised,
                                               detail::normalisedFromSwitch,
                                               detail::switchText,
                                               detail::parseSwitchValue};

inline constexpr const NativeRange& nativeRangeOf(int index)
{
    return parameterTable[static_cast<std::size_t>(index)].range;
}
} // namespace dovrik
