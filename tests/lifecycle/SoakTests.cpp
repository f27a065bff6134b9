// A bounded soak of each built plug-in through the raw interface, against the processor run in this
// process: random automation, switches of the plug-in's Bypass and of the host's, random host block
// sizes, faster than real time. Every block is bit for bit the in-process processor's (or the input,
// while the host's bypass is on), finite, with both meters in their ranges, and the heap stays flat.
// The length is work, not time, so that a slow machine tests as much as a fast one:
// DOVRIK_SOAK_BLOCKS host blocks per deliverable (1200000 by default). DOVRIK_SOAK_SECONDS, when set,
// bounds it by time instead (scripts/soak, for long runs).
#include "DeliverableFixture.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

using dovrik_host_test::Channels;
using dovrik_host_test::DeliverableTest;

namespace
{
// 0 when the soak is bounded by blocks.
double soakSeconds()
{
    const char* text = std::getenv("DOVRIK_SOAK_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : 0.0;
    return seconds > 0.0 ? seconds : 0.0;
}

std::size_t soakBlocks()
{
    const char* text = std::getenv("DOVRIK_SOAK_BLOCKS");
    const long long blocks = text != nullptr ? std::atoll(text) : 0;
    return blocks > 0 ? static_cast<std::size_t>(blocks) : 1200000;
}

std::size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

bool allFinite(const float* run, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(run[i]))
            return false;
    return true;
}
} // namespace

class Soak : public DeliverableTest
{
};

TEST_P(Soak, staysBitExactFiniteAndFlatUnderRandomAutomationAndBypassSwitches)
{
    const double seconds = soakSeconds();
    const std::size_t blockLimit = seconds > 0.0 ? 100 : std::max<std::size_t>(soakBlocks(), 100);
    const double rate = dovrik_host_test::testSampleRate;
    plugin->recordCalls = false;

    DovrikCompressorAudioProcessor model(*GetParam().identity);
    model.setRateAndBufferSizeDetails(rate, dovrik_host_test::maxHostBlock);
    model.prepareToPlay(rate, dovrik_host_test::maxHostBlock);
    juce::MidiBuffer midi;

    std::mt19937 random(20261221u);
    std::uniform_real_distribution<float> anyValue(0.0f, 1.0f);
    std::uniform_int_distribution<int> anyLength(1, 4096);
    std::uniform_int_distribution<int> anyControl(0, 4);
    std::bernoulli_distribution automate(0.4), switchBypass(0.05), switchHostBypass(0.01), loud(0.7);

    // Signal: noise of a level that changes now and then, so that the compressor works.
    const Channels noise = dovrik_host_test::loudNoise(channels(), 1 << 16);
    std::size_t cursor = 0;
    bool hostBypass = false;
    double audioSeconds = 0.0;
    std::size_t blocks = 0;
    std::size_t heapAtStart = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);

    Channels hostIn(static_cast<std::size_t>(channels()));
    Channels hostOut(static_cast<std::size_t>(channels()));
    juce::AudioBuffer<float> buffer(channels(), 4096);
    for (; blocks < blockLimit || (seconds > 0.0 && std::chrono::steady_clock::now() < end); ++blocks)
    {
        if (blocks == 50)
            heapAtStart = heapInUse();
        while (automate(random))
        {
            const int index = anyControl(random);
            const float value = anyValue(random);
            plugin->setParameter(index, value);
            if (model.getHostValue(index) != value)
                model.setHostValue(index, value);
        }
        if (switchBypass(random))
        {
            const float value = model.getHostValue(5) < 0.5f ? 1.0f : 0.0f;
            plugin->setParameter(5, value);
            model.setHostValue(5, value);
        }
        if (switchHostBypass(random))
        {
            hostBypass = !hostBypass;
            plugin->dispatch(effSetBypass, 0, hostBypass ? 1 : 0);
        }

        const int n = anyLength(random);
        const float gain = loud(random) ? 1.0f : 0.05f;
        buffer.setSize(channels(), n, false, false, true);
        for (std::size_t c = 0; c < hostIn.size(); ++c)
        {
            hostIn[c].resize(static_cast<std::size_t>(n));
            hostOut[c].assign(static_cast<std::size_t>(n), 12345.0f);
            for (int i = 0; i < n; ++i)
                hostIn[c][static_cast<std::size_t>(i)] =
                    gain * noise[c][(cursor + static_cast<std::size_t>(i)) % noise[c].size()];
            buffer.copyFrom(static_cast<int>(c), 0, hostIn[c].data(), n);
        }
        cursor += static_cast<std::size_t>(n);
        auto in = dovrik_host_test::runsAt(hostIn);
        auto out = dovrik_host_test::runsAt(hostOut);
        plugin->processReplacing(in.data(), out.data(), n);
        if (!hostBypass)
            model.processBlock(buffer, midi);

        for (std::size_t c = 0; c < hostIn.size(); ++c)
        {
            const float* expected =
                hostBypass ? hostIn[c].data() : buffer.getReadPointer(static_cast<int>(c));
            ASSERT_EQ(std::memcmp(out[c], expected, static_cast<std::size_t>(n) * sizeof(float)), 0)
                << "block " << blocks << " of " << n << " samples, channel " << c;
            ASSERT_TRUE(allFinite(out[c], static_cast<std::size_t>(n))) << "block " << blocks;
        }
        // Levels in dB of finite samples: about -764 dB for silence, +771 dB for the largest float; the
        // gain change is that level's distance above the threshold times (1 / ratio - 1), below 59.
        const float level = model.getMeter(0);
        const float gainChange = model.getMeter(1);
        ASSERT_TRUE(std::isfinite(level) && level >= -765.0f && level <= 771.0f) << level;
        ASSERT_TRUE(std::isfinite(gainChange) && std::abs(gainChange) <= 811.0f * 59.0f) << gainChange;
        audioSeconds += n / rate;
    }
    const auto growth = static_cast<long long>(heapInUse()) - static_cast<long long>(heapAtStart);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RecordProperty("blocks", std::to_string(blocks));
    RecordProperty("realTimeFactor", std::to_string(audioSeconds / wall));
    std::printf("soak: %zu blocks, %.0f s of audio in %.1f s (%.0fx real time), heap %+lld bytes\n", blocks,
                audioSeconds, wall, audioSeconds / wall, growth);
    EXPECT_LT(growth, 16384);
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, Soak, ::testing::ValuesIn(dovrik_host_test::deliverables),
                         dovrik_host_test::deliverableName);
