// The fast form of compute against plain per-sample forms: the packed steps lane for lane against
// their scalar definitions over every kind of float, and whole calls against the reference model on
// signals with NaNs, infinities, denormals and huge values, with controls at and beyond their edges,
// in the baseline and (where the processor has it) the AVX2 form; and the keyed compute against the
// reference model fed the same key, with rate changes besides.

#include "ComputePipeline.h"
#include "DbApproximation.h"
#include "PackedStages.h"
#include "ReferenceCompressor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>

using namespace dovrik_compressor;
using dovrik_test::bitsOf;
using dovrik_test::Channels;
using dovrik_test::ReferenceCompressor;

namespace
{

constexpr float inf = std::numeric_limits<float>::infinity();

// Floats of every class: signed zeros, denormals, normals of all sizes, infinities and NaNs with
// either sign and various payloads, then random bit patterns (which are mostly huge or tiny).
std::vector<float> specialAndRandomFloats()
{
    std::vector<float> values;
    for (std::uint32_t bits : {0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x00400000u, 0x3F800000u,
                               0xBF800000u, 0x7F7FFFFFu, 0xFF7FFFFFu, 0x7F800000u, 0xFF800000u, 0x7FC00000u,
                               0xFFC00000u, 0x7F800001u, 0x7FA12345u, 0xFFFFFFFFu, 0x00800000u, 0x3A83126Fu})
        values.push_back(std::bit_cast<float>(bits));
    for (float v :
         {1e-30f, -1e-30f, 0.5f, -0.25f, 2.0f, 1000.0f, -1e6f, 1e30f, 770.0f, 777.0f, 780.0f, -760.0f})
        values.push_back(v);
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint32_t> pattern;
    for (int i = 0; i < 4000; ++i)
        values.push_back(std::bit_cast<float>(pattern(random)));
    // Gain changes and levels of the ranges the compressor really meets.
    std::uniform_real_distribution<float> db(-900.0f, 900.0f);
    for (int i = 0; i < 4000; ++i)
        values.push_back(db(random));
    while (values.size() % packed::Avx2Lanes::lanes != 0)
        values.push_back(0.0f);
    return values;
}

enum class Step
{
    levelToDb,
    dbToGain,
    gainChange,
    stereoLevel,
    monoLevel,
    applyGain,
};

struct StepInput
{
    const float* x;  // n values
    const float* x1; // n values, the second channel or the gain factors
    const float* m;  // n values, make-up factors
    float threshold;
    float slope;
};

template <Step S, class L>
[[gnu::always_inline]] inline void runPacked(const StepInput& in, float* out, std::size_t n)
{
    for (std::size_t i = 0; i + L::lanes <= n; i += L::lanes)
    {
        if constexpr (S == Step::levelToDb)
            packed::store<L>(out + i, packed::levelToDb<L>(packed::load<L>(in.x + i)));
        else if constexpr (S == Step::dbToGain)
            packed::store<L>(out + i, packed::dbToGain<L>(packed::load<L>(in.x + i)));
        else if constexpr (S == Step::gainChange)
            packed::store<L>(out + i,
                             packed::gainChange<L>(packed::load<L>(in.x + i), in.threshold, in.slope));
        else if constexpr (S == Step::stereoLevel)
            packed::store<L>(out + i, packed::stereoLevel<L>(in.x + i, in.x1 + i));
        else if constexpr (S == Step::monoLevel)
            packed::store<L>(out + i, packed::monoLevel<L>(in.x + i));
        else
            packed::applyGain<L>(in.x + i, out + i, packed::load<L>(in.m + i), packed::load<L>(in.x1 + i));
    }
}

template <Step S> [[gnu::always_inline]] inline float runScalar(const StepInput& in, std::size_t i)
{
    const float x = in.x[i];
    if constexpr (S == Step::levelToDb)
        return levelToDb(x);
    else if constexpr (S == Step::dbToGain)
        return dbToGain(x);
    else if constexpr (S == Step::gainChange)
    {
        // The static curve as the algorithm states it.
        float d = x - in.threshold;
        if (!(d > 0.0f))
            d = 0.0f;
        return d * in.slope;
    }
    else if constexpr (S == Step::stereoLevel)
        return std::abs(x) + std::abs(in.x1[i]);
    else if constexpr (S == Step::monoLevel)
        return std::abs(x);
    else
    {
        const float y = (x * in.m[i]) * in.x1[i];
        return std::isinf(y) ? std::copysign(std::numeric_limits<float>::max(), y) : y;
    }
}

// Both widths compiled as the compressor has them: four lanes for the baseline, eight for AVX2.
template <Step S> void packedBaseline(const StepInput& in, float* out, std::size_t n)
{
    runPacked<S, packed::Sse2Lanes>(in, out, n);
}

template <Step S>
__attribute__((target("avx2"))) void packedAvx2(const StepInput& in, float* out, std::size_t n)
{
    runPacked<S, packed::Avx2Lanes>(in, out, n);
}

template <Step S> void expectLanesMatch(const char* what, const StepInput& in, std::size_t n)
{
    std::vector<float> baseline(n);
    std::vector<float> avx2(n);
    packedBaseline<S>(in, baseline.data(), n);
    const bool withAvx2 = __builtin_cpu_supports("avx2");
    if (withAvx2)
        packedAvx2<S>(in, avx2.data(), n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const float expected = runScalar<S>(in, i);
        ASSERT_EQ(bitsOf(baseline[i]), bitsOf(expected))
            << what << " (baseline) of 0x" << std::hex << bitsOf(in.x[i]) << " (" << in.x[i] << ")";
        if (withAvx2)
        {
            ASSERT_EQ(bitsOf(avx2[i]), bitsOf(expected))
                << what << " (AVX2) of 0x" << std::hex << bitsOf(in.x[i]) << " (" << in.x[i] << ")";
        }
    }
}

TEST(PackedSteps, giveTheScalarBitsInEveryLaneForEveryKindOfFloat)
{
    const std::vector<float> values = specialAndRandomFloats();
    const std::size_t n = values.size();
    const StepInput in{values.data(), nullptr, nullptr, 0.0f, 0.0f};
    expectLanesMatch<Step::levelToDb>("levelToDb", in, n);
    expectLanesMatch<Step::dbToGain>("dbToGain", in, n);
    expectLanesMatch<Step::monoLevel>("monoLevel", in, n);
    for (const float threshold : {-40.0f, -20.0f, 0.0f, 40.0f})
        for (const float slope : {-0.5f, 0.0f, -0.98333335f, 59.0f})
        {
            SCOPED_TRACE(::testing::Message() << "threshold " << threshold << " slope " << slope);
            expectLanesMatch<Step::gainChange>("gainChange",
                                               {values.data(), nullptr, nullptr, threshold, slope}, n);
        }
}

TEST(PackedSteps, formLevelsAndOutputsAsTheScalarArithmeticDoes)
{
    const std::vector<float> values = specialAndRandomFloats();
    std::vector<float> second(values.rbegin(), values.rend());
    expectLanesMatch<Step::stereoLevel>("stereoLevel", {values.data(), second.data(), nullptr, 0.0f, 0.0f},
                                        values.size());

    // Make-up and gain factors as compute can hold them: finite and positive, or an infinite make-up
    // factor from an extreme make-up gain.
    std::vector<float> makeup;
    std::vector<float> gain;
    const float makeups[] = {0.001f, 0.99997020f, inf, 3.4e38f, 1e-40f};
    const float gains[] = {0.9713478f, 3.4e38f, 1e-38f, 0.5f, 10.116943f, 1.0f, 2e-45f};
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        makeup.push_back(makeups[i % std::size(makeups)]);
        gain.push_back(gains[i % std::size(gains)]);
    }
    expectLanesMatch<Step::applyGain>("applyGain", {values.data(), gain.data(), makeup.data(), 0.0f, 0.0f},
                                      values.size());
}

