// The bridges between the framework and the canvas layer: which component events reach a MyWidget and
// how, the painter a paint pass hands it, and the ticks a MyTimer receives.
#include "CanvasTestSupport.h"

#include "MyPainter.h"
#include "MyTimer.h"
#include "MyWidget.h"

using canvas_test::hex;
using custom_gui::cvs::MyPainter;
using custom_gui::cvs::MyTimer;
using custom_gui::cvs::MyWidget;

namespace
{
struct RecordingWidget : MyWidget
{
    void resized() override { add("resized"); }
    void paint(MyPainter& p) override
    {
        add("paint");
        painterColour = p.colour;
        painterGradient = p.gradientActive;
        painterLineWidth = p.lineWidth;
        fontHeight = p.g->getCurrentFont().getHeight();
        // Stretched tenfold, a two-pixel image stays two flat colours only at low resampling quality.
        juce::Image pair(juce::Image::RGB, 2, 1, true);
        pair.setPixelAt(1, 0, juce::Colours::white);
        p.g->drawImage(pair, 0, 0, 20, 1, 0, 0, 2, 1);
    }
    bool mousePress(int x, int y) override
    {
        return add("press " + std::to_string(x) + " " + std::to_string(y));
    }
    bool mouseDrag(int x, int y) override
    {
        return add("drag " + std::to_string(x) + " " + std::to_string(y));
    }
    bool mouseRelease(int x, int y) override
    {
        return add("release " + std::to_string(x) + " " + std::to_string(y));
    }

    bool add(const std::string& call)
    {
        calls += (calls.empty() ? "" : ", ") + call;
        return true;
    }

    std::string calls;
    juce::Colour painterColour;
    bool painterGradient = true;
    int painterLineWidth = 0;
    float fontHeight = 0.0f;
};

struct CountingTimer : MyTimer
{
    void timerTick() override { ++ticks; }
    int ticks = 0;
};

class BridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        init_palette();
        widget.component.setBounds(0, 0, 20, 10);
        widget.calls.clear();
    }

    juce::MouseEvent eventAt(float x, float y, int clicks = 1)
    {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {x, y}, {}, 0.0f, 0.0f,
                                0.0f, 0.0f, 0.0f, &widget.component, &widget.component, juce::Time(), {x, y},
                                juce::Time(), clicks, false);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    RecordingWidget widget;
};
} // namespace

TEST_F(BridgeTest, forwardsPressDragAndReleaseWithTheEventsIntegerPosition)
{
    widget.component.mouseDown(eventAt(3.0f, 4.0f));
    widget.component.mouseDrag(eventAt(-7.4f, 250.6f));
    widget.component.mouseUp(eventAt(12.0f, 9.0f));
    EXPECT_EQ(widget.calls, "press 3 4, drag -7 251, release 12 9");
    EXPECT_EQ(widget.component.widget, &widget);
}

TEST_F(BridgeTest, passesNoWheelDoubleClickMoveEnterOrExitToTheWidget)
{
    const auto e = eventAt(5.0f, 5.0f, 2);
    widget.component.mouseWheelMove(e, juce::MouseWheelDetails{0.0f, 1.0f, false, false, false});
    widget.component.mouseDoubleClick(e);
    widget.component.mouseMove(e);
    widget.component.mouseEnter(e);
    widget.component.mouseExit(e);
    widget.component.mouseMagnify(e, 2.0f);
    EXPECT_EQ(widget.calls, "");
}

TEST_F(BridgeTest, forwardsASizeChange)
{
    widget.component.setBounds(0, 0, 30, 10);
    widget.component.setBounds(5, 5, 30, 10); // a move alone is no resize
    EXPECT_EQ(widget.calls, "resized");
}

TEST_F(BridgeTest, paintsThroughAFreshPainterWithTheBackgroundGreyAnd16PixelFontAtLowResampling)
{
    juce::Image image(juce::Image::RGB, 20, 10, true);
    juce::Graphics g(image);
    widget.component.paintEntireComponent(g, false);

    EXPECT_EQ(widget.calls, "paint");
    EXPECT_EQ(hex(widget.painterColour), "0xffabada6");
    EXPECT_FALSE(widget.painterGradient);
    EXPECT_EQ(widget.painterLineWidth, 1);
    EXPECT_EQ(widget.fontHeight, 16.0f);
    // Columns 0 to 9 show the black source pixel, 10 to 18 the white one (19 is the antialiased edge);
    // the default resampling would blend them across the middle.
    for (int x = 0; x < 19; ++x)
    {
        EXPECT_EQ(hex(image.getPixelAt(x, 0)), x < 10 ? "0xff000000" : "0xffffffff") << x;
    }
}

TEST(TimerBridge, ticksItsTimerThroughTheEmbeddedFrameworkTimer)
{
    juce::ScopedJuceInitialiser_GUI gui;
    CountingTimer timer;
    EXPECT_EQ(timer.timer.myTimer, &timer);
    timer.timer.timerCallback();
    timer.timer.timerCallback();
    EXPECT_EQ(timer.ticks, 2);
}
