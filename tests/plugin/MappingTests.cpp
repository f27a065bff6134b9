// The mappings between host values and native units and the display texts, without the processor:
// bit patterns pinned against the mappings' exact values, their order and round trips, the symmetry
// of the ratio scale, and the one-decimal number format.
#include "Golden.h"
#include "Mappings.h"
#include "ParameterTable.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <locale>
#include <stdexcept>
#include <string>
#include <string_view>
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

// Each mapping as its definition states it mathematically, in double precision and rounded to
// single precision once, in forms other than the code's step-by-step arithmetic.
float exactRatioFromNormalised(float x)
{
    const double xd = x, k1 = c1, k2 = c2;
    if (x < 0.5f)
        return static_cast<float>(2.0 * k1 * xd + k2);
    return static_cast<float>(1.0 / (2.0 * k1 * (1.0 - xd) + k2));
}
float exactNormalisedFromRatio(float r)
{
    const double rd = r;
    if (r <= 1.0f)
        return static_cast<float>((rd - static_cast<double>(c2)) / (2.0 * static_cast<double>(c1)));
    return static_cast<float>(1.0 + 1.0 / 118.0 - 30.0 / (59.0 * rd));
}
float exactThresholdFromNormalised(float x)
{
    return static_cast<float>(80.0 * x - 40.0);
}
float exactNormalisedFromThreshold(float t)
{
    return static_cast<float>((t + 40.0) / 80.0);
}
float exactGainFromNormalised(float x)
{
    return static_cast<float>(160.0 * x - 80.0);
}
float exactNormalisedFromGain(float g)
{
    return static_cast<float>((g + 80.0) / 160.0);
}
float exactTimeFromNormalised(float x)
{
    return static_cast<float>(500.0 * std::expm1(2.0 * x) / std::expm1(2.0));
}
float exactNormalisedFromTime(float ms)
{
    return static_cast<float>(0.5 * std::log1p(std::expm1(2.0) * ms / 500.0));
}

struct Mapping
{
    const char* name;
    float (*code)(float);
    float (*exact)(float);
    float low, high; // the inputs that host values 0..1 give
};

const Mapping mappings[] = {
    {"ratioFromNormalised", dovrik::ratioFromNormalised, exactRatioFromNormalised, 0.0f, 1.0f},
    {"normalisedFromRatio", dovrik::normalisedFromRatio, exactNormalisedFromRatio, c2, 60.0f},
    {"thresholdFromNormalised", dovrik::thresholdFromNormalised, exactThresholdFromNormalised, 0.0f, 1.0f},
    {"normalisedFromThreshold", dovrik::normalisedFromThreshold, exactNormalisedFromThreshold, -40.0f, 40.0f},
    {"gainFromNormalised", dovrik::gainFromNormalised, exactGainFromNormalised, 0.0f, 1.0f},
    {"normalisedFromGain", dovrik::normalisedFromGain, exactNormalisedFromGain, -80.0f, 80.0f},
    {"timeFromNormalised", dovrik::timeFromNormalised, exactTimeFromNormalised, 0.0f, 1.0f},
    {"normalisedFromTime", dovrik::normalisedFromTime, exactNormalisedFromTime, 0.0f, 500.0f},
};

