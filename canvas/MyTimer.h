// The toolkit-neutral timer base of the canvas layer: its embedded framework timer calls timerTick on
// the message thread; the ticks stop when the MyTimer is destroyed.
#pragma once

#include <juce_events/juce_events.h>

namespace custom_gui::cvs
{
struct MyTimer
{
    struct MyQTimer : juce::Timer
    {
        explicit MyQTimer(MyTimer& owner) : myTimer(&owner) {}
        void timerCallback() override { myTimer->timerTick(); }

        // The MyTimer this timer is a member of; valid for the timer's whole life.
        MyTimer* const myTimer;
    };

    MyTimer() : timer(*this) {}
    // Destroying the embedded timer stops it, so no tick reaches a half-destroyed subclass whose
    // MyTimer part is destroyed before its other parts.
    virtual ~MyTimer() = default;

    MyTimer(const MyTimer&) = delete;
    MyTimer& operator=(const MyTimer&) = delete;

    virtual void timerTick() = 0;

    // Started by the subclass with timer.startTimer(milliseconds). Message thread only.
    MyQTimer timer;
};
} // namespace custom_gui::cvs
