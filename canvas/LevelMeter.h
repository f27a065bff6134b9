// The curve view's live level indicator for one column: a ring of the last 30 levels, the bar
// spanning their lowest and highest, the marker at the latest, and the line joining two markers
// across the gap between columns. Every tick only marks the strips that changed as dirty.
#pragma once

#include "ColumnBox.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

namespace juce
{
class Component;
}

namespace custom_gui::cvs
{
struct MyPainter;

// Where the meters send their dirty rectangles (x, y, width, height in the view's pixels).
struct RepaintSink
{
    virtual void repaint(int x, int y, int width, int height) = 0;

protected:
    ~RepaintSink() = default;
};

// Marks the rectangles dirty on a framework component.
struct ComponentRepaintSink final : RepaintSink
{
    explicit ComponentRepaintSink(juce::Component& componentToRepaint) : component(componentToRepaint) {}
    void repaint(int x, int y, int width, int height) override;

    juce::Component& component;
};

// A rectangle or line given by its corners, as the painter takes them.
struct Corners
{
    std::int32_t x1, y1, x2, y2;
};

// x1 of a connecting line that is not drawn.
inline constexpr std::int32_t invalidLineX = 10000;

inline bool isValidLine(const Corners& line)
{
    return line.x1 != invalidLineX;
}

// The markers and connecting lines, before the painter's darkening: 0x82004080, drawn as 0x82002040.
juce::Colour meterLineColour();
// The bars: 0x78214b74.
juce::Colour meterBarColour();

// Message thread only; allocates nothing.
struct LevelMeter
{
    static constexpr int historySize = 30; // about 0.9 s of 30 ms ticks

    // The row of a level in dB within box: +40 dB at y1, -40 dB at y2, and beyond them outside.
    static std::int32_t rowOf(const ColumnBox& box, float level);

    // lowRow and highRow from the ring; the bar never reaches above the +40 dB row at its lower end
    // nor below the -40 dB row at its upper end.
    void recomputeRows(const ColumnBox& box);
    // Stores level (held within -1000..+1000 dB) and marks the bar's changed rows dirty.
    void push(RepaintSink& view, const ColumnBox& box, float level);
    // Marks the rows in which the old span a and the new span b (same x1 and x2; y1 the top, y2 the
    // bottom) differ.
    static void repaintSpanChange(RepaintSink& view, const Corners& a, const Corners& b);

    // The line from a's marker (at boxA's right edge) to b's marker (at boxB's left edge). An end
    // beyond its column's rows is moved along the line to the column's top or bottom row and drawn
    // 10 pixels beyond it; a line that cannot be worked out is invalid (x1 = invalidLineX).
    static Corners connectingLine(const LevelMeter& a, const ColumnBox& boxA, const LevelMeter& b,
                                  const ColumnBox& boxB);
    // Marks everything that the 4-pixel connecting line can touch, in 8-pixel strips.
    static void repaintConnectingLine(RepaintSink& view, const LevelMeter& a, const ColumnBox& boxA,
                                      const LevelMeter& b, const ColumnBox& boxB);
    // Marks every pixel that the 4-pixel stroke of the segment, square-cut at its ends, touches, in
    // 8-pixel strips each as high as the stroke within it.
    static void repaintStroke(RepaintSink& view, const Corners& line);

    void paintBar(MyPainter& p, const ColumnBox& box) const;

    std::array<float, historySize> history{}; // dB, a ring
    std::int32_t writeIndex = 0;              // the slot the next level goes to
    float last = 0.0f;                        // the latest level pushed, after clamping
    std::int32_t lowRow = 0;                  // the bar's lower end: the row of the ring's lowest level
    std::int32_t highRow = 0;                 // the bar's upper end: the row of the ring's highest level
};
} // namespace custom_gui::cvs
