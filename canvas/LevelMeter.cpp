// The level meters' ring, rows, dirty rectangles, connecting lines and bar.
#include "LevelMeter.h"

#include "MyPainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace custom_gui::cvs
{
namespace
{
constexpr float lowestLevel = -1000.0f;
constexpr float highestLevel = 1000.0f;
constexpr int offColumnOvershoot = 10; // how far beyond its column's row an outside end is drawn
constexpr int bandStrip = 8;           // width of the strips that cover a connecting line's band

// x where the line from (xA, yA) to (xB, yB) reaches row y, in 32-bit float; empty when that is not
// a finite number that fits an int (a horizontal line never reaches another row).
std::optional<std::int32_t> xAtRow(std::int32_t xA, std::int32_t yA, std::int32_t xB, std::int32_t yB,
                                   std::int32_t y)
{
    const float x = static_cast<float>(xB - xA) * static_cast<float>(y - yA) / static_cast<float>(yB - yA) +
                    static_cast<float>(xA);
    constexpr float intLimit = 2147483648.0f;
    if (!std::isfinite(x) || x >= intLimit || x < -intLimit)
        return std::nullopt;
    return static_cast<std::int32_t>(x);
}

// The row at x of the edge from (x1, y1) to (x2, y2), in 32-bit float, truncated.
std::int32_t edgeRow(std::int32_t x, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
{
    return static_cast<std::int32_t>(static_cast<float>(x - x1) * static_cast<float>(y2 - y1) /
                                         static_cast<float>(x2 - x1) +
                                     static_cast<float>(y1));
}
} // namespace

void ComponentRepaintSink::repaint(int x, int y, int width, int height)
{
    component.repaint(x, y, width, height);
}

juce::Colour meterLineColour()
{
    return MyPainter::percentDarker(juce::Colour(0xff005ab4), 60).withAlpha(static_cast<juce::uint8>(130));
}

juce::Colour meterBarColour()
{
    return MyPainter::percentDarker(juce::Colour(0xff285a8c), 80).withAlpha(static_cast<juce::uint8>(120));
}

std::int32_t LevelMeter::rowOf(const ColumnBox& box, float level)
{
    return static_cast<std::int32_t>(static_cast<float>(box.y1 - box.y2) * (level + 40.0f) / 80.0f +
                                     static_cast<float>(box.y2));
}

void LevelMeter::recomputeRows(const ColumnBox& box)
{
    float lowest = 40.0f;
    for (const float level : history)
        if (lowest > level)
            lowest = level;
    lowRow = rowOf(box, lowest);

    float highest = -40.0f;
    for (const float level : history)
        if (level > highest)
            highest = level;
    highRow = rowOf(box, highest);
}

void LevelMeter::push(RepaintSink& view, const ColumnBox& box, float level)
{
    const Corners old{box.x1, highRow, box.x2, lowRow};
    if (level < lowestLevel)
        level = lowestLevel;
    if (level > highestLevel)
        level = highestLevel;

    last = level;
    history[static_cast<std::size_t>(writeIndex)] = level;
    writeIndex = writeIndex + 1 == historySize ? 0 : writeIndex + 1;

    recomputeRows(box);
    repaintSpanChange(view, old, {box.x1, highRow, box.x2, lowRow});
}

void LevelMeter::repaintSpanChange(RepaintSink& view, const Corners& a, const Corners& b)
{
    if (a.y1 == b.y1 && a.y2 == b.y2)
        return;

    const int x = a.x1;
    const int w = a.x2 - a.x1;
    // A's top is not below B's top.
    const Corners& A = a.y1 > b.y1 ? b : a;
    const Corners& B = a.y1 > b.y1 ? a : b;

    if (A.y1 == B.y1)
    {
        const int from = std::min(A.y2, B.y2);
        view.repaint(x, from, w, std::max(A.y2, B.y2) - from);
    }
    else if (A.y2 == B.y2)
    {
        view.repaint(x, A.y1, w, B.y1 - A.y1);
    }
    else if (B.y2 < A.y2) // B inside A
    {
        view.repaint(x, A.y1, w, B.y1 - A.y1);
        view.repaint(x, B.y2, w, A.y2 - B.y2);
    }
    else if (B.y1 < A.y2) // overlapping, B lower
    {
        view.repaint(x, A.y1, w, B.y1 - A.y1);
        view.repaint(x, A.y2, w, B.y2 - A.y2);
    }
    else
    {
        view.repaint(x, A.y1, w, A.y2 - A.y1);
        view.repaint(x, B.y1, w, B.y2 - B.y1);
    }
}

Corners LevelMeter::connectingLine(const LevelMeter& a, const ColumnBox& boxA, const LevelMeter& b,
                                   const ColumnBox& boxB)
{
    constexpr Corners invalid{invalidLineX, 0, 0, 0};
    std::int32_t yA = rowOf(boxA, a.last);
    std::int32_t yB = rowOf(boxB, b.last);
    std::int32_t xA = boxA.x2;
    std::int32_t xB = boxB.x1;

    // Each step works with the ends as the earlier steps left them.
    if (yA < boxA.y1)
    {
        const auto x = xAtRow(xA, yA, xB, yB, boxA.y1);
        if (!x)
            return invalid;
        xA = *x;
        yA = boxA.y1 - offColumnOvershoot;
    }
    if (yB < boxB.y1)
    {
        const auto x = xAtRow(xA, yA, xB, yB, boxB.y1);
        if (!x)
            return invalid;
        xB = *x;
        yB = boxB.y1 - offColumnOvershoot;
    }
    if (yA > boxA.y2)
    {
        const auto x = xAtRow(xA, yA, xB, yB, boxA.y2);
        if (!x)
            return invalid;
        xA = *x;
        yA = boxA.y2 + offColumnOvershoot;
    }
    if (yB > boxB.y2)
    {
        const auto x = xAtRow(xA, yA, xB, yB, boxB.y2);
        if (!x)
            return invalid;
        xB = *x;
        yB = boxB.y2 + offColumnOvershoot;
    }

    const auto outsideGap = [&](std::int32_t x) { return x < boxA.x2 || x > boxB.x1; };
    if (outsideGap(xA) || outsideGap(xB))
        return invalid;
    return {xA, yA, xB, yB};
}

void LevelMeter::repaintConnectingLine(RepaintSink& view, const LevelMeter& a, const ColumnBox& boxA,
                                       const LevelMeter& b, const ColumnBox& boxB)
{
    const Corners line = connectingLine(a, boxA, b, boxB);
    if (!isValidLine(line) || line.x2 <= line.x1)
        return;

    const std::int64_t dy = line.y2 - line.y1;
    const std::int64_t dx = line.x2 - line.x1;
    // The vertical half-thickness of a 4-pixel line with this slope.
    const auto pad = static_cast<std::int32_t>(
        std::ceil(2.0 * std::sqrt(static_cast<double>(dy * dy) / static_cast<double>(dx * dx) + 1.0)));

    const std::int32_t upper1 = line.y1 - pad;
    const std::int32_t upper2 = line.y2 - pad;
    const std::int32_t lower1 = line.y1 + pad;
    const std::int32_t lower2 = line.y2 + pad;
    const auto upper = [&](std::int32_t x) { return edgeRow(x, line.x1, upper1, line.x2, upper2); };
    const auto lower = [&](std::int32_t x) { return edgeRow(x, line.x1, lower1, line.x2, lower2); };

    for (std::int32_t x = line.x1; x < line.x2; x += bandStrip)
    {
        // Each strip covers the band over its whole width, so it takes the edges at its far sides.
        std::int32_t top = 0;
        std::int32_t bottom = 0;
        if (upper1 < upper2)
        {
            top = upper(x);
            bottom = lower(x + bandStrip) + 1;
        }
        else
        {
            top = upper(x + bandStrip);
            bottom = lower(x) + 1;
        }
        view.repaint(x, top, bandStrip, bottom - top);
    }
}

void LevelMeter::paintBar(MyPainter& p, const ColumnBox& box) const
{
    p.fillBox(box.x1, highRow, box.x2, lowRow, meterBarColour());
}
} // namespace custom_gui::cvs
