// What the in-process editor tests share: running the message loop for a while on the test's thread,
// a recorder of what the host hears from the processor, and rendering a component into an image.
#pragma once

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <string>

namespace editor_test
{
// Dispatches the framework's messages (timers, async calls) on the calling thread, which must be the
// message thread, for about the given time.
void runMessageLoop(int milliseconds);

// Counts the host announcements and gestures, as the VST wrapper would pass them on. Any thread.
struct HostRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++gestures; }

    int announcementsOf(int index) const { return announcements[index].load(); }
    int totalAnnouncements() const;

    std::atomic<int> announcements[dovrik::numParameters]{};
    std::atomic<int> gestures{0};
};

// The whole component as the framework's software renderer draws it, on an opaque black ground.
juce::Image render(juce::Component& component);

// An ARGB image of the component drawn over transparency, for components that leave their
// background alone.
juce::Image renderTransparent(juce::Component& component);

std::string hex(juce::Colour c);

// Each of alpha, red, green and blue within tolerance: for colours read back from the software
// renderer's premultiplied images, which lose a little of translucent colours.
bool channelsClose(juce::Colour actual, juce::Colour expected, int tolerance);
} // namespace editor_test
