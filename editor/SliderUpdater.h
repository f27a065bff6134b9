// The 50 ms timer that brings the time sliders and the bypass switch into line with the processor,
// so that host automation and the host's own parameter view show up in the editor.
#pragma once

#include <juce_events/juce_events.h>

class Dovrik_Compressor;

namespace su
{
struct SliderUpdater : juce::Timer
{
    explicit SliderUpdater(Dovrik_Compressor* panelToRefresh);
    // juce::Timer's destructor stops the timer.
    ~SliderUpdater() override;

    // Message thread.
    void timerCallback() override;

    Dovrik_Compressor* const panel; // not owned; the panel owns this timer
};
} // namespace su
