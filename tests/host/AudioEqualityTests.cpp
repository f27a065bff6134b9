// The audio of each built plug-in, processed through the raw interface, against the same processor
// run in this process: bit for bit equal over random host block sizes, parameter changes and
// switches of the plug-in's own Bypass. Also a smoke run with the defaults.
#include "DeliverableFixture.h"
#include "PluginProcessor.h"

#include <cmath>
#include <cstring>
#include <random>

using dovrik_host_test::Channels;
using dovrik_host_test::DeliverableTest;

namespace
{
// One step of the scenario: the parameter writes before a block, then the block.
struct Step
{
    std::vector<std::pair<VstInt32, float>> writes;
    int length = 0;
    bool inPlace = false; // the host hands the same buffers as inputs and outputs
};

std::vector<Step> randomScenario(std::uint32_t seed)
{
    // Sub-block edges: a block of 1024 is one sub-block, 1025 is 1024 and 1, 3000 is 1024, 1024, 952.
    const int pinnedLengths[] = {1, 1023, 1024, 1025, 3000, 1, 2, 1024};
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> anyLength(1, dovrik_host_test::maxHostBlock);
    std::uniform_real_distribution<float> anyValue(0.0f, 1.0f);
    std::uniform_int_distribution<VstInt32> anyControl(0, 4);
    std::bernoulli_distribution often(0.3), sometimes(0.15), rarely(0.05), half(0.5);
    const float bypassValues[] = {0.0f, 0.3f, 0.5f, 1.0f};

    std::vector<Step> steps(160);
    for (std::size_t k = 0; k < steps.size(); ++k)
    {
        Step& step = steps[k];
        if (often(random))
            step.writes.emplace_back(anyControl(random), anyValue(random));
        if (sometimes(random))
            step.writes.emplace_back(5, bypassValues[random() % 4]);
        if (rarely(random)) // switched and switched back before any sub-block sees it
        {
            step.writes.emplace_back(5, 1.0f);
            step.writes.emplace_back(5, 0.0f);
        }
        step.length = k % 10 == 0 ? pinnedLengths[(k / 10) % std::size(pinnedLengths)] : anyLength(random);
        step.inPlace = half(random);
    }
    return steps;
}
} // namespace

class AudioEquality : public DeliverableTest
{
};

TEST_P(AudioEquality, matchesTheInProcessProcessorBitForBitOverRandomBlocksParameterChangesAndBypassSwitches)
{
    const auto steps = randomScenario(12345u);
    std::size_t total = 0;
    for (const auto& step : steps)
        total += static_cast<std::size_t>(step.length);
    const Channels input = dovrik_host_test::loudNoise(channels(), total);

    // The wrapper's resume: the rate and block size details, then prepareToPlay.
    DovrikCompressorAudioProcessor processor(*GetParam().identity);
    processor.setRateAndBufferSizeDetails(dovrik_host_test::testSampleRate, dovrik_host_test::maxHostBlock);
    processor.prepareToPlay(dovrik_host_test::testSampleRate, dovrik_host_test::maxHostBlock);
    juce::MidiBuffer midi;

    std::size_t at = 0;
    std::size_t blocksChanged = 0; // by the compressor: not passed through dry
    for (std::size_t k = 0; k < steps.size(); ++k)
    {
        const Step& step = steps[k];
        for (const auto& [index, value] : step.writes)
        {
            plugin->setParameter(index, value);
            // The wrapper passes a host write on only when it differs from the current value.
            if (processor.getHostValue(index) != value)
                processor.setHostValue(index, value);
        }

        const auto n = static_cast<std::size_t>(step.length);
        Channels hostIn(input.size()), hostOut(input.size());
        juce::AudioBuffer<float> buffer(channels(), step.length);
        for (std::size_t c = 0; c < input.size(); ++c)
        {
            hostIn[c].assign(input[c].begin() + static_cast<std::ptrdiff_t>(at),
                             input[c].begin() + static_cast<std::ptrdiff_t>(at + n));
            hostOut[c].assign(n, 12345.0f); // must be overwritten
            buffer.copyFrom(static_cast<int>(c), 0, hostIn[c].data(), step.length);
        }
        auto inRuns = dovrik_host_test::runsAt(hostIn);
        auto outRuns = step.inPlace ? inRuns : dovrik_host_test::runsAt(hostOut);
        plugin->processReplacing(inRuns.data(), outRuns.data(), step.length);
        processor.processBlock(buffer, midi);

        for (std::size_t c = 0; c < input.size(); ++c)
        {
            const float* host = outRuns[c];
            const float* inProcess = buffer.getReadPointer(static_cast<int>(c));
            if (std::memcmp(host, inProcess, n * sizeof(float)) != 0)
            {
                std::size_t i = 0;
                while (std::memcmp(host + i, inProcess + i, sizeof(float)) == 0)
                    ++i;
                FAIL() << "block " << k << " (" << n << " samples" << (step.inPlace ? ", in place" : "")
                       << "), channel " << c << ", sample " << i << ": plug-in " << host[i] << ", in process "
                       << inProcess[i];
            }
        }
        if (std::memcmp(outRuns[0], input[0].data() + at, n * sizeof(float)) != 0)
            ++blocksChanged;
        at += n;
    }
    // The scenario is to compress much of the time and pass the input through dry for a good part.
    EXPECT_GT(blocksChanged, steps.size() / 2);
    EXPECT_LT(blocksChanged, steps.size() - 20);
}

TEST_P(AudioEquality, processingWithTheDefaultsGivesFiniteNonSilentOutput)
{
    Channels signal = dovrik_host_test::loudNoise(channels(), 20 * 512);
    bool anyNonZero = false;
    for (std::size_t at = 0; at < signal[0].size(); at += 512)
    {
        auto runs = dovrik_host_test::runsAt(signal, at);
        plugin->processReplacing(runs.data(), runs.data(), 512);
    }
    for (const auto& channel : signal)
        for (const float sample : channel)
        {
            ASSERT_TRUE(std::isfinite(sample));
            anyNonZero = anyNonZero || sample != 0.0f;
        }
    EXPECT_TRUE(anyNonZero);
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, AudioEquality, ::testing::ValuesIn(dovrik_host_test::deliverables),
                         dovrik_host_test::deliverableName);
