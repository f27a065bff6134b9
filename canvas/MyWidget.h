// The toolkit-neutral widget base of the canvas layer: a widget draws with a MyPainter and handles
// press, drag and release, while its embedded framework component carries the framework's events to it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace custom_gui::cvs
{
struct MyPainter;

struct MyWidget
{
    // The framework component that forwards paint, resize and the three mouse events to its widget;
    // every other component event keeps the framework's default and never reaches the widget.
    struct MyQWidget : juce::Component
    {
        explicit MyQWidget(MyWidget& owner) : widget(&owner) {}

        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        void mouseUp(const juce::MouseEvent& e) override;
        void paint(juce::Graphics& g) override;
        void resized() override;

        // The widget this component is a member of; valid for the component's whole life.
        MyWidget* const widget;
    };

    MyWidget() : component(*this) {}
    virtual ~MyWidget() = default;

    MyWidget(const MyWidget&) = delete;
    MyWidget& operator=(const MyWidget&) = delete;

    virtual void resized() = 0;
    virtual void paint(MyPainter& p) = 0;
    // The results say whether the widget used the event; the bridge ignores them.
    virtual bool mousePress(int x, int y) = 0;
    virtual bool mouseDrag(int x, int y) = 0;
    virtual bool mouseRelease(int x, int y) = 0;

    // Size, bounds, visibility, enablement and repaints all go through this component; the owner
    // places it in its own component tree. Message thread only.
    MyQWidget component;
};
} // namespace custom_gui::cvs
