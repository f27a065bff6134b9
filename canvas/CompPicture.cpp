// The curve view's cached picture: gradient-filled columns and the bands between them, frames, handle
// lines and connectors, the tints, and the three value labels. Later steps draw over earlier ones.
#include "Comp.h"

#include "CurveColours.h"
#include "CurveLabel.h"

#include <algorithm>

namespace custom_gui::cvs
{
namespace
{
namespace colours = curve_colours;

// A box filled with a vertical gradient from c1 at row y1 to c2 at row y2.
void gradientBox(MyPainter& p, juce::Colour c1, int y1, juce::Colour c2, int y2, int boxX1, int boxY1,
                 int boxX2, int boxY2)
{
    p.setGradient(c1, 0.0f, static_cast<float>(y1), c2, 0.0f, static_cast<float>(y2));
    p.fillBox(boxX1, boxY1, boxX2, boxY2, c1);
    p.clearGradient();
}

// A column's outline and its two handle lines.
void drawColumn(MyPainter& p, const ColumnBox& c)
{
    p.drawBox(c.x1, c.y1, c.x2, c.y2, colours::frame());
    p.drawLine(c.x1, c.topY, c.x2, c.topY, colours::frame());
    p.drawLine(c.x1, c.thresholdY, c.x2, c.thresholdY, colours::frame());
}

// Connects the handle rows of two neighbouring columns across the gap between them.
void connect(MyPainter& p, const ColumnBox& left, int leftRow, const ColumnBox& right, int rightRow,
             juce::Colour c)
{
    p.drawLine(left.x2, leftRow, right.x1, rightRow, c);
}
} // namespace

void Comp::paintBackground(MyPainter& p)
{
    const auto l = layout();
    const auto& [c0, c1, c2] = l.columns;

    p.fillBox(0, 0, l.W, l.H, colours::ground());
    paintTransferFill(p, c0, c1, c2);

    for (const auto& c : l.columns)
        drawColumn(p, c);
    p.drawLine(0, c1.y2, c2.x2, c2.y2, colours::black());

    connect(p, c0, c0.thresholdY, c1, c1.thresholdY, colours::frame());
    connect(p, c1, c1.thresholdY, c2, c2.thresholdY, colours::frame());
    for (const auto& c : l.columns)
        shadeColumn(p, c);
    connect(p, c0, c0.topY, c1, c1.topY, colours::faint());
    connect(p, c1, c1.topY, c2, c2.topY, colours::faint());

    paintLabel(p, c0, "Threshold: ", thresholdDb(), "dB");
    const double r = currentRatio();
    if (r < 1.0)
        paintLabel(p, c1, "Ratio: 1:", 1.0 / r, "");
    else
        paintLabel(p, c1, "Ratio: ", r, ":1");
    paintLabel(p, c2, "Makeup Gain: ", makeupGainDb(), "dB");

    // Over the black line drawLine's darkening turns the ground into 0xff555653.
    p.drawLine(0, c1.y2, c2.x2, c2.y2, colours::ground());
    needsRedraw = false;
}

void Comp::paintTransferFill(MyPainter& p, const ColumnBox& c0, const ColumnBox& c1, const ColumnBox& c2)
{
    const bool enabled = component.isEnabled();
    const auto cTop = colours::top(enabled);
    const auto cBottom = colours::bottom(enabled);

    gradientBox(p, cTop, c0.topY, cBottom, c0.y2, c0.x1, c0.topY, c0.x2, c0.y2);

    // The threshold's position within column 0's input range, and the gradient's colour there.
    const auto top = static_cast<float>(inTop);
    const float t = (static_cast<float>(inThreshold) - top) * (1.0f - 0.0f) / (1.0f - top) + 0.0f;
    const auto cMid = colours::middle(cTop, cBottom, t);

    gradientBox(p, cTop, c1.topY, cMid, c1.thresholdY, c1.x1, c1.topY, c1.x2, c1.thresholdY);
    gradientBox(p, cMid, c1.thresholdY, cBottom, c1.y2, c1.x1, c1.thresholdY, c1.x2, c1.y2);
    gradientBox(p, cMid, c0.thresholdY, cBottom, c1.y2, c0.x2, c0.thresholdY, c1.x1, c1.y2);
    p.fillGradientColumns(c0.x2, c0.topY, c0.thresholdY, c1.x1, c1.topY, c1.thresholdY, cTop, cMid);

    // Where column 1's bottom lands after the make-up shift.
    const int s = c1.y2 - c1.thresholdY + c2.thresholdY;

    gradientBox(p, cTop, c2.topY, cMid, c2.thresholdY, c2.x1, c2.topY, c2.x2, c2.thresholdY);
    gradientBox(p, cMid, c2.thresholdY, cBottom, s, c2.x1, c2.thresholdY, c2.x2, s);

    // The higher a positive make-up gain lifts column 1's bottom, the darker column 2 gets below it.
    float v = static_cast<float>(s - c2.y2) * (0.0f - 1.0f) / static_cast<float>(c2.y1 - c2.y2) + 1.0f;
    v = std::clamp(v, 0.0f, 1.0f);
    const auto cDeep = colours::deep(cBottom, v);

    gradientBox(p, cBottom, s, cDeep, c2.y2, c2.x1, s, c2.x2, c2.y2);
    p.fillGradientColumns(c1.x2, c1.topY, c1.thresholdY, c2.x1, c2.topY, c2.thresholdY, cTop, cMid);
    p.fillGradientColumns(c1.x2, c1.thresholdY, c1.y2, c2.x1, c2.thresholdY, s, cMid, cBottom);
    if (s < c2.y2)
        p.fillGradientColumns(c1.x2, c1.y2, c1.y2 - c2.thresholdY + c2.y2, c2.x1, s, c2.y2, cBottom, cDeep);
}

void Comp::shadeColumn(MyPainter& p, const ColumnBox& b)
{
    if (b.topY > b.y1)
        p.fillBox(b.x1, b.y1, b.x2, b.topY, colours::tint());
    if (b.thresholdY < b.y2)
        p.fillBox(b.x1, b.thresholdY, b.x2, b.y2, colours::tint());
}

void Comp::paintLabel(MyPainter& p, const ColumnBox& b, const std::string& title, double value,
                      const std::string& unit)
{
    const auto text = labelText(title, value, unit);
    const int x1 = b.x1 + 2;
    const int y1 = b.y1 + 2;
    const int x2 = b.x2 - 4;
    const int y2 = b.y2 - 4;
    if (p.textWidth(text.fullText) < x2 - x1)
    {
        p.drawTextInBox(x1, y1, x2, y2, text.fullText);
        return;
    }
    // Too wide for one line: the title, and the value one font height below it.
    p.drawTextInBox(x1, y1, x2, y2, title);
    const int lineHeight = static_cast<int>(p.g->getCurrentFont().getHeight());
    p.drawTextInBox(x1, y1 + lineHeight, x2, y2, text.valueText);
}
} // namespace custom_gui::cvs