// Signals a host can deliver when something upstream goes wrong, and the plain ones.
Channels hostileSignal(std::mt19937& random, int channels, std::size_t length)
{
    std::uniform_int_distribution<int> kindOf(0, 5);
    const int kind = kindOf(random);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<std::uint32_t> pattern;
    Channels signal(static_cast<std::size_t>(channels), std::vector<float>(length));
    for (auto& channel : signal)
        for (float& x : channel)
        {
            switch (kind)
            {
            case 0: // loud, with an occasional NaN or infinity
            {
                const std::uint32_t roll = pattern(random) % 200;
                x = roll == 0   ? std::numeric_limits<float>::quiet_NaN()
                    : roll == 1 ? -inf
                    : roll == 2 ? inf
                                : unit(random);
                break;
            }
            case 1: // denormals only
                x = std::bit_cast<float>(pattern(random) & 0x807FFFFFu);
                break;
            case 2: // huge
                x = 1e30f * unit(random);
                break;
            case 3: // arbitrary bit patterns
                x = std::bit_cast<float>(pattern(random));
                break;
            case 4: // silence
                x = 0.0f;
                break;
            default:
                x = 0.5f * unit(random);
            }
            // Where two NaNs with different payloads meet in one addition, IEEE arithmetic leaves
            // open which payload the sum keeps, and the instruction the compiler picks decides it;
            // the dB step then reads that payload as a level. So every NaN here has the payload of
            // the default quiet NaN (either sign, which |x| clears), the only one the block can meet
            // apart from what a host sends.
            if (std::isnan(x))
                x = std::copysign(std::numeric_limits<float>::quiet_NaN(), x);
        }
    return signal;
}

