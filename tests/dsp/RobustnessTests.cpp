// What the block does with input it cannot process sensibly, and the audio-path rules: no heap
// allocation, and controls and meters shared with other threads.

#include "AllocationCounter.h"
#include "CompressorWrapper.h"
#include "ComputePipeline.h"
#include "LoudInputCase.h"
#include "ReferenceCompressor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace dovrik_compressor;
using dovrik_test::bitsOf;
using dovrik_test::Channels;

namespace
{

Channels ramp(int channels, std::size_t length)
{
    Channels signal(static_cast<std::size_t>(channels), std::vector<float>(length));
    for (std::size_t ch = 0; ch < signal.size(); ++ch)
        for (std::size_t i = 0; i < length; ++i)
            signal[ch][i] = 0.8f * std::sin(0.01f * static_cast<float>(i) + static_cast<float>(ch));
    return signal;
}

template <int N> void expectRecoveryAfterPoison(float poison, std::size_t channel, std::size_t position)
{
    SCOPED_TRACE(::testing::Message()
                 << N << " channels, " << poison << " in channel " << channel << " at " << position);
    FixedChannelCompressor<N> poisoned(48000.0f);
    FixedChannelCompressor<N> fresh(48000.0f);
    for (auto* c : {&poisoned, &fresh})
    {
        c->setControl(1, -30.0f);
        c->setControl(0, 4.0f);
    }
    dovrik_test::process(poisoned, ramp(N, 500));
    Channels bad = ramp(N, 100);
    bad[channel][position] = poison;
    dovrik_test::process(poisoned, bad);

    for (const auto* memory :
         {&poisoned.envelopeMemory, &poisoned.attackMemory, &poisoned.gainMemory, &poisoned.makeupMemory})
        for (float v : *memory)
            EXPECT_EQ(bitsOf(v), 0u);

    const Channels clean = ramp(N, 2000);
    const Channels recovered = dovrik_test::process(poisoned, clean);
    const Channels expected = dovrik_test::process(fresh, clean);
    for (std::size_t ch = 0; ch < N; ++ch)
        for (std::size_t i = 0; i < clean[0].size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(recovered[ch][i]));
            ASSERT_EQ(bitsOf(recovered[ch][i]), bitsOf(expected[ch][i])) << "sample " << i;
        }
}

TEST(NonFiniteInput, clearsTheMemoriesSoTheNextCallMatchesAFreshCompressor)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (float poison : {std::numeric_limits<float>::quiet_NaN(), inf, -inf})
    {
        expectRecoveryAfterPoison<2>(poison, 0, 0);
        expectRecoveryAfterPoison<2>(poison, 1, 99);
        expectRecoveryAfterPoison<1>(poison, 0, 40);
    }
}

TEST(NonFiniteInput, leavesControlsAndRateConstantsAlone)
{
    StereoCompressor compressor(44100.0f);
    compressor.setControl(3, 321.0f);
    Channels bad = ramp(2, 64);
    bad[0][10] = std::numeric_limits<float>::quiet_NaN();
    dovrik_test::process(compressor, bad);
    EXPECT_EQ(compressor.getControl(3), 321.0f);
    EXPECT_EQ(compressor.rateClamped, 44100);
    EXPECT_EQ(bitsOf(compressor.invRate), bitsOf(1.0f / 44100.0f));
}

TEST(GainPath, staysFreeOfNaNWhenUpwardExpansionRunsFarBeyondTheFiniteGainRange)
{
    StereoCompressor compressor(48000.0f);
    ASSERT_TRUE(compressor.setControl(0, 1.0f / 60.0f));
    ASSERT_TRUE(compressor.setControl(1, -40.0f));
    for (int block = 0; block < 50; ++block)
    {
        const Channels out = dovrik_test::process(compressor, dovrik_test::constantSignal(2, 1024, 0.9f));
        for (const auto& channel : out)
            for (float y : channel)
                ASSERT_FALSE(std::isnan(y)) << "block " << block;
    }
    // The gain smoother is far past +777 dB, where the plain bit pattern would not fit an int32,
    // and it was not mistaken for a poisoned memory.
    EXPECT_GT(compressor.gainMemory[3], 777.0f);
    EXPECT_TRUE(std::isfinite(compressor.gainMemory[3]));
    const Channels quiet = dovrik_test::process(compressor, dovrik_test::constantSignal(2, 8, 1e-30f));
    EXPECT_TRUE(std::isfinite(quiet[0][7]));
    EXPECT_GT(quiet[0][7], 0.0f);
}

