// The factory preset table and applying a preset through the core: every value inside its range and
// a float the host mapping gives back unchanged, the texts a host shows for them, and the five
// controls set at once with Bypass left alone.
#include "Identity.h"
#include "PluginCore.h"
#include "Presets.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>

namespace
{
using dovrik::factoryPresets;
using dovrik::numControls;
using dovrik::parameterTable;

std::uint32_t bits(float v)
{
    return std::bit_cast<std::uint32_t>(v);
}

// What the host's parameter view shows for each preset (docs/presets.md lists the same).
const std::array<std::array<const char*, numControls>, factoryPresets.size()> expectedTexts{{
    {"2.0:1", "-20.0 dB", "50.1 ms", "100.2 ms", "0.0 dB"},
    {"3.0:1", "-20.0 dB", "10.0 ms", "200.0 ms", "+6.0 dB"},
    {"4.0:1", "-18.0 dB", "5.0 ms", "100.0 ms", "+5.0 dB"},
    {"4.0:1", "-14.0 dB", "30.0 ms", "100.0 ms", "+3.0 dB"},
    {"6.0:1", "-12.0 dB", "20.0 ms", "50.0 ms", "+3.0 dB"},
    {"4.0:1", "-14.0 dB", "10.0 ms", "200.0 ms", "+3.0 dB"},
    {"3.0:1", "-20.0 dB", "20.0 ms", "120.0 ms", "+5.0 dB"},
    {"2.0:1", "-10.0 dB", "30.0 ms", "200.0 ms", "+2.0 dB"},
    {"60.0:1", "-6.0 dB", "0.1 ms", "50.0 ms", "0.0 dB"},
    {"1:1.5", "-12.0 dB", "1.0 ms", "100.0 ms", "-3.0 dB"},
}};

TEST(FactoryPresets, haveDistinctNamesAndOneLineDescriptions)
{
    std::set<std::string> names;
    for (const auto& preset : factoryPresets)
    {
        SCOPED_TRACE(preset.name);
        EXPECT_TRUE(names.insert(preset.name).second);
        EXPECT_GT(std::strlen(preset.name), 0u);
        EXPECT_GT(std::strlen(preset.description), 0u);
        EXPECT_EQ(std::strchr(preset.description, '\n'), nullptr);
        EXPECT_EQ(std::strchr(preset.description, '"'), nullptr); // written into turtle strings
        EXPECT_EQ(dovrik::findFactoryPreset(preset.name), static_cast<int>(names.size()) - 1);
    }
    EXPECT_FALSE(dovrik::findFactoryPreset("default").has_value());
    EXPECT_FALSE(dovrik::findFactoryPreset("").has_value());
}

TEST(FactoryPresets, holdValuesInsideTheRangesThatTheHostMappingGivesBackUnchanged)
{
    for (std::size_t p = 0; p < factoryPresets.size(); ++p)
    {
        const auto& preset = factoryPresets[p];
        for (int i = 0; i < numControls; ++i)
        {
            SCOPED_TRACE(std::string(preset.name) + ", " + parameterTable[static_cast<std::size_t>(i)].name);
            const auto& info = parameterTable[static_cast<std::size_t>(i)];
            const float value = preset.controls[static_cast<std::size_t>(i)];
            EXPECT_TRUE(info.range.contains(value));
            const float host = info.toNormalised(value);
            EXPECT_GE(host, 0.0f);
            EXPECT_LE(host, 1.0f);
            EXPECT_EQ(bits(info.fromNormalised(host)), bits(value));
            EXPECT_EQ(info.text(value), expectedTexts[p][static_cast<std::size_t>(i)]);
        }
    }
}

TEST(FactoryPresets, setTheirFiveControlsThroughTheCoreAndLeaveBypassAlone)
{
    for (const bool bypassed : {false, true})
        for (const auto& preset : factoryPresets)
        {
            SCOPED_TRACE(preset.name);
            dovrik::PluginCore core{dovrik::stereoIdentity};
            core.setBypass(bypassed);
            // From settings far from every preset's, so each control moves by more than its step.
            for (int i = 0; i < numControls; ++i)
                core.setHostValue(i, 1.0f);
            core.setHostValue(dovrik::ratioIndex, 0.0f);
            EXPECT_TRUE(core.applyControls(preset.controls));
            for (int i = 0; i < numControls; ++i)
                EXPECT_EQ(bits(core.nativeValue(i)), bits(preset.controls[static_cast<std::size_t>(i)])) << i;
            EXPECT_EQ(core.isBypassed(), bypassed);
            EXPECT_FALSE(core.applyControls(preset.controls)); // nothing left to change

            // The saved state of a preset loads back into another instance with the same bits.
            const auto chunk = core.saveState();
            dovrik::PluginCore other{dovrik::stereoIdentity};
            ASSERT_TRUE(other.loadState(chunk.data(), chunk.size()));
            for (int i = 0; i < numControls; ++i)
                EXPECT_EQ(bits(other.nativeValue(i)), bits(core.nativeValue(i))) << i;
        }
}

TEST(FactoryPresets, keepARunningValueWithinAControlsSmallestStepAsAHostValueWould)
{
    // A fresh instance runs the default release, 100.237 ms, one float below the 100.23701 ms the
    // Default preset holds (what the default's host value gives): within the step, so the running
    // value stays in every format alike, and the Default preset changes nothing on a fresh instance.
    dovrik::PluginCore core{dovrik::stereoIdentity};
    const auto fresh = core.saveState();
    const auto& preset = factoryPresets[0];
    ASSERT_NE(bits(core.nativeValue(dovrik::releaseIndex)), bits(preset.controls[dovrik::releaseIndex]));
    EXPECT_FALSE(core.applyControls(preset.controls));
    EXPECT_EQ(core.saveState(), fresh);
}

TEST(FactoryPresets, applyingValuesThatAreNoNumbersOrOutOfRangeKeepsOrHoldsThem)
{
    dovrik::PluginCore core{dovrik::stereoIdentity};
    core.applyControls(factoryPresets[1].controls);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    core.applyControls({nan, inf, -inf, 1.0e9f, -1.0e9f});
    EXPECT_EQ(bits(core.nativeValue(dovrik::ratioIndex)), bits(factoryPresets[1].controls[0]));
    EXPECT_EQ(bits(core.nativeValue(dovrik::thresholdIndex)), bits(factoryPresets[1].controls[1]));
    EXPECT_EQ(bits(core.nativeValue(dovrik::attackIndex)), bits(factoryPresets[1].controls[2]));
    EXPECT_EQ(core.nativeValue(dovrik::releaseIndex),
              parameterTable[dovrik::releaseIndex].fromNormalised(1.0f));
    EXPECT_EQ(core.nativeValue(dovrik::makeupGainIndex),
              parameterTable[dovrik::makeupGainIndex].fromNormalised(0.0f));
}
} // namespace
