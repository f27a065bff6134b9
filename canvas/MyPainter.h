// The canvas layer's painter: drawing in the system's own terms (boxes by their corners, lines darkened
// before drawing, a colour that yields to an installed gradient, column-wise gradient fills, boxed text)
// on the framework's graphics context for one paint pass. Message thread only.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <string>

namespace custom_gui::cvs
{
struct MyPainter
{
    // colour = palette entry 11, no gradient, line width 1.
    explicit MyPainter(juce::Graphics& graphics);

    // The context's font, height 16; the typeface stays the framework's default.
    void setDefaultFont();

    // c darkened by (100 - percent) / 100 with Colour::darker: 80 gives darker(0.2), 100 leaves c.
    static juce::Colour percentDarker(juce::Colour c, std::int32_t percent);

    // Ignored while a gradient is installed, so that the gradient stays in force.
    void setColour(juce::Colour c);

    // Boxes run from (x1, y1) to (x2, y2); a box with x2 < x1 or y2 < y1 covers nothing.
    void fillBox(int x1, int y1, int x2, int y2, juce::Colour c);
    // Outline of lineWidth pixels lying inside the box.
    void drawBox(int x1, int y1, int x2, int y2, juce::Colour c);
    // Drawn in c.darker(1.0): every line is darker than the colour its caller names.
    void drawLine(int x1, int y1, int x2, int y2, juce::Colour c);

    void setGradient(juce::Colour c1, float x1, float y1, juce::Colour c2, float x2, float y2);
    // The gradient stays the context's fill until the next setColour.
    void clearGradient();
    // Fills, one pixel column per x from x1 up to (not including) x2, the region between the line from
    // (x1, top1) towards (x2, top2) and the line from (x1, bottom1) towards (x2, bottom2); each column
    // runs from cTop at its top to cBottom at its bottom.
    void fillGradientColumns(int x1, int top1, int bottom1, int x2, int top2, int bottom2, juce::Colour cTop,
                             juce::Colour cBottom);

    // The whole image, unscaled, at (0, 0), fully opaque.
    void drawImage(const juce::Image& image);
    // The whole image at (0, 0), fully opaque, for an image that holds scale pixels per unit of this
    // painter's coordinates: drawn pixel for pixel on a context with that many physical pixels per
    // unit. At scale 1 the same as drawImage.
    void drawImageAtScale(const juce::Image& image, float scale);
    // Physical pixels per unit of this painter's coordinates (above 1 on high-density screens).
    float physicalScale() const;

    int textWidth(std::string text) const;
    // One line, top-left in the box inset by 2, in the fixed text colour; what does not fit is left off.
    void drawTextInBox(int x1, int y1, int x2, int y2, std::string text);

    juce::Graphics* g;
    juce::Colour colour; // read by no operation of the layer: every operation takes its colour
    bool gradientActive = false;
    std::int32_t lineWidth = 1;
};
} // namespace custom_gui::cvs
