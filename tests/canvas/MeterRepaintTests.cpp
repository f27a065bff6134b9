// The level meters' partial repaints against the truth: a screen that is only ever repainted where a
// tick marked it dirty must equal a full render of the view after every tick, whatever the levels
// do (inside the columns, beyond their tops and bottoms, in silence) and whatever the settings.
#include "FakeProcessorLink.h"

#include "Comp.h"
#include "LevelMeter.h"
#include "Palette.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using canvas_test::FakeProcessorLink;

struct RecordingSink final : custom_gui::cvs::RepaintSink
{
    void repaint(int x, int y, int width, int height) override { dirty.add(x, y, width, height); }
    juce::RectangleList<int> dirty;
};

juce::Image renderFull(juce::Component& c)
{
    juce::Image image(juce::Image::RGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    return image;
}

// Takes the pixels of the full render into screen only inside the dirty region: what a partial
// repaint shows, without the framework's own rounding at the edges of a clip region.
void composite(juce::Image& screen, const juce::Image& truth, const juce::RectangleList<int>& dirty)
{
    for (auto r : dirty)
    {
        r = r.getIntersection(screen.getBounds());
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                screen.setPixelAt(x, y, truth.getPixelAt(x, y));
    }
}

// The differing pixels, and the first of them.
struct Difference
{
    int count = 0;
    int x = -1, y = -1;
};

Difference compare(const juce::Image& a, const juce::Image& b)
{
    Difference d;
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (da.getPixelColour(x, y) != db.getPixelColour(x, y))
            {
                if (d.count++ == 0)
                {
                    d.x = x;
                    d.y = y;
                }
            }
    return d;
}

struct Setting
{
    const char* what;
    float threshold, ratio, makeup;
};

class MeterRepaintTest : public ::testing::TestWithParam<Setting>
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    FakeProcessorLink link;
};
} // namespace

TEST_P(MeterRepaintTest, partialRepaintsLeaveTheSameScreenAsAFullRenderAfterEveryTick)
{
    init_palette();
    const auto& s = GetParam();
    link.controls[dovrik::thresholdIndex] = s.threshold;
    link.controls[dovrik::ratioIndex] = s.ratio;
    link.controls[dovrik::makeupGainIndex] = s.makeup;
    custom_gui::cvs::Comp view(&link);
    view.component.setBounds(0, 0, 412, 308);
    view.component.setVisible(true);
    auto screen = renderFull(view.component);

    // A fixed pseudo-random walk: levels from far below the view to above it, held for a few ticks at
    // times, with stretches of silence and of gain changes from none to deep.
    std::uint32_t state = 12345;
    const auto next = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f; // 0..1
    };
    constexpr int ticks = 400;
    for (int tick = 0; tick < ticks; ++tick)
    {
        const float r = next();
        if (r < 0.1f)
            link.meters = {-764.2711f, 0.0f}; // silence
        else if (r > 0.25f)
            link.meters = {-90.0f + 150.0f * next(), -45.0f * next()};

        RecordingSink sink;
        view.updateMeters(sink);
        const auto truth = renderFull(view.component);
        composite(screen, truth, sink.dirty);
        const auto d = compare(screen, truth);
        ASSERT_EQ(d.count, 0) << "tick " << tick << ": first stale pixel at " << d.x << "," << d.y
                              << " (level " << link.meters[0] << ", gain " << link.meters[1] << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(SeveralSettings, MeterRepaintTest,
                         ::testing::Values(Setting{"defaults", -20.0f, 2.0f, 0.0f},
                                           Setting{"makeupPlus6", -20.0f, 4.0f, 6.0f},
                                           Setting{"expanderMakeupMinus10", -20.0f, 0.5f, -10.0f},
                                           Setting{"highThresholdPlus40", 20.0f, 8.0f, 40.0f},
                                           Setting{"lowThresholdMinus60", -35.0f, 60.0f, -60.0f}),
                         [](const auto& param) { return std::string(param.param.what); });