const Mapping& mappingNamed(std::string_view name)
{
    for (const auto& m : mappings)
        if (name == m.name)
            return m;
    throw std::invalid_argument(std::string(name));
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

// Bit patterns of the exact value rounded once, moved by stepsFromExact (a difference of bit patterns,
// of floats of one sign) where the definition's own single-precision steps round to another float (the
// threshold and gain near 0 dB lose bits to cancellation). Each row checks both: the code against the
// pattern, and the pattern against the exact value, so no pattern is taken from the code alone. The inputs
// include the defaults, the ends of each range and settings the saved-state fixtures use.
TEST(Mappings, GiveThePinnedBitPatterns)
{
    const struct
    {
        const char* mapping;
        float input;
        std::uint32_t bits;
        int stepsFromExact;
    } pins[] = {
        {"ratioFromNormalised", 0.0f, 0x3C888889, 0},
        {"ratioFromNormalised", 0.125f, 0x3E866667, 0},
        {"ratioFromNormalised", 0.25f, 0x3F022222, 0},
        {"ratioFromNormalised", 0.3f, 0x3F1B4E82, 0},
        {"ratioFromNormalised", 0.49f, 0x3F7AF720, -1},
        {"ratioFromNormalised", 0.5f, 0x3F800000, 0},
        {"ratioFromNormalised", 0.75f, 0x3FFBCDA4, 1},
        {"ratioFromNormalised", 0.7542373f, 0x40000000, 0}, // the default host value gives 2 exactly
        {"ratioFromNormalised", 0.9f, 0x4095FFFE, 0},
        {"ratioFromNormalised", 1.0f, 0x426FFFFF, 0}, // 59.999996
        {"normalisedFromRatio", 0.016666668f, 0x00000000, 0},
        {"normalisedFromRatio", 0.41f, 0x3E4CCCCC, 0},
        {"normalisedFromRatio", 0.5f, 0x3E7BA938, 0},
        {"normalisedFromRatio", 1.0f, 0x3F000000, 0},
        {"normalisedFromRatio", 1.5f, 0x3F2B63CC, 0},
        {"normalisedFromRatio", 2.0f, 0x3F4115B2, 0}, // 0.7542373, the default
        {"normalisedFromRatio", 4.0f, 0x3F61A08A, -1},
        {"normalisedFromRatio", 4.687499f, 0x3F666666, 0},
        {"normalisedFromRatio", 20.0f, 0x3F7BA938, 0},
        {"normalisedFromRatio", 59.999996f, 0x3F800000, 0},
        {"normalisedFromRatio", 60.0f, 0x3F800000, 0},
        {"thresholdFromNormalised", 0.0f, 0xC2200000, 0},
        {"thresholdFromNormalised", 0.25f, 0xC1A00000, 0},
        {"thresholdFromNormalised", 0.31f, 0xC1733334, 1},
        {"thresholdFromNormalised", 0.375f, 0xC1200000, 0},
        {"thresholdFromNormalised", 0.4995f, 0xBD23D800, 384},
        {"thresholdFromNormalised", 0.5f, 0x00000000, 0},
        {"thresholdFromNormalised", 0.6125f, 0x41100000, -1},
        {"thresholdFromNormalised", 1.0f, 0x42200000, 0},
        {"normalisedFromThreshold", -40.0f, 0x00000000, 0},
        {"normalisedFromThreshold", -20.0f, 0x3E800000, 0},
        {"normalisedFromThreshold", -15.2f, 0x3E9EB852, 0},
        {"normalisedFromThreshold", -12.0f, 0x3EB33333, 0},
        {"normalisedFromThreshold", 0.0f, 0x3F000000, 0},
        {"normalisedFromThreshold", 9.0f, 0x3F1CCCCD, 0},
        {"normalisedFromThreshold", 40.0f, 0x3F800000, 0},
        {"gainFromNormalised", 0.0f, 0xC2A00000, 0},
        {"gainFromNormalised", 0.2f, 0xC2400000, 0},
        {"gainFromNormalised", 0.5f, 0x00000000, 0},
        {"gainFromNormalised", 0.5003f, 0x3D449800, -512},
        {"gainFromNormalised", 0.55f, 0x41000000, -2},
        {"gainFromNormalised", 1.0f, 0x42A00000, 0},
        {"normalisedFromGain", -80.0f, 0x00000000, 0},
        {"normalisedFromGain", -48.0f, 0x3E4CCCCD, 0},
        {"normalisedFromGain", 0.0f, 0x3F000000, 0},
        {"normalisedFromGain", 6.0f, 0x3F09999A, 0},
        {"normalisedFromGain", 80.0f, 0x3F800000, 0},
        {"timeFromNormalised", 0.0f, 0x00000000, 0},
        {"timeFromNormalised", 0.05f, 0x4103B058, 0},
        {"timeFromNormalised", 0.1f, 0x418A9D1F, 0},
        {"timeFromNormalised", 0.24759097f, 0x4248978D, 0}, // the default attack, 50.148
        {"timeFromNormalised", 0.41227183f, 0x42C87959, 0}, // one float above the default release
        {"timeFromNormalised", 0.5f, 0x43067880, 0},
        {"timeFromNormalised", 0.77f, 0x438F64AC, 0},
        {"timeFromNormalised", 1.0f, 0x43FA0000, 0}, // 500
        {"normalisedFromTime", 0.0f, 0x00000000, 0},
        {"normalisedFromTime", 8.230553f, 0x3D4CCCCE, 0},
        {"normalisedFromTime", 50.148f, 0x3E7D887D, 0},  // 0.24759097, the default
        {"normalisedFromTime", 100.237f, 0x3ED3154B, 0}, // 0.41227183, the default
        {"normalisedFromTime", 134.47f, 0x3EFFFFC8, 0},
        {"normalisedFromTime", 500.0f, 0x3F800000, 0},
    };
    for (const auto& pin : pins)
    {
        const auto& m = mappingNamed(pin.mapping);
        EXPECT_EQ(bitsOf(m.code(pin.input)), pin.bits) << pin.mapping << "(" << pin.input << ")";
        EXPECT_EQ(static_cast<std::int64_t>(pin.bits) - std::int64_t{bitsOf(m.exact(pin.input))},
                  pin.stepsFromExact)
            << pin.mapping << "(" << pin.input << "): the pattern's distance from the exact value";
    }
}

// Across each range, beyond the pinned points: within a few single-precision steps of the exact
// value, or for the linear scales within a step at the range's ends where cancellation near 0 dB
// leaves the result's own steps far finer. A wrong constant or branch shows far beyond that.
TEST(Mappings, StayWithinRoundingOfTheExactValueAcrossTheirRange)
{
    for (const auto& m : mappings)
        for (float x : grid(m.low, m.high, 4000))
        {
            const float code = m.code(x), exact = m.exact(x);
            const auto steps =
                std::abs(static_cast<std::int64_t>(bitsOf(code)) - std::int64_t{bitsOf(exact)});
            ASSERT_TRUE(steps <= 4 || std::fabs(code - exact) <= 8e-6f)
                << m.name << "(" << x << ") = " << code << ", exactly " << exact;
        }
}

// Every bit of 4001 outputs per mapping, as one FNV-1a hash each: an arithmetic step reordered
// anywhere shows here even where it moves no pinned point. The hashes were taken from the code while it
// agreed bit for bit with a step-by-step transcription of each definition, and with the pins and the
// closeness above; DOVRIK_PRINT_GOLDEN=1 prints them afresh (after a deliberate change only).
TEST(Mappings, GiveThePinnedBitsAcrossTheirRange)
{
    const std::uint64_t pinned[] = {
        0x4B7ECE212FF016FCull, // ratioFromNormalised
        0x8664B4531E054047ull, // normalisedFromRatio
        0x4541494E89C29C93ull, // thresholdFromNormalised
        0xAF8F42FEDB350944ull, // normalisedFromThreshold
        0x030351E92985E22Bull, // gainFromNormalised
        0xAF8F42FEDB350944ull, // normalisedFromGain: the same outputs, each input twice the above
        0xFE8851EDA10596B7ull, // timeFromNormalised
        0xA83B9CD626040B4Bull, // normalisedFromTime
    };
    for (std::size_t i = 0; i < std::size(mappings); ++i)
    {
        const auto& m = mappings[i];
        std::uint64_t hash = 0xcbf29ce484222325ull;
        for (float x : grid(m.low, m.high, 4000))
            for (int shift = 0; shift < 32; shift += 8)
                hash = (hash ^ ((bitsOf(m.code(x)) >> shift) & 0xFFu)) * 0x100000001b3ull;
        if (dovrik_test::goldenPrintRequested())
            std::printf("    0x%016llXull, // %s\n", static_cast<unsigned long long>(hash), m.name);
        EXPECT_EQ(hash, pinned[i]) << m.name;
    }
}

TEST(Mappings, PreserveTheOrderOfTheirInputs)
{
    for (const auto& m : mappings)
    {
        const auto inputs = grid(m.low, m.high, 20000);
        for (std::size_t k = 1; k < inputs.size(); ++k)
            ASSERT_LE(m.code(inputs[k - 1]), m.code(inputs[k])) << m.name << " at " << inputs[k];
    }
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
