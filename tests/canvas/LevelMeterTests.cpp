// The curve view's level meters on their own: rows, the ring and its clamp, the dirty rectangles of
// the bars and the connecting lines, and the colours they are drawn in. Columns at the main panel's
// size: 412 x 308, rows 0 to 307.
#include "LevelMeter.h"
#include "MyPainter.h"
#include "Palette.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using custom_gui::cvs::ColumnBox;
using custom_gui::cvs::Corners;
using custom_gui::cvs::LevelMeter;
using custom_gui::cvs::MyPainter;

namespace
{
constexpr ColumnBox column0{0, 0, 102, 307, 0, 0};
constexpr ColumnBox column1{153, 0, 255, 307, 0, 0};

struct RecordingSink final : custom_gui::cvs::RepaintSink
{
    void repaint(int x, int y, int width, int height) override { rects.emplace_back(x, y, width, height); }
    std::vector<juce::Rectangle<int>> rects;
};

LevelMeter meterAt(float level)
{
    LevelMeter meter;
    meter.last = level;
    return meter;
}

std::string text(const std::vector<juce::Rectangle<int>>& rects)
{
    std::string all;
    for (const auto& r : rects)
    {
        if (!all.empty())
            all += ' ';
        all += r.toString().toStdString();
    }
    return all;
}

std::string text(const Corners& c)
{
    if (!custom_gui::cvs::isValidLine(c))
        return "invalid";
    return std::to_string(c.x1) + " " + std::to_string(c.y1) + " " + std::to_string(c.x2) + " " +
           std::to_string(c.y2);
}

bool channelsClose(juce::Colour actual, juce::Colour expected, int tolerance)
{
    const auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    return near(actual.getAlpha(), expected.getAlpha()) && near(actual.getRed(), expected.getRed()) &&
           near(actual.getGreen(), expected.getGreen()) && near(actual.getBlue(), expected.getBlue());
}
} // namespace

TEST(LevelMeterRows, placePlus40AtTheTopMinus40AtTheBottomAndSilenceFarBelow)
{
    const struct
    {
        float level;
        int row;
    } cases[] = {{0.0f, 153}, {40.0f, 0}, {-40.0f, 307}, {-20.0f, 230}, {-764.2711f, 3086}, {60.0f, -76}};
    for (const auto& c : cases)
        EXPECT_EQ(LevelMeter::rowOf(column0, c.level), c.row) << c.level;
}

TEST(LevelMeterRing, startsAsARingOfZerosWithBothRowsAt0)
{
    const LevelMeter meter;
    EXPECT_EQ(meter.writeIndex, 0);
    EXPECT_EQ(meter.last, 0.0f);
    EXPECT_EQ(meter.lowRow, 0);
    EXPECT_EQ(meter.highRow, 0);
    for (const float level : meter.history)
        EXPECT_EQ(level, 0.0f);
}

TEST(LevelMeterRing, storesLevelsBeyondAThousandDecibelsAsPlusOrMinusAThousand)
{
    RecordingSink sink;
    LevelMeter meter;
    meter.push(sink, column0, 5000.0f);
    EXPECT_EQ(meter.last, 1000.0f);
    EXPECT_EQ(meter.history[0], 1000.0f);
    meter.push(sink, column0, -1.0e30f);
    EXPECT_EQ(meter.last, -1000.0f);
    EXPECT_EQ(meter.history[1], -1000.0f);
    EXPECT_EQ(meter.writeIndex, 2);
    // The bar is bounded by the 30 stored levels: up to 1000 dB above and below.
    EXPECT_EQ(meter.highRow, LevelMeter::rowOf(column0, 1000.0f));
    EXPECT_EQ(meter.lowRow, LevelMeter::rowOf(column0, -1000.0f));
}