// Upward expansion at 1:31.2 above -30.7 dB on a 0.8 sine drives the gain smoother past the finite
// gain range, where the gain factor is held near 3.4e38. With the make-up factor still high from two
// blocks at +64 dB (it glides down by 0.999 per sample towards -68.2 dB), the product overflowed.
template <int N> void expectOverflowHeldFinite()
{
    FixedChannelCompressor<N> compressor(48000.0f);
    dovrik_test::ReferenceCompressor reference(N, 48000);
    std::size_t held = 0;
    for (int block = 0; block < 8; ++block)
    {
        const bool warmUp = block < 2;
        const float controls[5] = {warmUp ? 2.0f : 1.0f / 31.2f, -30.7f, 6.75f, 30.1f,
                                   warmUp ? 64.0f : -68.2f};
        for (int i = 0; i < 5; ++i)
            compressor.setControl(i, controls[i]);
        reference.ratio = controls[0];
        reference.threshold = controls[1];
        reference.attack = controls[2];
        reference.release = controls[3];
        reference.outputGain = controls[4];

        Channels in(N, std::vector<float>(512));
        for (std::size_t ch = 0; ch < N; ++ch)
            for (std::size_t i = 0; i < 512; ++i)
                in[ch][i] = 0.8f * std::sin(0.05f * static_cast<float>(512 * block + static_cast<int>(i)) +
                                            static_cast<float>(ch));
        const Channels out = dovrik_test::process(compressor, in);
        Channels expected(N, std::vector<float>(512));
        reference.process(512, in, expected);
        for (std::size_t ch = 0; ch < N; ++ch)
            for (std::size_t i = 0; i < 512; ++i)
            {
                ASSERT_TRUE(std::isfinite(out[ch][i])) << "block " << block << " sample " << i;
                ASSERT_EQ(bitsOf(out[ch][i]), bitsOf(expected[ch][i]))
                    << "block " << block << " sample " << i;
                held += std::abs(out[ch][i]) == std::numeric_limits<float>::max() ? 1 : 0;
            }
    }
    // Well over half the samples after the switch overflowed before they were held.
    EXPECT_GT(held, 1000u * N);
}

TEST(OutputGuard, holdsAnOverflowingProductAtTheLargestFiniteFloatOfItsSign)
{
    const auto both = []
    {
        expectOverflowHeldFinite<2>();
        expectOverflowHeldFinite<1>();
    };
    both();
    if (pipelineForm() == PipelineForm::avx2)
    {
        SCOPED_TRACE("baseline form");
        forceBaselinePipeline(true);
        both();
        forceBaselinePipeline(false);
    }
}

// Flush-to-zero and denormals-are-zero for the scope, the mode the processor runs the block in.
class DenormalsAreZero
{
public:
    DenormalsAreZero() : previous(_mm_getcsr()) { _mm_setcsr(previous | 0x8040); }
    ~DenormalsAreZero() { _mm_setcsr(previous); }
    DenormalsAreZero(const DenormalsAreZero&) = delete;
    DenormalsAreZero& operator=(const DenormalsAreZero&) = delete;

private:
    const unsigned previous;
};

