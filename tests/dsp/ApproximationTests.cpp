/*
 * Holds the two decibel approximations to fixed numbers, known errors included, so a more accurate
 * formula would fail here too. dbToGain is also compared bit by bit with a plain form of its
 * formula, and for infinities and NaN it must still give a positive, finite factor.
 */
#include "DbApproximation.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace dovrik_compressor;
using dovrik_test::bitsOf;

namespace
{

TEST(LevelToDb, hasTheDocumentedErrorsOfTheBitPatternLogarithm)
{
    // The two non-zero levels come out about 0.345 dB above their true values of 0 and -6.0206 dB,
    // and level 0 gives a finite floor instead of minus infinity.
    const struct
    {
        float level;
        float db;
    } cases[] = {{1.0f, 0.3450579f}, {0.5f, -5.6755295f}, {0.0f, -764.2711f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(levelToDb(c.level), c.db) << "level " << c.level;
}

TEST(DbToGain, hasTheDocumentedErrorsOfTheBitPatternPowerOfTwo)
{
    EXPECT_EQ(bitsOf(dbToGain(0.0f)), 0x3F78AA40u);
    const struct
    {
        float db;
        float gain;
    } cases[] = {{-20.0f, 0.10129786f}, {20.0f, 10.116943f}, {-6.0f, 0.4865284f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(dbToGain(c.db), c.gain) << "gain change " << c.db;
}

// The formula without any guard; valid only while q fits an int32.
float unguardedGain(float k, float* patternOut)
{
    float p = k * constants::exponentScale;
    if (constants::exponentFloor > p)
        p = constants::exponentFloor;
    const float q = (p + constants::exponentOffset) * constants::mantissaScale;
    *patternOut = q;
    // Converting a q of 2^31 or more to int32 is undefined, so 0 is returned as a filler and the
    // caller recognises this case by q.
    return q < 2147483648.0f ? std::bit_cast<float>(static_cast<std::int32_t>(q)) : 0.0f;
}

TEST(DbToGain, equalsThePlainFormulaWhereverThatIsFiniteAndIsTheLargestFiniteFactorBeyond)
{
    // Floats just below 2^31 are 128 apart, so 0x7F7FFF80, or 2139094912, is the last q before
    // 0x7F800000, the pattern of infinity.
    const float largest = std::bit_cast<float>(0x7F7FFF80u);
    int finiteSeen = 0;
    int clampedSeen = 0;
    // From the exponent floor up to well beyond the point where q leaves the int32 range, in steps
    // fine enough near the end of the finite range (about +771 dB) to land on both sides of it.
    for (float k = -1000.0f; k < 800.0f; k += (k > 765.0f && k < 780.0f) ? 0.0009765625f : 0.25f)
    {
        float q = 0.0f;
        const float plain = unguardedGain(k, &q);
        const float gain = dbToGain(k);
        if (q <= 2139094912.0f)
        {
            ASSERT_EQ(bitsOf(gain), bitsOf(plain)) << "k " << k;
            ASSERT_TRUE(std::isfinite(plain)) << "k " << k;
            ++finiteSeen;
        }
        else
        {
            ASSERT_FALSE(q < 2147483648.0f && std::isfinite(plain)) << "k " << k;
            ASSERT_EQ(bitsOf(gain), bitsOf(largest)) << "k " << k;
            ++clampedSeen;
        }
    }
    // Without these two checks, a sweep that missed one side of the boundary would still pass.
    EXPECT_GT(finiteSeen, 0);
    EXPECT_GT(clampedSeen, 0);
}

TEST(DbToGain, neverGivesANaNOrAnInfinity)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (float k : {771.5f, 777.0f, 1e6f, 3e38f, inf, -inf, -3e38f, std::numeric_limits<float>::quiet_NaN(),
                    -std::numeric_limits<float>::quiet_NaN()})
    {
        const float gain = dbToGain(k);
        EXPECT_TRUE(std::isfinite(gain)) << "k " << k;
        EXPECT_GT(gain, 0.0f) << "k " << k;
    }
}

} // namespace
