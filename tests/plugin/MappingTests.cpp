// The mappings between host values and native units and the display texts, without the processor:
// the single-precision arithmetic the audio depends on, the symmetry of the ratio scale, and the
// one-decimal number format.
#include "Mappings.h"
#include "ParameterTable.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <locale>
#include <string>
#include <vector>

namespace
{
using dovrik::parameterTable;

// The floats nearest 59/60 and 1/60 that build the ratio scale below its middle.
const float c1 = std::bit_cast<float>(std::uint32_t{0x3F7BBBBC});
const float c2 = std::bit_cast<float>(std::uint32_t{0x3C888889});

std::uint32_t bitsOf(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

// The arithmetic of each mapping as its definition orders it, step by step in single precision
// (the time mappings in double precision with a single-precision result).
float referenceRatioFromNormalised(float x)
{
    if (x < 0.5f)
        return x * c1 / 0.5f + c2;
    const float t = (x - 0.5f) * -0.5f * 2.0f + 0.5f;
    const float s = t * c1 / 0.5f + c2;
    return static_cast<float>(1.0 / static_cast<double>(s));
}

float referenceNormalisedFromRatio(float r)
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

float referenceTimeFromNormalised(float x)
{
    return static_cast<float>((std::exp(2.0 * x) - std::exp(0.0)) * 500.0 / (std::exp(2.0) - std::exp(0.0)) +
                              0.0);
}

float referenceNormalisedFromTime(float ms)
{
    return static_cast<float>(std::log((std::exp(2.0) - std::exp(0.0)) * ms / 500.0 + std::exp(0.0)) * 0.5);
}

std::vector<float> grid(float from, float to, int steps)
{
    std::vector<float> values;
    for (int k = 0; k <= steps; ++k)
        values.push_back(from + (to - from) * static_cast<float>(k) / static_cast<float>(steps));
    return values;
}

TEST(RatioScale, IsBuiltFromTheFloatsNearest59And1Sixtieth)
{
    EXPECT_EQ(bitsOf(static_cast<float>(59.0 / 60.0)), 0x3F7BBBBCu);
    EXPECT_EQ(bitsOf(static_cast<float>(1.0 / 60.0)), 0x3C888889u);
    EXPECT_EQ(bitsOf(dovrik::ratioFromNormalised(0.0f)), bitsOf(c2));
    EXPECT_EQ(dovrik::ratioFromNormalised(0.5f), 1.0f);
    EXPECT_EQ(dovrik::ratioFromNormalised(1.0f), 59.999996f);
    EXPECT_EQ(dovrik::normalisedFromRatio(c2), 0.0f);
}

TEST(Mappings, FollowTheirDefinedArithmeticBitForBit)
{
    struct Case
    {
        const char* name;
        std::function<float(float)> mapping;
        std::function<float(float)> reference;
        std::vector<float> inputs;
    };
    std::vector<float> ratios = grid(1.0f / 60.0f, 1.0f, 300);
    for (float r : grid(1.0f, 60.0f, 590))
        ratios.push_back(r);
    ratios.push_back(2.0f);
    const std::vector<Case> cases{
        {"ratioFromNormalised", dovrik::ratioFromNormalised, referenceRatioFromNormalised,
         grid(0.0f, 1.0f, 1000)},
        {"normalisedFromRatio", dovrik::normalisedFromRatio, referenceNormalisedFromRatio, ratios},
        {"thresholdFromNormalised", dovrik::thresholdFromNormalised,
         [](float x) { return x * 80.0f / 1.0f - 40.0f; }, grid(-0.5f, 1.5f, 400)},
        {"normalisedFromThreshold", dovrik::normalisedFromThreshold,
         [](float t) { return (t + 40.0f) * 1.0f / 80.0f + 0.0f; }, grid(-60.0f, 60.0f, 480)},
        {"gainFromNormalised", dovrik::gainFromNormalised, [](float x) { return x * 160.0f / 1.0f - 80.0f; },
         grid(-0.5f, 1.5f, 400)},
        {"normalisedFromGain", dovrik::normalisedFromGain,
         [](float g) { return (g + 80.0f) * 1.0f / 160.0f + 0.0f; }, grid(-100.0f, 100.0f, 800)},
        {"timeFromNormalised", dovrik::timeFromNormalised, referenceTimeFromNormalised,
         grid(0.0f, 1.2f, 600)},
        {"normalisedFromTime", dovrik::normalisedFromTime, referenceNormalisedFromTime,
         grid(0.0f, 1000.0f, 1000)},
    };
    for (const auto& c : cases)
        for (float x : c.inputs)
            ASSERT_EQ(bitsOf(c.mapping(x)), bitsOf(c.reference(x))) << c.name << "(" << x << ")";
}

TEST(RatioScale, GivesReciprocalRatiosAtXAndOneMinusX)
{
    // Multiples of 1/1024, so that 1 - x is exact and only the mapping's own rounding shows.
    for (int k = 0; k <= 512; ++k)
    {
        const float x = static_cast<float>(k) / 1024.0f;
        const double product = static_cast<double>(dovrik::ratioFromNormalised(x)) *
                               static_cast<double>(dovrik::ratioFromNormalised(1.0f - x));
        EXPECT_NEAR(product, 1.0, 2e-7) << "x = " << x;
    }
}

TEST(Mappings, ReadEveryHostValueBackWithinSinglePrecisionError)
{
    for (int index = 0; index < dovrik::numControls; ++index)
    {
        const auto& info = parameterTable[static_cast<std::size_t>(index)];
        for (float x : grid(0.0f, 1.0f, 512))
            EXPECT_NEAR(info.toNormalised(info.fromNormalised(x)), x, 1e-6f) << info.name << " at " << x;
    }
}

TEST(DisplayTexts, ShowNativeValuesWithOneDecimalAndTheirUnit)
{
    struct Case
    {
        std::string (*text)(float);
        float native;
        const char* expected;
    };
    const Case cases[] = {
        {dovrik::ratioText, 2.0f, "2.0:1"},
        {dovrik::ratioText, 4.0f, "4.0:1"},
        {dovrik::ratioText, 1.0f, "1.0:1"},
        {dovrik::ratioText, 0.5f, "1:2.0"},
        {dovrik::ratioText, 0.999f, "1:1.0"},
        {dovrik::ratioText, -0.0f, "1:inf"}, // zero of either sign counts as +0; 1 / +0 is +inf
        {dovrik::decibelText, 5.0f, "+5.0 dB"},
        {dovrik::decibelText, 0.0f, "0.0 dB"},
        {dovrik::decibelText, -0.0f, "0.0 dB"},
        {dovrik::decibelText, 0.04f, "+0.0 dB"},
        {dovrik::decibelText, -0.04f, "-0.0 dB"},
        {dovrik::decibelText, -20.0f, "-20.0 dB"},
        {dovrik::timeText, 50.148f, "50.1 ms"},
        {dovrik::timeText, -0.0f, "0.0 ms"},
        {dovrik::timeText, 0.05f, "0.1 ms"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text(c.native), c.expected) << "native " << c.native;
    EXPECT_EQ(dovrik::bypassText(true), "On");
    EXPECT_EQ(dovrik::bypassText(false), "Off");
}

TEST(FormatOneDecimal, RoundsHalfUpOnTheMagnitudeAndKeepsTheSign)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double value;
        const char* expected;
    } cases[] = {
        {2.0, "2.0"},
        {0.25, "0.3"},
        {-20.0, "-20.0"},
        {-0.04, "-0.0"},
        {0.0, "0.0"},
        {-0.0, "0.0"}, // -0 is not below zero
        {0.04999, "0.0"},
        {134.47, "134.5"},
        {99.96, "100.0"},
        {-1e-300, "-0.0"},
        {1e19, "10000000000000000000.0"}, // beyond 64-bit integers, still exact
        {1e20, "100000000000000000000.0"},
        {-1e21, "-1000000000000000000000.0"},
        {inf, "inf"},
        {-inf, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dovrik::formatOneDecimal(c.value), c.expected) << "value " << c.value;

    // Far beyond 1e20 the fixed notation runs to hundreds of digits; the C library's "%.1f" writes
    // the same exact decimal expansion (the test runs in the "C" locale).
    for (double huge : {3.4028234663852886e38, -1e300, std::numeric_limits<double>::max()})
    {
        char expected[400];
        std::snprintf(expected, sizeof expected, "%.1f", huge);
        EXPECT_EQ(dovrik::formatOneDecimal(huge), expected);
    }
}

struct CommaDecimal : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
};

TEST(FormatOneDecimal, WritesAPointWhateverTheUserLocale)
{
    const std::locale previousGlobal =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    const std::string previousNumeric = std::setlocale(LC_NUMERIC, nullptr);
    // Whichever of these the machine has; the C++ locale above applies in any case.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name) != nullptr)
            break;

    const std::string texts[] = {dovrik::formatOneDecimal(2.5), dovrik::formatOneDecimal(1e20),
                                 dovrik::decibelText(-12.25f)};

    std::setlocale(LC_NUMERIC, previousNumeric.c_str());
    std::locale::global(previousGlobal);
    EXPECT_EQ(texts[0], "2.5");
    EXPECT_EQ(texts[1], "100000000000000000000.0");
    EXPECT_EQ(texts[2], "-12.3 dB");
}
} // namespace