// The loud input case of the fixtures, in the processor's mode. The reference model, the plain
// per-sample arithmetic, gives NaNs there; the block gives the reference's bits wherever those are
// finite, and a zero of the input's sign where they are not.
template <int N> void expectLoudInputFinite()
{
    using Case = dovrik_fixture::LoudInputCase;
    const DenormalsAreZero mode;
    FixedChannelCompressor<N> compressor(static_cast<float>(Case::sampleRate));
    dovrik_test::ReferenceCompressor reference(N, static_cast<std::int32_t>(Case::sampleRate));
    for (int i = 0; i < 5; ++i)
        compressor.setControl(i, Case::nativeValues[static_cast<std::size_t>(i)]);
    reference.ratio = compressor.getControl(0);
    reference.threshold = compressor.getControl(1);
    reference.attack = compressor.getControl(2);
    reference.release = compressor.getControl(3);
    reference.outputGain = compressor.getControl(4);

    long time = 0;
    std::size_t zeroed = 0;
    for (const int length : Case::blockLengths)
    {
        const auto size = static_cast<std::size_t>(length);
        Channels in(N, std::vector<float>(size));
        for (std::size_t i = 0; i < size; ++i, ++time)
            for (std::size_t ch = 0; ch < N; ++ch)
                in[ch][i] = Case::sample(time, static_cast<int>(ch));
        const Channels out = dovrik_test::process(compressor, in);
        Channels expected(N, std::vector<float>(size));
        reference.process(length, in, expected);
        for (std::size_t ch = 0; ch < N; ++ch)
            for (std::size_t i = 0; i < size; ++i)
            {
                const float y = out[ch][i];
                ASSERT_TRUE(std::isfinite(y)) << "block of " << length << ", sample " << i;
                if (std::isnan(expected[ch][i]))
                {
                    ASSERT_EQ(bitsOf(y), bitsOf(in[ch][i] * 0.0f))
                        << "block of " << length << ", sample " << i;
                    ++zeroed;
                }
                else
                    ASSERT_EQ(bitsOf(y), bitsOf(expected[ch][i]))
                        << "block of " << length << ", sample " << i;
            }
    }
    // Most samples met the zero gain factor with an overflowed product.
    EXPECT_GT(zeroed, 5000u * N);
}

TEST(OutputGuard, givesFiniteOutputForLoudFiniteInputAtTheLargestLegalGainReduction)
{
    const auto both = []
    {
        expectLoudInputFinite<2>();
        expectLoudInputFinite<1>();
    };
    both();
    if (pipelineForm() == PipelineForm::avx2)
    {
        SCOPED_TRACE("baseline form");
        forceBaselinePipeline(true);
        both();
        forceBaselinePipeline(false);
    }
}

TEST(AudioPath, allocatesNothingInComputeOrTheRegistryAccessors)
{
    StereoCompressor compressor(48000.0f);
    Channels in = ramp(2, 1024);
    Channels out(2, std::vector<float>(1024));
    const auto input = dovrik_test::readPointers<2>(in);
    const auto output = dovrik_test::writePointers<2>(out);
    const auto inPlace = dovrik_test::writePointers<2>(in);

    const std::size_t before = dovrik_test::allocationCount();
    for (int i = 0; i < 10; ++i)
    {
        compressor.setControl(i % 5, static_cast<float>(i));
        compressor.setControlDirect(1, -10.0f);
        compressor.compute(1024 - i * 37, input.data(), output.data());
        compressor.compute(33, inPlace.data(), inPlace.data());
        static_cast<void>(compressor.getControl(i % 5) + compressor.getMeter(i % 2));
    }
    compressor.reinit();
    EXPECT_EQ(dovrik_test::allocationCount(), before);
}

// Meant for the thread-sanitizer build, where a plain access to a shared control or meter would
// be reported; elsewhere it checks that nothing tears.
TEST(AudioPath, sharesControlsAndMetersWithOtherThreadsWhileComputeRuns)
{
    StereoCompressor compressor(48000.0f);
    std::atomic<bool> running{true};
    std::thread other(
        [&]
        {
            for (int i = 0; running.load(); ++i)
            {
                compressor.setControl(i % 5, static_cast<float>(1 + i % 7));
                const float meter = compressor.getMeter(i % 2);
                EXPECT_FALSE(std::isnan(meter));
            }
        });
    const Channels in = ramp(2, 256);
    for (int block = 0; block < 200; ++block)
        dovrik_test::process(compressor, in);
    running.store(false);
    other.join();
}

} // namespace
