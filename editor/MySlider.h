// A horizontal time slider of the editor: 0 to 500 ms on an exponential position scale, set from the
// absolute pointer position and drawn by the slider itself. Message thread only.
#pragma once

#include "ProcessorLink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <string>

struct MySlider : juce::Component
{
    explicit MySlider(const juce::String& nameOfComponent);
    ~MySlider() override;

    // Every press, drag step and release sets the time from the pointer's x; there is no gesture
    // message to the host and no drag threshold.
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    // Stores ms, writes it to the processor (which announces it to the host) when the slider is
    // connected, and repaints.
    void setValue(float ms);
    // Stores ms and repaints, writing nothing: how the panel opens the slider at the processor's time.
    void showValue(float ms);
    // The time that a pointer at x (pixels from the slider's left edge) selects.
    float timeAt(int x) const;
    // "Name: 12.3 ms", with a point whatever the process locale.
    std::string labelText() const;
    // Pixels of the bar that the current value fills.
    int filledWidth() const;

    dovrik::ProcessorLink* processor = nullptr; // not owned; set by the panel
    std::string name;                           // the label in front of the value
    double value = 0.0;                         // ms; always a widened 32-bit float
    std::int32_t parameterIndex = -1;           // -1 until the panel connects the slider

private:
    void followPointer(const juce::MouseEvent& e);

    JUCE_DECLARE_NON_COPYABLE(MySlider)
};
