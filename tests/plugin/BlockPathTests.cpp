// The block path of both builds against a reference compressor run beside the processor: host
// blocks cut into sub-blocks of at most 1024 samples, and every bypass switch carried out as one
// crossfade over the first sub-block that sees it, compared bit for bit with the ramps' definition.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using namespace dovrik;
using namespace dovrik_test;
using dovrik_compressor::Compressor_wrapper;

constexpr int warmUpLength = 4096;

class BlockPath : public testing::TestWithParam<const Identity*>
{
protected:
    BlockPath() { restart(); }

    int channels() const { return GetParam()->numChannels; }

    // A new processor with non-default controls, whose make-up gain keeps the processed signal
    // well apart from the dry one, and a reference compressor in the same state.
    void restart()
    {
        processor = std::make_unique<DovrikCompressorAudioProcessor>(*GetParam());
        setNonDefaultControls(*processor);
        reference = freshCompressorLike(*processor, 48000.0f);
    }

    // Both the processor and the reference compress the same 4096 samples, so the compressor's
    // memories are well away from their cleared start.
    void warmUp()
    {
        auto warm = testSignal(warmUpLength, 7);
        const auto in = warm;
        processHostBlock(*processor, warm, 0, warmUpLength);
        const auto expected = computeInto(*reference, channels(), in, 0, warmUpLength);
        for (int c = 0; c < channels(); ++c)
            ASSERT_EQ(warm[static_cast<std::size_t>(c)], expected[static_cast<std::size_t>(c)]);
    }

    void setBypass(bool on) { processor->setHostValue(bypassIndex, on ? 1.0f : 0.0f); }

    // What the reference compressor makes of samples [start, start + len) of in.
    Channels referenceOf(const Channels& in, int start, int len)
    {
        return computeInto(*reference, channels(), in, start, len);
    }

    // Sample start + i, for i below the length of processed, crossfaded from processed[i] to the
    // dry in[start + i] (or the other way, when toProcessed).
    void expectCrossfade(const Channels& out, const Channels& in, const Channels& processed, int start,
                         bool toProcessed)
    {
        const int len = static_cast<int>(processed[0].size());
        const auto gainIn = fadeInGains(len);
        const auto gainOut = fadeOutGains(len);
        for (int c = 0; c < channels(); ++c)
            for (int i = 0; i < len; ++i)
            {
                const auto k = static_cast<std::size_t>(i);
                const float p = processed[static_cast<std::size_t>(c)][k];
                const float d = in[static_cast<std::size_t>(c)][static_cast<std::size_t>(start + i)];
                const float expected =
                    toProcessed ? p * gainIn[k] + d * gainOut[k] : p * gainOut[k] + d * gainIn[k];
                ASSERT_EQ(bitsOf(out[static_cast<std::size_t>(c)][static_cast<std::size_t>(start + i)]),
                          bitsOf(expected))
                    << "channel " << c << ", sample " << i << " of " << len;
            }
    }

    // A one-sample crossfade gives both signals the gain 1/2.
    void expectMeanOfProcessedAndDry(const Channels& out, const Channels& processed, const Channels& in,
                                     int at)
    {
        const auto k = static_cast<std::size_t>(at);
        for (int c = 0; c < channels(); ++c)
        {
            const auto ch = static_cast<std::size_t>(c);
            EXPECT_EQ(out[ch][k], (processed[ch][0] + in[ch][k]) / 2.0f) << "channel " << c;
        }
    }

    // Samples [start, start + n) compressed in place, as the reference compresses them.
    void expectProcessed(const Channels& out, const Channels& in, int start, int n)
    {
        const auto processed = computeInto(*reference, channels(), in, start, n);
        for (int c = 0; c < channels(); ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(bitsOf(out[static_cast<std::size_t>(c)][static_cast<std::size_t>(start + i)]),
                          bitsOf(processed[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)]))
                    << "channel " << c << ", sample " << i;
    }

    // Samples [start, start + n) unchanged; the channel a mono build does not process is checked
    // by expectUnprocessedChannelIntact.
    void expectDry(const Channels& out, const Channels& in, int start, int n)
    {
        for (int c = 0; c < channels(); ++c)
            for (int i = start; i < start + n; ++i)
                ASSERT_EQ(bitsOf(out[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)]),
                          bitsOf(in[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)]))
                    << "channel " << c << ", sample " << i;
    }

    void expectUnprocessedChannelIntact(const Channels& out, const Channels& in)
    {
        if (channels() == 1)
        {
            EXPECT_EQ(out[1], in[1]) << "the mono build touched channel 1";
        }
    }

    void expectState(bool processed)
    {
        const auto state = processor->crossfadeState();
        EXPECT_EQ(state.outputProcessed, processed);
        EXPECT_EQ(state.outputDry, !processed);
    }

    std::unique_ptr<DovrikCompressorAudioProcessor> processor;
    std::unique_ptr<Compressor_wrapper> reference;
};

const struct
{
    int n;
    std::vector<int> subBlocks;
} cuttingCases[] = {
    {3000, {1024, 1024, 952}}, {1024, {1024}}, {1025, {1024, 1}}, {2048, {1024, 1024}}, {1, {1}}, {0, {}},
};

