// The level meters inside the curve view: what they show before any audio and during silence, which
// strips a tick marks dirty, that a hidden view leaves them alone, and the live layer's colours over
// the cached picture. The view has the main panel's size, 412 x 308.
#include "CanvasTestSupport.h"
#include "Comp.h"
#include "LevelMeter.h"
#include "MyPainter.h"
#include "Palette.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

using custom_gui::cvs::Comp;
using custom_gui::cvs::LevelMeter;

namespace
{
struct RecordingSink final : custom_gui::cvs::RepaintSink
{
    void repaint(int x, int y, int width, int height) override { rects.emplace_back(x, y, width, height); }
    std::vector<juce::Rectangle<int>> rects;
};

class CurveMeterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        init_palette();
        view = std::make_unique<Comp>(&proc);
        view->component.setBounds(0, 0, 412, 308);
        view->component.setVisible(true);
    }

    void TearDown() override { view.reset(); }

    void processSilence(int samples)
    {
        juce::AudioBuffer<float> buffer(2, 1000);
        juce::MidiBuffer midi;
        for (int done = 0; done < samples; done += buffer.getNumSamples())
        {
            buffer.clear();
            proc.processBlock(buffer, midi);
        }
    }

    const custom_gui::cvs::ColumnBox& column(int i) const
    {
        return layout.columns[static_cast<std::size_t>(i)];
    }

    juce::ScopedJuceInitialiser_GUI gui;
    DovrikCompressorAudioProcessor proc{dovrik::stereoIdentity};
    std::unique_ptr<Comp> view;
    custom_gui::cvs::CurveLayout layout{};
};
} // namespace

TEST_F(CurveMeterTest, beforeAnyAudioShowsTheInputAtMinus20AndTheCompressedLevelAtMinus40)
{
    layout = view->layout();
    // The view's constructor fed the meters once.
    EXPECT_EQ(view->inputMeter.writeIndex, 1);
    EXPECT_EQ(view->inputMeter.last, -20.0f);
    EXPECT_EQ(view->compressedMeter.last, -40.0f);
    EXPECT_EQ(view->outputMeter.last, -40.0f); // make-up gain 0 dB
    EXPECT_EQ(LevelMeter::rowOf(column(0), view->inputMeter.last), 230);
    EXPECT_EQ(LevelMeter::rowOf(column(1), view->compressedMeter.last), 307);
}

TEST_F(CurveMeterTest, duringSilenceThePathLiesFarBelowTheViewAndItsFirstLineIsNotDrawn)
{
    processSilence(96000);
    for (int tick = 0; tick < LevelMeter::historySize; ++tick)
        view->updateMeters();
    layout = view->layout();

    EXPECT_NEAR(view->inputMeter.last, -764.2711f, 0.001f);
    EXPECT_EQ(LevelMeter::rowOf(column(0), view->inputMeter.last), 3086);
    EXPECT_GT(LevelMeter::rowOf(column(1), view->compressedMeter.last), 307);
    EXPECT_FALSE(custom_gui::cvs::isValidLine(
        LevelMeter::connectingLine(view->inputMeter, column(0), view->compressedMeter, column(1))));
    // The whole ring is silent: the bars run from the -40 dB row, where their upper ends stop, to far
    // below the view.
    EXPECT_EQ(view->inputMeter.highRow, 307);
    EXPECT_GT(view->inputMeter.lowRow, 3000);
    EXPECT_GT(view->compressedMeter.lowRow, 307);
}

