// What a user may type for each host parameter, read through the parameter table's parsers into
// native values, and the texts that are no value at all.
#include "ParameterTable.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace
{
using namespace dovrik;

TEST(TypedInText, IsReadAsANativeValueOrRejected)
{
    const struct
    {
        int index;
        const char* text;
        std::optional<float> native;
    } cases[] = {
        {thresholdIndex, "-12 dB", -12.0f},
        {thresholdIndex, "-12", -12.0f},
        {thresholdIndex, " +5.5dB ", 5.5f},
        {thresholdIndex, "-12 DB", -12.0f},
        {makeupGainIndex, "0 dB", 0.0f},
        {ratioIndex, "4:1", 4.0f},
        {ratioIndex, "1:2", 0.5f},
        {ratioIndex, "4", 4.0f},
        {ratioIndex, " 3 : 2 ", 1.5f},
        {ratioIndex, "1e-30:1e30", std::numeric_limits<float>::denorm_min()}, // underflows, still positive
        {ratioIndex, "0", 0.0f}, // a number; whether it is a ratio the parameter decides
        {attackIndex, "30 ms", 30.0f},
        {releaseIndex, "250", 250.0f},
        {bypassIndex, "On", 1.0f},
        {bypassIndex, "off", 0.0f},
        {bypassIndex, "1", 1.0f},
        // No value: garbage, units alone, the wrong unit, ratios that are not positive, non-finite.
        {thresholdIndex, "garbage", std::nullopt},
        {thresholdIndex, "", std::nullopt},
        {thresholdIndex, "dB", std::nullopt},
        {thresholdIndex, "12 ms", std::nullopt},
        {thresholdIndex, "1e99", std::numeric_limits<float>::max()}, // beyond a float: the range decides
        {thresholdIndex, "-1e-99", -std::numeric_limits<float>::denorm_min()},
        {thresholdIndex, "1e999", std::nullopt}, // beyond a double too
        {thresholdIndex, "+-5", std::nullopt},
        {thresholdIndex, "nan", std::nullopt},
        {attackIndex, "inf ms", std::nullopt},
        {ratioIndex, "1:0", std::nullopt},
        {ratioIndex, "0:1", std::nullopt},
        {ratioIndex, "-2:1", std::nullopt},
        {ratioIndex, "4:", std::nullopt},
        {ratioIndex, "a:b", std::nullopt},
        {bypassIndex, "maybe", std::nullopt},
        {bypassIndex, "onward", std::nullopt},
    };
    for (const auto& c : cases)
    {
        const auto& info = parameterTable[static_cast<std::size_t>(c.index)];
        EXPECT_EQ(info.parse(c.text), c.native) << info.name << " \"" << c.text << "\"";
    }
}
} // namespace

// The table's unit is what each display text ends with and what a typed value may carry.
TEST(ParameterUnits, EndTheDisplayTextAndMayFollowATypedValue)
{
    for (const auto& info : parameterTable)
    {
        const std::string unit = info.unit;
        if (unit.empty())
            continue;
        EXPECT_TRUE(info.text(info.defaultNative).ends_with(" " + unit)) << info.name;
        EXPECT_EQ(info.parse("12 " + unit), 12.0f) << info.name;
    }
}