TEST(LevelMeterRing, aConstantLevelLeavesAZeroHeightBarAndALouderTickRepaintsOnlyTheNewTop)
{
    RecordingSink sink;
    LevelMeter meter;
    for (int tick = 0; tick < LevelMeter::historySize; ++tick)
        meter.push(sink, column0, -10.0f);
    EXPECT_EQ(meter.writeIndex, 0);
    const int row = LevelMeter::rowOf(column0, -10.0f);
    EXPECT_EQ(meter.lowRow, row);
    EXPECT_EQ(meter.highRow, row);

    sink.rects.clear();
    meter.push(sink, column0, 10.0f);
    const int louder = LevelMeter::rowOf(column0, 10.0f);
    EXPECT_EQ(meter.highRow, louder);
    EXPECT_EQ(meter.lowRow, row);
    EXPECT_EQ(text(sink.rects), text({{0, louder, 102, row - louder}}));

    // 29 more ticks at -10 dB and the loud level has left the ring.
    for (int tick = 0; tick < LevelMeter::historySize - 1; ++tick)
        meter.push(sink, column0, -10.0f);
    EXPECT_EQ(meter.highRow, louder);
    meter.push(sink, column0, -10.0f);
    EXPECT_EQ(meter.highRow, row);
}

TEST(LevelMeterRing, neverPutsTheBarsLowerEndAboveThePlus40RowNorItsUpperEndBelowTheMinus40Row)
{
    RecordingSink sink;
    LevelMeter loud;
    LevelMeter quiet;
    for (int tick = 0; tick < LevelMeter::historySize; ++tick)
    {
        loud.push(sink, column0, 70.0f);
        quiet.push(sink, column0, -70.0f);
    }
    EXPECT_EQ(loud.lowRow, 0);
    EXPECT_EQ(loud.highRow, LevelMeter::rowOf(column0, 70.0f));
    EXPECT_EQ(quiet.highRow, 307);
    EXPECT_EQ(quiet.lowRow, LevelMeter::rowOf(column0, -70.0f));
}

TEST(LevelMeterSpans, repaintOnlyTheRowsInWhichTheOldAndTheNewBarDiffer)
{
    const struct
    {
        const char* what;
        Corners before, after;
        std::vector<juce::Rectangle<int>> dirty;
    } cases[] = {
        {"unchanged", {0, 100, 102, 200}, {0, 100, 102, 200}, {}},
        {"same top, lower bottom", {0, 100, 102, 200}, {0, 100, 102, 250}, {{0, 200, 102, 50}}},
        {"same top, higher bottom", {0, 100, 102, 250}, {0, 100, 102, 200}, {{0, 200, 102, 50}}},
        {"same bottom, higher top", {0, 100, 102, 200}, {0, 60, 102, 200}, {{0, 60, 102, 40}}},
        {"shrunk inside the old",
         {0, 50, 102, 250},
         {0, 100, 102, 200},
         {{0, 50, 102, 50}, {0, 200, 102, 50}}},
        {"grown around the old",
         {0, 100, 102, 200},
         {0, 50, 102, 250},
         {{0, 50, 102, 50}, {0, 200, 102, 50}}},
        {"moved down, overlapping",
         {0, 50, 102, 150},
         {0, 100, 102, 220},
         {{0, 50, 102, 50}, {0, 150, 102, 70}}},
        {"moved up, overlapping",
         {0, 100, 102, 220},
         {0, 50, 102, 150},
         {{0, 50, 102, 50}, {0, 150, 102, 70}}},
        {"moved down without overlap",
         {0, 50, 102, 100},
         {0, 150, 102, 230},
         {{0, 50, 102, 50}, {0, 150, 102, 80}}},
        {"moved up without overlap",
         {0, 150, 102, 230},
         {0, 50, 102, 100},
         {{0, 50, 102, 50}, {0, 150, 102, 80}}},
    };
    for (const auto& c : cases)
    {
        RecordingSink sink;
        LevelMeter::repaintSpanChange(sink, c.before, c.after);
        EXPECT_EQ(text(sink.rects), text(c.dirty)) << c.what;
    }
}

TEST(LevelMeterLines, joinTheMarkersAcrossTheGapAndCutEndsThatLeaveTheColumns)
{
    const struct
    {
        const char* what;
        float levelA, levelB;
        const char* line;
    } cases[] = {
        {"both inside", 0.0f, -20.0f, "102 153 153 230"},
        {"left end above the columns", 60.0f, 0.0f, "118 -10 153 153"},
        {"right end below the columns", 0.0f, -60.0f, "102 153 136 317"},
        {"both ends on one row above", 100.0f, 100.0f, "invalid"},
        {"silence: both ends on one row far below", -764.2711f, -764.2711f, "invalid"},
    };
    for (const auto& c : cases)
    {
        const auto line = LevelMeter::connectingLine(meterAt(c.levelA), column0, meterAt(c.levelB), column1);
        EXPECT_EQ(text(line), c.line) << c.what;
    }
}

