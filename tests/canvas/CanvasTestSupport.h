// What the canvas tests share: a message-thread environment with a processor and a curve view at the
// main panel's size, a recorder of what the host hears, and pixel helpers for rendered pictures.
#pragma once

#include "Comp.h"
#include "Palette.h"
#include "ParameterTable.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace canvas_test
{
constexpr int viewWidth = 412;
constexpr int viewHeight = 308;

inline juce::Colour argb(std::uint32_t value)
{
    return juce::Colour(value);
}

inline std::string hex(juce::Colour c)
{
    char text[11];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(c.getARGB()));
    return text;
}

// base with paint filled over it, blended by the framework exactly as a picture blends it.
inline juce::Colour over(juce::Colour base, juce::Colour paint)
{
    juce::Image image(juce::Image::RGB, 1, 1, false);
    juce::Graphics g(image);
    g.fillAll(base);
    g.fillAll(paint);
    return image.getPixelAt(0, 0);
}

// The colour that the framework's vertical gradient from c1 at row y1 to c2 at row y2 gives row y.
inline juce::Colour gradientPixel(juce::Colour c1, int y1, juce::Colour c2, int y2, int y)
{
    juce::Image image(juce::Image::RGB, 1, y + 1, false);
    juce::Graphics g(image);
    g.setGradientFill(
        juce::ColourGradient(c1, 0.0f, static_cast<float>(y1), c2, 0.0f, static_cast<float>(y2), false));
    g.fillAll();
    return image.getPixelAt(0, y);
}

// Whether every channel of a lies within tolerance of b's.
inline bool near(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance &&
           std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

// Each of alpha, red, green and blue within tolerance: for colours read back from the software
// renderer's premultiplied images, which lose a little of translucent colours.
inline bool channelsClose(juce::Colour actual, juce::Colour expected, int tolerance)
{
    return std::abs(actual.getAlpha() - expected.getAlpha()) <= tolerance &&
           near(actual, expected, tolerance);
}

// The whole component as the framework's software renderer draws it, on an opaque black ground.
inline juce::Image render(juce::Component& component)
{
    juce::Image image(juce::Image::RGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g(image);
    component.paintEntireComponent(g, false);
    return image;
}

inline int brightness(juce::Colour c)
{
    return c.getRed() + c.getGreen() + c.getBlue();
}

// The darkest row of pixel column x from row `from` to row `to`, the first of equals.
inline int darkestRow(const juce::Image& image, int x, int from, int to)
{
    int best = from;
    for (int y = from; y <= to; ++y)
        if (brightness(image.getPixelAt(x, y)) < brightness(image.getPixelAt(x, best)))
            best = y;
    return best;
}

// Whether any pixel of the area (x1..x2-1, y1..y2-1) differs from the pixel of its row at column
// referenceX: text over a fill that is the same along each row.
inline bool hasInk(const juce::Image& image, int x1, int y1, int x2, int y2, int referenceX)
{
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x)
            if (image.getPixelAt(x, y) != image.getPixelAt(referenceX, y))
                return true;
    return false;
}

inline bool sameImage(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// Records, in order, the host announcements and gestures as "begin1", "set0", "end1", ... joined by
// blanks, so that a whole exchange compares as one string.
struct HostRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        add("set" + std::to_string(index));
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        add("begin" + std::to_string(index));
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        add("end" + std::to_string(index));
    }

    void add(const std::string& event) { events += (events.empty() ? "" : " ") + event; }

    std::string events;
};

// A processor whose threshold, ratio and make-up gain are set before the view is made, and the view
// at 412 x 308, visible, as the main panel places it.
class CurveViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        init_palette();
        proc.addListener(&host);
    }

    void TearDown() override
    {
        view.reset();
        proc.removeListener(&host);
    }

    // Closes any view made before, as closing and reopening the editor does.
    custom_gui::cvs::Comp& makeView(float thresholdDb, float ratio, float makeupDb)
    {
        view.reset();
        proc.compressor->setControlDirect(dovrik::thresholdIndex, thresholdDb);
        proc.compressor->setControlDirect(dovrik::ratioIndex, ratio);
        proc.compressor->setControlDirect(dovrik::makeupGainIndex, makeupDb);
        view = std::make_unique<custom_gui::cvs::Comp>(&proc);
        view->component.setBounds(0, 0, viewWidth, viewHeight);
        view->component.setVisible(true);
        host.events.clear();
        return *view;
    }

    // What the host shows for a parameter, read through the processor's own parameter object.
    std::string hostText(int index) const
    {
        return proc.getParameters()[index]->getCurrentValueAsText().toStdString();
    }
    float hostNative(int index) const
    {
        return dovrik::parameterTable[static_cast<std::size_t>(index)].fromNormalised(
            proc.getParameters()[index]->getValue());
    }

    // The view's cached picture, as the last drawing of it left it.
    juce::Image picture() const
    {
        EXPECT_FALSE(view->needsRedraw);
        return view->background->image.createCopy();
    }

    // The view as the framework paints it: the cached picture with the live layer over it.
    juce::Image render() const
    {
        juce::Image image(juce::Image::RGB, viewWidth, viewHeight, true);
        juce::Graphics g(image);
        view->component.paintEntireComponent(g, false);
        return image;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    DovrikCompressorAudioProcessor proc{dovrik::stereoIdentity};
    HostRecorder host;
    std::unique_ptr<custom_gui::cvs::Comp> view;
};
} // namespace canvas_test
