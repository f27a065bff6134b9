// The level meters' ring, rows, dirty rectangles, connecting lines and bar.
#include "LevelMeter.h"

#include "MyPainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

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

constexpr double farAway = 1.0e6; // pixel numbers beyond any view, well inside the int range
constexpr int lineThickness = 4;  // the painter's line width for markers and connecting lines

struct Point
{
    double x, y;
};

// The lowest and highest y of the convex polygon's part between x = from and x = to, or nothing when
// it has no part there: the polygon cut at both lines, and the extremes of what is left.
std::optional<std::pair<double, double>> rowsWithin(const std::array<Point, 4>& polygon, double from,
                                                    double to)
{
    std::array<Point, 8> kept{};
    std::array<Point, 8> cut{};
    std::size_t count = polygon.size();
    std::copy(polygon.begin(), polygon.end(), kept.begin());

    // Keeps the part where side * (x - at) >= 0.
    const auto clip = [&](double at, double side)
    {
        std::size_t n = 0;
        for (std::size_t i = 0; i < count; ++i)
        {
            const Point& p = kept[i];
            const Point& q = kept[(i + 1) % count];
            const double dp = side * (p.x - at);
            const double dq = side * (q.x - at);
            if (dp >= 0.0)
                cut[n++] = p;
            if ((dp >= 0.0) != (dq >= 0.0))
                cut[n++] = Point{at, p.y + (q.y - p.y) * dp / (dp - dq)};
        }
        count = n;
        kept = cut;
    };
    clip(from, 1.0);
    clip(to, -1.0);
    if (count == 0)
        return std::nullopt;

    double lowest = kept[0].y;
    double highest = kept[0].y;
    for (std::size_t i = 1; i < count; ++i)
    {
        lowest = std::min(lowest, kept[i].y);
        highest = std::max(highest, kept[i].y);
    }
    return std::pair{lowest, highest};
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
    if (isValidLine(line))
        repaintStroke(view, line);
}

void LevelMeter::repaintStroke(RepaintSink& view, const Corners& line)
{
    // The painter strokes the segment as a rectangle 4 pixels wide, centred on it, with square-cut
    // ends: its corners lie 2 pixels to either side of each end, across the line.
    const double x1 = line.x1;
    const double y1 = line.y1;
    const double x2 = line.x2;
    const double y2 = line.y2;
    const double length = std::hypot(x2 - x1, y2 - y1);
    if (length == 0.0)
        return; // a segment of no length draws nothing
    const double halfWidth = 0.5 * lineThickness;
    const double ox = -(y2 - y1) / length * halfWidth;
    const double oy = (x2 - x1) / length * halfWidth;
    const std::array<Point, 4> stroke{Point{x1 + ox, y1 + oy}, Point{x2 + ox, y2 + oy},
                                      Point{x2 - ox, y2 - oy}, Point{x1 - ox, y1 - oy}};

    double left = stroke[0].x;
    double right = stroke[0].x;
    for (const auto& corner : stroke)
    {
        left = std::min(left, corner.x);
        right = std::max(right, corner.x);
    }

    // In 8-pixel strips, each covering the rows that the stroke reaches within it: every pixel that the
    // stroke's outline touches, the last row and column included. An end beyond its column may lie far
    // outside the view, so the pixel numbers are held to a range no view reaches.
    const auto pixel = [](double v)
    { return static_cast<std::int32_t>(std::floor(std::clamp(v, -farAway, farAway))); };
    const std::int32_t end = pixel(right) + 1;
    for (std::int32_t x = pixel(left); x < end; x += bandStrip)
    {
        const auto rows = rowsWithin(stroke, x, x + bandStrip);
        if (!rows)
            continue;
        const std::int32_t top = pixel(rows->first);
        const std::int32_t bottom = pixel(rows->second) + 1;
        view.repaint(x, top, bandStrip, bottom - top);
    }
}

void LevelMeter::paintBar(MyPainter& p, const ColumnBox& box) const
{
    p.fillBox(box.x1, highRow, box.x2, lowRow, meterBarColour());
}
} // namespace custom_gui::cvs
