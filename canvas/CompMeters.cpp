// The curve view's live layer: feeding its three level meters from the compressor's meters with
// partial repaints, and drawing markers, connecting lines and bars over the cached picture.
#include "Comp.h"

#include "Mappings.h"

namespace custom_gui::cvs
{
namespace
{
constexpr int meterLineWidth = 4;
constexpr int markerStripHeight = 5; // the 4-pixel marker's rows, row - 2 to row + 2

void repaintMarker(RepaintSink& view, const LevelMeter& meter, const ColumnBox& box)
{
    const int row = LevelMeter::rowOf(box, meter.last);
    view.repaint(box.x1, row - 2, box.x2 - box.x1, markerStripHeight);
}

void drawMarker(MyPainter& p, const LevelMeter& meter, const ColumnBox& box)
{
    const int row = LevelMeter::rowOf(box, meter.last);
    p.drawLine(box.x1, row, box.x2, row, meterLineColour());
}

void drawConnectingLine(MyPainter& p, const LevelMeter& a, const ColumnBox& boxA, const LevelMeter& b,
                        const ColumnBox& boxB)
{
    const Corners line = LevelMeter::connectingLine(a, boxA, b, boxB);
    if (isValidLine(line))
        p.drawLine(line.x1, line.y1, line.x2, line.y2, meterLineColour());
}
} // namespace

void Comp::updateMeters()
{
    ComponentRepaintSink view(component);
    updateMeters(view);
}

void Comp::updateMeters(RepaintSink& view)
{
    const auto l = layout();
    const auto& c0 = l.columns[0];
    const auto& c1 = l.columns[1];
    const auto& c2 = l.columns[2];
    // Plain loads of what the audio thread wrote last; the two may come from different chunks.
    const float level = processor->getMeter(0);
    const float gain = processor->getMeter(1);

    repaintMarker(view, inputMeter, c0);
    repaintMarker(view, compressedMeter, c1);
    repaintMarker(view, outputMeter, c2);
    LevelMeter::repaintConnectingLine(view, inputMeter, c0, compressedMeter, c1);
    LevelMeter::repaintConnectingLine(view, compressedMeter, c1, outputMeter, c2);

    // Levels are shown on column 0's input scale, which is the plain scale while inTop is 0.
    const float top = static_cast<float>(inTop);
    const auto onInputScale = [top](float v)
    {
        const float f = dovrik::scale(v, 40.0f, -40.0f, top, 1.0f);
        return dovrik::scale(f, 0.0f, 1.0f, 40.0f, -40.0f);
    };
    const float vIn = onInputScale(level);
    const float vComp = onInputScale(level + gain);
    inputMeter.push(view, c0, vIn);
    compressedMeter.push(view, c1, vComp);
    outputMeter.push(view, c2, makeupGainDb() + vComp);

    LevelMeter::repaintConnectingLine(view, inputMeter, c0, compressedMeter, c1);
    LevelMeter::repaintConnectingLine(view, compressedMeter, c1, outputMeter, c2);
    repaintMarker(view, inputMeter, c0);
    repaintMarker(view, compressedMeter, c1);
    repaintMarker(view, outputMeter, c2);
}

void Comp::paintLiveLayer(MyPainter& p, const ColumnBox& c0, const ColumnBox& c1, const ColumnBox& c2)
{
    p.lineWidth = meterLineWidth;
    drawMarker(p, inputMeter, c0);
    drawConnectingLine(p, inputMeter, c0, compressedMeter, c1);
    drawMarker(p, compressedMeter, c1);
    drawConnectingLine(p, compressedMeter, c1, outputMeter, c2);
    drawMarker(p, outputMeter, c2);
    p.lineWidth = 1;

    // The bars lie over the lines.
    inputMeter.paintBar(p, c0);
    compressedMeter.paintBar(p, c1);
    outputMeter.paintBar(p, c2);
}
} // namespace custom_gui::cvs