TEST_F(CurveMeterTest, aTickMarksOnlyTheMarkerStripsTheLineBandsAndTheBarsChangedEnds)
{
    layout = view->layout();
    RecordingSink settle;
    for (int tick = 0; tick < LevelMeter::historySize; ++tick)
        view->updateMeters(settle); // the ring is now full of the same levels

    RecordingSink steady;
    view->updateMeters(steady);
    // Old and new markers (3 + 3 strips, 5 rows high) and the one line that exists (column 1's marker
    // at -40 dB and column 2's, old and new): nothing of the bars, which did not change.
    int markerStrips = 0;
    for (const auto& r : steady.rects)
    {
        EXPECT_LT(r.getWidth() * r.getHeight(), 412 * 308 / 20) << r.toString();
        markerStrips += r.getHeight() == 5 && r.getWidth() == 102 ? 1 : 0;
    }
    EXPECT_EQ(markerStrips, 6);
    const auto inputStrip = juce::Rectangle<int>(0, 228, 102, 5);
    EXPECT_EQ(std::count(steady.rects.begin(), steady.rects.end(), inputStrip), 2);

    // A louder input raises the input bar's top: its new rows are marked too, and only those.
    juce::AudioBuffer<float> loud(2, 4800);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < loud.getNumSamples(); ++i)
            loud.setSample(channel, i, (i / 24) % 2 == 0 ? 0.5f : -0.5f);
    juce::MidiBuffer midi;
    proc.processBlock(loud, midi);
    const int oldTop = view->inputMeter.highRow;
    RecordingSink louder;
    view->updateMeters(louder);
    const int newTop = view->inputMeter.highRow;
    ASSERT_LT(newTop, oldTop);
    const auto grown = juce::Rectangle<int>(0, newTop, 102, oldTop - newTop);
    EXPECT_EQ(std::count(louder.rects.begin(), louder.rects.end(), grown), 1);
}

TEST_F(CurveMeterTest, aHiddenViewKeepsItsMetersAsTheyAre)
{
    view->component.setVisible(false);
    const int before = view->inputMeter.writeIndex;
    view->timerTick();
    view->timerTick();
    EXPECT_EQ(view->inputMeter.writeIndex, before);

    view->component.setVisible(true);
    view->timerTick();
    EXPECT_EQ(view->inputMeter.writeIndex, before + 1);
}

TEST_F(CurveMeterTest, drawsMarkersAndLinesIn0x82002040AndTheBarsIn0x78214b74OverThePicture)
{
    layout = view->layout();
    RecordingSink sink;
    const auto fill = [&](LevelMeter& meter, int col, float level)
    {
        for (int tick = 0; tick < LevelMeter::historySize; ++tick)
            meter.push(sink, column(col), level);
    };
    fill(view->inputMeter, 0, -30.0f);
    view->inputMeter.push(sink, column(0), 10.0f); // a bar from row 268 up to its marker at row 115
    fill(view->compressedMeter, 1, -10.0f);        // marker at row 191, a bar of no height
    fill(view->outputMeter, 2, 20.0f);             // marker at row 76
    ASSERT_EQ(view->inputMeter.highRow, 115);
    ASSERT_EQ(view->inputMeter.lowRow, 268);

    juce::Image live(juce::Image::ARGB, 412, 308, true);
    {
        juce::Graphics g(live);
        custom_gui::cvs::MyPainter p(g);
        view->paintLiveLayer(p, column(0), column(1), column(2));
        EXPECT_EQ(p.lineWidth, 1);
    }
    const juce::Colour line(0x82002040);
    const juce::Colour bar(0x78214b74);
    EXPECT_PRED3(canvas_test::channelsClose, live.getPixelAt(50, 190), bar, 3);
    EXPECT_PRED3(canvas_test::channelsClose, live.getPixelAt(200, 191), line, 3);
    EXPECT_PRED3(canvas_test::channelsClose, live.getPixelAt(350, 76), line, 3);
    EXPECT_PRED3(canvas_test::channelsClose, live.getPixelAt(127, 152), line,
                 3);                                      // the line from column 0 to 1
    EXPECT_GT(live.getPixelAt(50, 115).getAlpha(), 0x82); // bar over marker
    EXPECT_EQ(live.getPixelAt(130, 30).getAlpha(), 0);

    // In a whole frame the live layer lies over the cached picture and nowhere else.
    const auto frame = canvas_test::render(view->component);
    const auto& picture = view->background->image;
    EXPECT_NE(frame.getPixelAt(200, 191), picture.getPixelAt(200, 191));
    EXPECT_EQ(frame.getPixelAt(130, 30), picture.getPixelAt(130, 30));
}