TEST_P(BlockPath, CompressesInPlaceInSubBlocksOfAtMost1024WithoutCrossfadeWhileBypassStaysOff)
{
    for (const auto& c : cuttingCases)
    {
        SCOPED_TRACE(testing::Message() << "host block of " << c.n);
        restart();
        const auto in = testSignal(c.n + 1);
        auto out = in;
        processHostBlock(*processor, out, 0, c.n);
        // The first block after construction: the compressor's own start, no crossfade.
        int start = 0;
        for (int len : c.subBlocks)
        {
            expectProcessed(out, in, start, len);
            start += len;
        }
        EXPECT_EQ(out[0][static_cast<std::size_t>(c.n)], in[0][static_cast<std::size_t>(c.n)]);
        expectUnprocessedChannelIntact(out, in);
        expectState(true);
    }
}

TEST_P(BlockPath, SwitchingBypassOnCrossfadesTheFirstSubBlockToDryAndPassesTheRestUnchanged)
{
    for (const auto& c : cuttingCases)
    {
        if (c.n == 0)
            continue;
        SCOPED_TRACE(testing::Message() << "host block of " << c.n);
        restart();
        warmUp();
        const auto in = testSignal(c.n);
        auto out = in;
        setBypass(true);
        processHostBlock(*processor, out, 0, c.n);

        const int len = c.subBlocks.front();
        const auto processed = referenceOf(in, 0, len);
        expectCrossfade(out, in, processed, 0, false);
        if (len == 1)
            expectMeanOfProcessedAndDry(out, processed, in, 0);
        expectDry(out, in, len, c.n - len);
        expectUnprocessedChannelIntact(out, in);
        expectState(false);
    }
}

TEST_P(BlockPath, WhileDryPassesEveryBlockUnchangedAndHoldsTheMeters)
{
    warmUp();
    auto first = testSignal(512, 3);
    setBypass(true);
    processHostBlock(*processor, first, 0, 512);
    const float level = processor->getMeter(0);
    const float gainChange = processor->getMeter(1);

    for (int n : {512, 3000, 1, 1025})
    {
        auto in = testSignal(n, static_cast<std::uint32_t>(n));
        for (auto& run : in)
            for (auto& x : run)
                x *= 4.0f; // far louder than anything the meters have seen
        auto out = in;
        processHostBlock(*processor, out, 0, n);
        EXPECT_EQ(out, in) << "host block of " << n;
    }
    EXPECT_EQ(bitsOf(processor->getMeter(0)), bitsOf(level));
    EXPECT_EQ(bitsOf(processor->getMeter(1)), bitsOf(gainChange));
    expectState(false);
}

TEST_P(BlockPath, SwitchingBypassOffFadesInTheCompressorResumedFromItsMemoriesAtTheSwitchToDry)
{
    const struct
    {
        int n;
        int firstSubBlock;
    } cases[] = {{1500, 1024}, {512, 512}, {1, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "host block of " << c.n);
        restart();
        warmUp();

        // To dry: the compressor runs for this block, then not at all while the state is Dry.
        auto toDry = testSignal(512, 11);
        const auto toDryIn = toDry;
        setBypass(true);
        processHostBlock(*processor, toDry, 0, 512);
        expectCrossfade(toDry, toDryIn, referenceOf(toDryIn, 0, 512), 0, false);
        for (int block = 0; block < 3; ++block)
        {
            auto dry = testSignal(700, static_cast<std::uint32_t>(20 + block));
            processHostBlock(*processor, dry, 0, 700);
        }

        const auto in = testSignal(c.n + 512, 13);
        auto out = in;
        setBypass(false);
        processHostBlock(*processor, out, 0, c.n);
        const auto processed = referenceOf(in, 0, c.firstSubBlock);
        expectCrossfade(out, in, processed, 0, true);
        if (c.firstSubBlock == 1)
            expectMeanOfProcessedAndDry(out, processed, in, 0);
        expectProcessed(out, in, c.firstSubBlock, c.n - c.firstSubBlock);
        expectState(true);

        processHostBlock(*processor, out, c.n, 512);
        expectProcessed(out, in, c.n, 512);
        expectUnprocessedChannelIntact(out, in);
    }
}

TEST_P(BlockPath, SwitchingOnAndOffAgainBetweenTwoBlocksCausesNoCrossfade)
{
    warmUp();
    const auto in = testSignal(2048, 5);
    auto out = in;

    setBypass(true);
    setBypass(false);
    processHostBlock(*processor, out, 0, 512);
    expectProcessed(out, in, 0, 512);
    expectState(true);

    setBypass(true);
    processHostBlock(*processor, out, 512, 512);
    expectCrossfade(out, in, referenceOf(in, 512, 512), 512, false);
    const float level = processor->getMeter(0);

    setBypass(false);
    setBypass(true);
    processHostBlock(*processor, out, 1024, 512);
    expectDry(out, in, 1024, 512);
    EXPECT_EQ(bitsOf(processor->getMeter(0)), bitsOf(level));
    expectState(false);
    expectUnprocessedChannelIntact(out, in);
}

TEST_P(BlockPath, TakesABypassSwitchFromTheEditorLikeOneFromTheHost)
{
    warmUp();
    const auto in = testSignal(1024, 9);
    auto out = in;
    processor->bypass.store(true); // the editor's bypass button writes the flag directly
    processHostBlock(*processor, out, 0, 1024);
    expectCrossfade(out, in, referenceOf(in, 0, 1024), 0, false);
    expectState(false);
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, BlockPath, testing::Values(&stereoIdentity, &monoIdentity),
                         [](const testing::TestParamInfo<const Identity*>& build)
                         { return build.param->numChannels == 2 ? "Stereo" : "Mono"; });
} // namespace
