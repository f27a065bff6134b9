// Opening and closing the editor over and over on the message thread while two host threads set
// parameters (each change raises the open curve view's change flag) and a third processes audio.
// Run under ThreadSanitizer, it shows that no thread reaches a panel or curve view that is being
// destroyed and that the audio path shares nothing unsynchronised with the editor.
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

using namespace editor_test;

namespace
{
constexpr int openings = 50;

void setParametersUntil(DovrikCompressorAudioProcessor& proc, const std::atomic<bool>& stop,
                        std::uint32_t seed, std::atomic<long>& changes)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> index(0, dovrik::numParameters - 1);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    while (!stop.load(std::memory_order_relaxed))
    {
        proc.setHostValue(index(random), value(random));
        changes.fetch_add(1, std::memory_order_relaxed);
    }
}

void processUntil(DovrikCompressorAudioProcessor& proc, const std::atomic<bool>& stop,
                  std::atomic<long>& blocks)
{
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> sample(-0.8f, 0.8f);
    while (!stop.load(std::memory_order_relaxed))
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample(channel, i, sample(random));
        proc.processBlock(buffer, midi);
        blocks.fetch_add(1, std::memory_order_relaxed);
    }
}
} // namespace

TEST(EditorTeardownStress, opensAndClosesTheEditorFiftyTimesWhileHostThreadsSetParametersAndProcess)
{
    juce::ScopedJuceInitialiser_GUI gui;
    DovrikCompressorAudioProcessor proc{dovrik::stereoIdentity};
    proc.prepareToPlay(48000.0, 256);

    std::atomic<bool> stop{false};
    std::atomic<long> changes{0};
    std::atomic<long> blocks{0};
    std::vector<std::thread> threads;
    threads.emplace_back(setParametersUntil, std::ref(proc), std::cref(stop), 1u, std::ref(changes));
    threads.emplace_back(setParametersUntil, std::ref(proc), std::cref(stop), 2u, std::ref(changes));
    threads.emplace_back(processUntil, std::ref(proc), std::cref(stop), std::ref(blocks));

    for (int opening = 0; opening < openings; ++opening)
    {
        auto editor = std::make_unique<DovrikCompressorAudioProcessorEditor>(proc, proc);
        // Long enough for the curve view's 30 ms and the panel's 50 ms timers to run now and then.
        runMessageLoop(opening % 5 == 0 ? 70 : 10);
        // Painting reads the meters that the audio thread writes.
        if (opening % 10 == 0)
            static_cast<void>(render(*editor));
        // Drag the threshold column a little, as a user would while the host automates.
        auto& view = *editor->mainPanel->curveView;
        if (view.mousePress(50, 150))
        {
            view.mouseDrag(50, 140);
            view.mouseRelease(50, 130);
        }
        editor.reset();
    }

    stop.store(true);
    for (auto& thread : threads)
        thread.join();

    EXPECT_GT(changes.load(), 0);
    EXPECT_GT(blocks.load(), 0);
    // After the last close the processor reaches no flag: further host changes are harmless.
    proc.setHostValue(dovrik::thresholdIndex, 0.3f);
    proc.setHostValue(dovrik::thresholdIndex, 0.7f);
}
