// The processor under the thread mix a host and an open editor produce: two threads write the six
// parameters, one processes audio, one reads values and texts and attaches and detaches the
// editor's change flag. Meant for ThreadSanitizer (label tsan); without it, it checks that the
// run ends with sane values and finite audio.
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <latch>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr int audioBlocks = 2000;
constexpr int blockLength = 512;

// Host values the writers pick from, per parameter. Ratios stay at 1 or above and the make-up gain
// at +20 dB or below: strong expansion with a high make-up drives loud input to infinity by design,
// and the output is to stay finite here so that a torn or stale read would show.
constexpr float lowest[] = {0.5f, 0.0f, 0.0f, 0.0f, 0.25f, 0.0f};
constexpr float highest[] = {1.0f, 1.0f, 1.0f, 1.0f, 0.625f, 1.0f};
} // namespace

TEST(ThreadStress, parameterWritesAudioReadsAndFlagAttachmentsRunTogetherWithoutARace)
{
    DovrikCompressorAudioProcessor processor(dovrik::stereoIdentity);
    processor.setRateAndBufferSizeDetails(48000.0, blockLength);
    processor.prepareToPlay(48000.0, blockLength);

    std::atomic<bool> audioDone{false};
    std::latch start(4);
    bool outputFinite = true;

    auto writer = [&](std::uint32_t seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        start.arrive_and_wait();
        do
            for (int index = 0; index < 6; ++index)
                processor.setHostValue(index,
                                       lowest[index] + unit(random) * (highest[index] - lowest[index]));
        while (!audioDone.load());
    };

    auto audio = [&]
    {
        juce::AudioBuffer<float> buffer(2, blockLength);
        juce::MidiBuffer midi;
        std::mt19937 random(3);
        start.arrive_and_wait();
        for (int k = 0; k < audioBlocks; ++k)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockLength; ++i)
                    buffer.setSample(c, i, static_cast<float>(random() >> 8) * (1.8f / 16777216.0f) - 0.9f);
            processor.processBlock(buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockLength; ++i)
                    outputFinite = outputFinite && std::isfinite(buffer.getSample(c, i));
        }
        audioDone.store(true);
    };

    std::atomic<std::int32_t> changed{0};
    auto reader = [&]
    {
        start.arrive_and_wait();
        do
        {
            processor.attachChangeFlag(&changed);
            for (int index = 0; index < 6; ++index)
            {
                const float value = processor.getHostValue(index);
                EXPECT_FALSE(std::isnan(value));
                EXPECT_FALSE(processor.getHostText(index).isEmpty());
            }
            processor.detachChangeFlag();
            changed.store(0);
        } while (!audioDone.load());
    };

    std::vector<std::thread> threads;
    threads.emplace_back(writer, 1u);
    threads.emplace_back(writer, 2u);
    threads.emplace_back(audio);
    threads.emplace_back(reader);
    for (auto& thread : threads)
        thread.join();

    EXPECT_TRUE(outputFinite);
    // Still in working order afterwards: a change reaches an attached flag.
    processor.setHostValue(1, 0.0f);
    processor.attachChangeFlag(&changed);
    processor.setHostValue(1, 0.375f);
    EXPECT_EQ(changed.load(), 1);
    EXPECT_EQ(processor.getHostText(1), "-10.0 dB");
    processor.detachChangeFlag();
}
