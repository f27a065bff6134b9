// The chunked block against the per-sample reference model, bit for bit, over random signals,
// block lengths, control changes, rate changes and in-place or separate output buffers.

#include "CompressorWrapper.h"
#include "ReferenceCompressor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace dovrik_compressor;
using dovrik_test::bitsOf;
using dovrik_test::Channels;
using dovrik_test::ReferenceCompressor;

namespace
{

// Native ranges the host mapping can produce, plus the exact edges.
float randomControl(std::mt19937& random, int index)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float u = unit(random);
    switch (index)
    {
    case 0:
        return std::pow(60.0f, 2.0f * u - 1.0f); // 1/60 .. 60
    case 1:
        return -40.0f + 80.0f * u;
    case 2:
    case 3:
        return u < 0.1f ? 0.0f : 500.0f * u * u * u;
    default:
        return -80.0f + 160.0f * u;
    }
}

Channels randomSignal(std::mt19937& random, int channels, std::size_t length)
{
    Channels signal(static_cast<std::size_t>(channels), std::vector<float>(length));
    const int kind = std::uniform_int_distribution<int>(0, 4)(random);
    const float amplitude = std::array{0.0f, 1e-6f, 0.5f, 1.0f, 1000.0f}[static_cast<std::size_t>(kind)];
    std::uniform_real_distribution<float> sample(-amplitude, amplitude);
    const float dc = sample(random);
    for (auto& channel : signal)
        for (float& x : channel)
            x = kind == 3 ? dc : sample(random);
    return signal;
}

int randomLength(std::mt19937& random)
{
    static constexpr int lengths[] = {0, 1, 2, 3, 4, 5, 31, 32, 33, 63, 64, 65, 100, 1023, 1024};
    if (std::uniform_int_distribution<int>(0, 3)(random) == 0)
        return std::uniform_int_distribution<int>(0, 1024)(random);
    return lengths[std::uniform_int_distribution<std::size_t>(0, std::size(lengths) - 1)(random)];
}

void expectSameBits(const ReferenceCompressor::Memory& expected, const std::array<float, 4>& actual,
                    const char* what)
{
    for (std::size_t i = 0; i < 4; ++i)
        ASSERT_EQ(bitsOf(actual[i]), bitsOf(expected[i])) << what << " element " << i;
}

template <int N> void compareWithReference(unsigned seed)
{
    std::mt19937 random(seed);
    static constexpr std::int32_t rates[] = {48000, 44100, 96000, 8000, 192000, 0, 1000000};
    FixedChannelCompressor<N> compressor(48000.0f);
    ReferenceCompressor reference(N, 48000);

    for (int call = 0; call < 400; ++call)
    {
        SCOPED_TRACE(::testing::Message() << "seed " << seed << " call " << call);
        const int action = std::uniform_int_distribution<int>(0, 9)(random);
        if (action < 4)
        {
            const int index = std::uniform_int_distribution<int>(0, 4)(random);
            compressor.setControl(index, randomControl(random, index));
        }
        else if (action == 4 && call % 7 == 0)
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

        const int length = randomLength(random);
        const auto size = static_cast<std::size_t>(length);
        const Channels in = randomSignal(random, N, size);
        Channels expected(N, std::vector<float>(size));
        reference.process(length, in, expected);

        const bool inPlace = std::uniform_int_distribution<int>(0, 1)(random) == 1;
        Channels buffer = inPlace ? in : Channels(N, std::vector<float>(size, -1.0f));
        const auto input = inPlace ? dovrik_test::readPointers<N>(buffer) : dovrik_test::readPointers<N>(in);
        const auto output = dovrik_test::writePointers<N>(buffer);
        compressor.compute(length, input.data(), output.data());

        for (std::size_t ch = 0; ch < N; ++ch)
            for (std::size_t i = 0; i < size; ++i)
                ASSERT_EQ(bitsOf(buffer[ch][i]), bitsOf(expected[ch][i]))
                    << "channel " << ch << " sample " << i << " of " << length
                    << (inPlace ? " in place" : "");
        ASSERT_EQ(bitsOf(compressor.getMeter(0)), bitsOf(reference.levelMeter));
        ASSERT_EQ(bitsOf(compressor.getMeter(1)), bitsOf(reference.gainMeter));
        expectSameBits(reference.envelope, compressor.envelopeMemory, "envelope");
        expectSameBits(reference.attackSmoothed, compressor.attackMemory, "attack");
        expectSameBits(reference.gainSmoothed, compressor.gainMemory, "gain");
        expectSameBits(reference.makeup, compressor.makeupMemory, "make-up");
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST(ChunkedCompute, matchesThePerSampleReferenceBitForBitInStereo)
{
    for (unsigned seed : {1u, 2u, 3u, 4u})
        compareWithReference<2>(seed);
}

TEST(ChunkedCompute, matchesThePerSampleReferenceBitForBitInMono)
{
    for (unsigned seed : {11u, 12u, 13u, 14u})
        compareWithReference<1>(seed);
}

} // namespace