TEST(LevelMeterLines, repaintAHorizontalLineInEightPixelStripsFiveRowsHigh)
{
    RecordingSink sink;
    LevelMeter::repaintConnectingLine(sink, meterAt(0.0f), column0, meterAt(0.0f), column1);
    EXPECT_EQ(text(sink.rects), "102 151 8 5 110 151 8 5 118 151 8 5 126 151 8 5 134 151 8 5 142 151 8 5 "
                                "150 151 8 5");

    sink.rects.clear();
    LevelMeter::repaintConnectingLine(sink, meterAt(-764.2711f), column0, meterAt(-764.2711f), column1);
    EXPECT_TRUE(sink.rects.empty());
}

// Whatever the slope, every pixel of the 4-pixel line between its two ends lies in the band that is
// marked dirty. (The corners of a sloped line's square ends reach a pixel or two into the columns,
// beyond the band.)
TEST(LevelMeterLines, markEveryPixelThatTheDrawnLineCoversDirty)
{
    init_palette();
    const struct
    {
        float a, b;
    } cases[] = {{0.0f, -20.0f}, {30.0f, -35.0f}, {-35.0f, 30.0f},
                 {60.0f, 0.0f},  {0.0f, -60.0f},  {10.0f, 10.5f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " to " << c.b);
        const auto a = meterAt(c.a);
        const auto b = meterAt(c.b);
        const auto line = LevelMeter::connectingLine(a, column0, b, column1);
        ASSERT_TRUE(custom_gui::cvs::isValidLine(line));

        juce::Image image(juce::Image::ARGB, 412, 400, true);
        {
            juce::Graphics g(image);
            g.setOrigin(0, 40); // rows -40 .. 359 of the view
            MyPainter p(g);
            p.lineWidth = 4;
            p.drawLine(line.x1, line.y1, line.x2, line.y2, custom_gui::cvs::meterLineColour());
        }
        RecordingSink sink;
        LevelMeter::repaintConnectingLine(sink, a, column0, b, column1);
        juce::RectangleList<int> dirty;
        for (const auto& r : sink.rects)
            dirty.add(r);

        int drawn = 0;
        int outside = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = line.x1; x < line.x2; ++x)
                if (image.getPixelAt(x, y).getAlpha() > 0)
                {
                    ++drawn;
                    outside += dirty.containsPoint({x, y - 40}) ? 0 : 1;
                }
        EXPECT_GT(drawn, 0);
        EXPECT_EQ(outside, 0);
    }
}

TEST(LevelMeterColours, drawMarkersAndLinesIn0x82002040AndBarsIn0x78214b74)
{
    init_palette();
    EXPECT_EQ(custom_gui::cvs::meterLineColour(), juce::Colour(0x82004080));
    EXPECT_EQ(custom_gui::cvs::meterBarColour(), juce::Colour(0x78214b74));

    juce::Image image(juce::Image::ARGB, 412, 308, true);
    RecordingSink sink;
    LevelMeter meter;
    meter.push(sink, column0, 0.0f);
    meter.push(sink, column0, -20.0f);
    {
        juce::Graphics g(image);
        MyPainter p(g);
        p.lineWidth = 4;
        p.drawLine(column1.x1, 100, column1.x2, 100, custom_gui::cvs::meterLineColour());
        p.lineWidth = 1;
        meter.paintBar(p, column0);
    }
    EXPECT_PRED3(channelsClose, image.getPixelAt(200, 100), juce::Colour(0x82002040), 3);
    EXPECT_PRED3(channelsClose, image.getPixelAt(50, 200), juce::Colour(0x78214b74), 3);
    EXPECT_EQ(image.getPixelAt(50, 152).getAlpha(), 0); // above the bar: 0 dB is row 153
    EXPECT_EQ(image.getPixelAt(50, 230).getAlpha(), 0); // the bar ends at -20 dB, row 230
}