float edgeControl(std::mt19937& random, int index)
{
    static constexpr std::array<std::array<float, 4>, 5> edges{{
        {1.0f / 60.0f, 60.0f, 1.0f, 0.5f}, // ratio
        {-40.0f, 40.0f, 0.0f, -20.0f},     // threshold
        {0.0f, 500.0f, 0.001f, 50.148f},   // attack
        {0.0f, 500.0f, -1.0f, 100.237f},   // release
        {-80.0f, 80.0f, 0.0f, 6.0f},       // make-up gain
    }};
    return edges[static_cast<std::size_t>(index)][std::uniform_int_distribution<std::size_t>(0, 3)(random)];
}

void expectSameFloat(float expected, float actual, const char* what)
{
    ASSERT_EQ(bitsOf(actual), bitsOf(expected)) << what << ": " << actual << " instead of " << expected;
}

template <int N> void compareOnHostileInput(unsigned seed)
{
    std::mt19937 random(seed);
    FixedChannelCompressor<N> compressor(48000.0f);
    ReferenceCompressor reference(N, 48000);
    // Lengths that run every path: one-sample and sub-quad tails, the calls of one and two groups of
    // eight that go one sample at a time, single chunks, and calls long enough for the pipeline's
    // steady state between full chunks.
    static constexpr int lengths[] = {1,  2,  3,  4,  5,  7,  8,   9,   15,  16,  17,  31,
                                      32, 33, 64, 95, 96, 97, 100, 127, 128, 129, 511, 1024};

    for (int call = 0; call < 300; ++call)
    {
        SCOPED_TRACE(::testing::Message() << "seed " << seed << " call " << call);
        if (std::uniform_int_distribution<int>(0, 2)(random) == 0)
        {
            const int index = std::uniform_int_distribution<int>(0, 4)(random);
            compressor.setControlDirect(index, edgeControl(random, index));
        }
        reference.ratio = compressor.getControl(0);
        reference.threshold = compressor.getControl(1);
        reference.attack = compressor.getControl(2);
        reference.release = compressor.getControl(3);
        reference.outputGain = compressor.getControl(4);

        const int length =
            lengths[std::uniform_int_distribution<std::size_t>(0, std::size(lengths) - 1)(random)];
        const auto size = static_cast<std::size_t>(length);
        const Channels in = hostileSignal(random, N, size);
        Channels expected(N, std::vector<float>(size));
        reference.process(length, in, expected);

        Channels buffer = in;
        const auto io = dovrik_test::writePointers<N>(buffer);
        compressor.compute(length, io.data(), io.data());

        for (std::size_t ch = 0; ch < N; ++ch)
            for (std::size_t i = 0; i < size; ++i)
                ASSERT_EQ(bitsOf(buffer[ch][i]), bitsOf(expected[ch][i]))
                    << "channel " << ch << " sample " << i << " of " << length << ", input " << in[ch][i];
        expectSameFloat(reference.levelMeter, compressor.getMeter(0), "level meter");
        expectSameFloat(reference.gainMeter, compressor.getMeter(1), "gain meter");
        for (std::size_t i = 0; i < 4; ++i)
        {
            expectSameFloat(reference.envelope[i], compressor.envelopeMemory[i], "envelope memory");
            expectSameFloat(reference.attackSmoothed[i], compressor.attackMemory[i], "attack memory");
            expectSameFloat(reference.gainSmoothed[i], compressor.gainMemory[i], "gain memory");
            expectSameFloat(reference.makeup[i], compressor.makeupMemory[i], "make-up memory");
        }
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// Runs a check with the form the processor picks, then, where that is AVX2, with the baseline too.
template <typename Check> void inEveryForm(Check check)
{
    {
        SCOPED_TRACE(pipelineForm() == PipelineForm::avx2 ? "AVX2 form" : "baseline form");
        check();
    }
    if (pipelineForm() == PipelineForm::avx2)
    {
        SCOPED_TRACE("baseline form");
        forceBaselinePipeline(true);
        check();
        forceBaselinePipeline(false);
    }
}

TEST(FastCompute, matchesThePerSampleFormBitForBitOnNonFiniteDenormalAndHugeInputInStereo)
{
    inEveryForm(
        []
        {
            for (unsigned seed : {21u, 22u, 23u})
                compareOnHostileInput<2>(seed);
        });
}

TEST(FastCompute, matchesThePerSampleFormBitForBitOnNonFiniteDenormalAndHugeInputInMono)
{
    inEveryForm(
        []
        {
            for (unsigned seed : {31u, 32u, 33u})
                compareOnHostileInput<1>(seed);
        });
}

// The keyed compute against the reference model fed the same key: hostile keys and inputs, control
// changes at and beyond the edges, rate changes, every call length; in place with a key of its own,
// or into separate outputs with a key of its own or the input itself as the key.
template <int N> void compareKeyedWithReference(unsigned seed)
{
    std::mt19937 random(seed);
    static constexpr std::int32_t rates[] = {48000, 44100, 96000, 8000, 192000};
    static constexpr int lengths[] = {1, 2, 3, 5, 8, 9, 16, 17, 31, 32, 33, 64, 97, 128, 129, 511, 512, 1024};
    FixedChannelCompressor<N> compressor(48000.0f);
    ReferenceCompressor reference(N, 48000);

    for (int call = 0; call < 300; ++call)
    {
        SCOPED_TRACE(::testing::Message() << "seed " << seed << " call " << call);
        const int action = std::uniform_int_distribution<int>(0, 9)(random);
        if (action < 3)
        {
            const int index = std::uniform_int_distribution<int>(0, 4)(random);
            compressor.setControlDirect(index, edgeControl(random, index));
        }
        else if (action == 3)
        {
            const std::int32_t rate =
                rates[std::uniform_int_distribution<std::size_t>(0, std::size(rates) - 1)(random)];
            compressor.sampleRate = rate;
            compressor.reinit();
            reference.restart(rate);
        }
        reference.ratio = compressor.getControl(0);
        reference.threshold = compressor.getControl(1);
        reference.attack = compressor.getControl(2);
        reference.release = compressor.getControl(3);
        reference.outputGain = compressor.getControl(4);

        const int length =
            lengths[std::uniform_int_distribution<std::size_t>(0, std::size(lengths) - 1)(random)];
        const auto size = static_cast<std::size_t>(length);
        const Channels in = hostileSignal(random, N, size);
        const int layout = std::uniform_int_distribution<int>(0, 2)(random);
        const Channels key = layout == 2 ? in : hostileSignal(random, N, size);
        Channels expected(N, std::vector<float>(size));
        reference.process(length, in, expected, &key);

        const bool inPlace = layout == 0;
        Channels buffer = inPlace ? in : Channels(N, std::vector<float>(size, -1.0f));
        const auto input = inPlace ? dovrik_test::readPointers<N>(buffer) : dovrik_test::readPointers<N>(in);
        const auto keyRuns =
            layout == 2 ? dovrik_test::readPointers<N>(in) : dovrik_test::readPointers<N>(key);
        const auto output = dovrik_test::writePointers<N>(buffer);
        compressor.computeKeyed(length, input.data(), keyRuns.data(), output.data());

        for (std::size_t ch = 0; ch < N; ++ch)
            for (std::size_t i = 0; i < size; ++i)
                ASSERT_EQ(bitsOf(buffer[ch][i]), bitsOf(expected[ch][i]))
                    << "channel " << ch << " sample " << i << " of " << length << ", input " << in[ch][i]
                    << ", key " << key[ch][i] << ", layout " << layout;
        expectSameFloat(reference.levelMeter, compressor.getMeter(0), "level meter");
        expectSameFloat(reference.gainMeter, compressor.getMeter(1), "gain meter");
        for (std::size_t i = 0; i < 4; ++i)
        {
            expectSameFloat(reference.envelope[i], compressor.envelopeMemory[i], "envelope memory");
            expectSameFloat(reference.attackSmoothed[i], compressor.attackMemory[i], "attack memory");
            expectSameFloat(reference.gainSmoothed[i], compressor.gainMemory[i], "gain memory");
            expectSameFloat(reference.makeup[i], compressor.makeupMemory[i], "make-up memory");
        }
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST(KeyedCompute, matchesTheReferenceFedTheSameKeyBitForBitInStereo)
{
    inEveryForm(
        []
        {
            for (unsigned seed : {41u, 42u, 43u})
                compareKeyedWithReference<2>(seed);
        });
}

TEST(KeyedCompute, matchesTheReferenceFedTheSameKeyBitForBitInMono)
{
    inEveryForm(
        []
        {
            for (unsigned seed : {51u, 52u, 53u})
                compareKeyedWithReference<1>(seed);
        });
}

// A key of NaNs, infinities or sums beyond the largest float is silence to the detector: the output
// is the input with the make-up gain alone, finite, and the memories stay finite.
TEST(KeyedCompute, takesANonFiniteKeyLevelAsSilence)
{
    inEveryForm(
        []
        {
            constexpr std::size_t n = 256;
            const float big = std::numeric_limits<float>::max();
            for (const auto& [a, b] : std::initializer_list<std::pair<float, float>>{
                     {std::numeric_limits<float>::quiet_NaN(), 0.5f}, {inf, 0.5f}, {-inf, -inf}, {big, big}})
            {
                StereoCompressor keyed(48000.0f);
                StereoCompressor silent(48000.0f);
                const Channels in = dovrik_test::constantSignal(2, n, 0.9f);
                const Channels key{std::vector<float>(n, a), std::vector<float>(n, b)};
                const Channels zeros = dovrik_test::constantSignal(2, n, 0.0f);
                Channels out = dovrik_test::constantSignal(2, n, 0.0f);
                Channels expected = out;
                const auto input = dovrik_test::readPointers<2>(in);
                const auto keyRuns = dovrik_test::readPointers<2>(key);
                const auto zeroRuns = dovrik_test::readPointers<2>(zeros);
                const auto output = dovrik_test::writePointers<2>(out);
                const auto expectedRuns = dovrik_test::writePointers<2>(expected);
                keyed.computeKeyed(static_cast<int>(n), input.data(), keyRuns.data(), output.data());
                silent.computeKeyed(static_cast<int>(n), input.data(), zeroRuns.data(), expectedRuns.data());
                for (std::size_t ch = 0; ch < 2; ++ch)
                    for (std::size_t i = 0; i < n; ++i)
                        ASSERT_EQ(bitsOf(out[ch][i]), bitsOf(expected[ch][i])) << "key " << a << ", " << b;
                EXPECT_EQ(bitsOf(keyed.getMeter(0)), bitsOf(silent.getMeter(0)));
                const std::array<float, 4> cleared{};
                EXPECT_EQ(keyed.envelopeMemory, cleared);
            }
        });
}

void expectFreshCoefficients(System_compressor& compressor)
{
    const Coefficients reused = compressor.currentCoefficients();
    const Coefficients fresh = computeCoefficients({compressor.ratio, compressor.threshold, compressor.attack,
                                                    compressor.release, compressor.outputGain},
                                                   compressor.invRate, compressor.twiceInvRate);
    const auto r = std::bit_cast<std::array<std::uint32_t, 9>>(reused);
    const auto f = std::bit_cast<std::array<std::uint32_t, 9>>(fresh);
    EXPECT_EQ(r, f);
}

// Reusing the last call's coefficients must not hide a control change, however small, nor a
// change of rate or a sign of zero that only the bit pattern shows.
TEST(FastCompute, formsTheCoefficientsAgainWhenAnyControlOrTheRateChangesByOneBit)
{
    static_assert(sizeof(Coefficients) == 9 * sizeof(float));
    StereoCompressor compressor(48000.0f);
    expectFreshCoefficients(compressor);
    for (int index = 0; index < 5; ++index)
    {
        SCOPED_TRACE(::testing::Message() << "control " << index);
        compressor.setControlDirect(index, std::nextafter(compressor.getControl(index), inf));
        expectFreshCoefficients(compressor);
        compressor.setControlDirect(index, std::nextafter(compressor.getControl(index), -inf));
        expectFreshCoefficients(compressor);
        compressor.setControlDirect(index, compressor.getControl(index) * 1.5f + 1.0f);
        expectFreshCoefficients(compressor);
    }
    compressor.setControlDirect(0, 0.0f);
    EXPECT_EQ(compressor.currentCoefficients().slope, inf);
    compressor.setControlDirect(0, -0.0f);
    EXPECT_EQ(compressor.currentCoefficients().slope, -inf);

    compressor.setControlDirect(0, 2.0f);
    compressor.sampleRate = 44100;
    compressor.reinit();
    expectFreshCoefficients(compressor);
    EXPECT_EQ(bitsOf(compressor.invRate), bitsOf(1.0f / 44100.0f));
}

} // namespace
