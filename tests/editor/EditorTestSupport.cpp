// The shared helpers of the in-process editor tests.
#include "EditorTestSupport.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace juce
{
// The framework's own Linux message pump (juce_linux_Messaging.cpp), which its plug-in wrappers drive
// the same way.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace editor_test
{
void runMessageLoop(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HostRecorder::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float)
{
    if (index >= 0 && index < dovrik::numParameters)
        ++announcements[index];
}

int HostRecorder::totalAnnouncements() const
{
    int total = 0;
    for (const auto& count : announcements)
        total += count.load();
    return total;
}

juce::Image render(juce::Component& component)
{
    juce::Image image(juce::Image::RGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g(image);
    component.paintEntireComponent(g, false);
    return image;
}

juce::Image renderTransparent(juce::Component& component)
{
    juce::Image image(juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g(image);
    component.paintEntireComponent(g, false);
    return image;
}

bool channelsClose(juce::Colour actual, juce::Colour expected, int tolerance)
{
    const auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    return near(actual.getAlpha(), expected.getAlpha()) && near(actual.getRed(), expected.getRed()) &&
           near(actual.getGreen(), expected.getGreen()) && near(actual.getBlue(), expected.getBlue());
}

std::string hex(juce::Colour c)
{
    return "0x" + c.toDisplayString(true).toLowerCase().toStdString();
}
} // namespace editor_test
