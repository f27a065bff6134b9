// The time sliders: the pointer-to-time scale at and beyond the edges, the write path to the
// processor and the host, the refresh's dead band, and the drawing.
#include "EditorTestSupport.h"

#include "CurveLabel.h"
#include "MySlider.h"
#include "Palette.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace editor_test;

namespace
{
enum class Mouse
{
    press,
    drag,
    release
};

struct PointerStep
{
    Mouse kind;
    int x;
};

juce::MouseEvent mouseEventAt(juce::Component& component, int x)
{
    const juce::Point<float> position(static_cast<float>(x), 12.0f);
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(
        juce::Desktop::getInstance().getMainMouseSource(), position,
        juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
        juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
        juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &component, &component,
        now, position, now, 1, false);
}

class SliderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        init_palette();
        proc.addListener(&host);
        slider.processor = &proc;
        slider.parameterIndex = dovrik::attackIndex;
        slider.name = "Attack";
        slider.setBounds(0, 0, 408, 24);
    }

    void TearDown() override { proc.removeListener(&host); }

    void apply(const PointerStep& step)
    {
        const auto e = mouseEventAt(slider, step.x);
        if (step.kind == Mouse::press)
            slider.mouseDown(e);
        else if (step.kind == Mouse::drag)
            slider.mouseDrag(e);
        else
            slider.mouseUp(e);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    DovrikCompressorAudioProcessor proc{dovrik::stereoIdentity};
    HostRecorder host;
    MySlider slider{"new slider"};
};

struct PointerCase
{
    const char* what;
    std::vector<PointerStep> steps;
    double ms;
    const char* label;
    int filled;
};
} // namespace

TEST_F(SliderTest, everyPressDragAndReleaseSetsTheTimeOfThePointersPositionAndAnnouncesIt)
{
    const PointerCase cases[] = {
        {"press at the left edge", {{Mouse::press, 0}}, 0.0, "Attack: 0.0 ms", 0},
        {"press left of the slider", {{Mouse::press, -30}}, 0.0, "Attack: 0.0 ms", 0},
        {"press at the right edge", {{Mouse::press, 408}}, 500.0, "Attack: 500.0 ms", 408},
        {"press right of the slider", {{Mouse::press, 900}}, 500.0, "Attack: 500.0 ms", 408},
        // The time of p = 0.5 maps back to a hair below 0.5, which fills 203 pixels, not 204.
        {"press in the middle", {{Mouse::press, 204}}, 134.4707, "Attack: 134.5 ms", 203},
        {"a quarter of the way", {{Mouse::press, 102}}, 50.8, "Attack: 50.8 ms", 102},
        {"release far right after a drag",
         {{Mouse::press, 100}, {Mouse::drag, 390}, {Mouse::release, 5000}},
         500.0,
         "Attack: 500.0 ms",
         408},
        {"release far left after a drag",
         {{Mouse::press, 300}, {Mouse::drag, 20}, {Mouse::release, -5000}},
         0.0,
         "Attack: 0.0 ms",
         0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        slider.value = 250.0;
        const int announcedBefore = host.announcementsOf(dovrik::attackIndex);

        for (const auto& step : c.steps)
            apply(step);

        EXPECT_NEAR(slider.value, c.ms, 0.05);
        EXPECT_EQ(slider.labelText(), c.label);
        EXPECT_EQ(slider.filledWidth(), c.filled);
        EXPECT_NEAR(proc.getControl(dovrik::attackIndex), c.ms, 0.05);
        EXPECT_EQ(host.announcementsOf(dovrik::attackIndex) - announcedBefore,
                  static_cast<int>(c.steps.size()));
    }
    EXPECT_EQ(host.gestures.load(), 0);
}

TEST_F(SliderTest, aSliderWithoutAParameterFollowsThePointerButWritesNothing)
{
    slider.parameterIndex = -1;
    const float before = proc.getControl(dovrik::attackIndex);
    apply({Mouse::press, 408});
    EXPECT_EQ(slider.value, 500.0);
    EXPECT_EQ(proc.getControl(dovrik::attackIndex), before);
    EXPECT_EQ(host.totalAnnouncements(), 0);
}

TEST(SliderRefresh, writesOnlyWhenTheProcessorsTimeDiffersByMoreThanATenthOfAMillisecond)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct RefreshCase
    {
        const char* what;
        float shown;
        float processor;
        bool written;
    };
    const RefreshCase cases[] = {
        {"equal", 50.0f, 50.0f, false},
        {"0.1 ms higher, within the band", 50.0f, 50.1f, false},
        {"0.1 ms lower, within the band", 50.0f, 49.90001f, false},
        {"just above the band", 50.0f, 50.10001f, true},
        {"a host jump", 50.0f, 300.0f, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        DovrikCompressorAudioProcessor proc{dovrik::stereoIdentity};
        Dovrik_Compressor panel(&proc);
        panel.sliderUpdater->stopTimer(); // refreshed by hand below
        HostRecorder host;
        proc.addListener(&host);

        proc.compressor->setControlDirect(dovrik::attackIndex, c.processor);
        panel.attackSlider->value = c.shown;
        panel.releaseSlider->value = proc.getControl(dovrik::releaseIndex);
        panel.refreshControls();

        EXPECT_EQ(panel.attackSlider->value, static_cast<double>(c.written ? c.processor : c.shown));
        EXPECT_EQ(host.announcementsOf(dovrik::attackIndex), c.written ? 1 : 0);
        EXPECT_EQ(host.totalAnnouncements(), c.written ? 1 : 0);

        // A second pass finds nothing to do: the exchange ends after one write.
        panel.refreshControls();
        EXPECT_EQ(host.totalAnnouncements(), c.written ? 1 : 0);
        proc.removeListener(&host);
    }
}

TEST_F(SliderTest, drawsTheGradientFillItsOutlineTheBorderAndTheLabel)
{
    slider.setValue(dovrik::timeFromNormalised(0.5f));
    const auto half = renderTransparent(slider);
    const int fw = slider.filledWidth();
    ASSERT_EQ(fw, 203);

    EXPECT_EQ(hex(half.getPixelAt(fw - 1, 12)), "0xff858585"); // right edge of the filled part
    EXPECT_EQ(half.getPixelAt(fw + 2, 12).getAlpha(), 0);      // nothing drawn beyond it
    const juce::Point<int> border[] = {{0, 12}, {407, 12}, {300, 0}, {300, 23}, {100, 0}};
    for (const auto& point : border)
        EXPECT_EQ(hex(half.getPixelAt(point.x, point.y)), "0xff787974") << point.toString();
    // Near its start the fill is 0x5059351d.
    EXPECT_PRED3(channelsClose, half.getPixelAt(2, 21), juce::Colour(0x5059351d), 4);

    slider.setValue(500.0f);
    const auto full = renderTransparent(slider);
    // Near the gradient's end, at the right edge three quarters down: 0x6413511f.
    EXPECT_PRED3(channelsClose, full.getPixelAt(405, 18), juce::Colour(0x6413511f), 4);

    // The label, in the painter's text colour 0xd200004b, starts at x 7: something dark-blue
    // is drawn in its first letters and nothing left of it inside the border.
    bool textFound = false;
    for (int y = 4; y < 20; ++y)
        for (int x = 7; x < 20; ++x)
        {
            const auto c = half.getPixelAt(x, y);
            textFound = textFound || (c.getBlue() > c.getRed() + 30 && c.getAlpha() > 150);
        }
    EXPECT_TRUE(textFound);
}

// Hosts may set a decimal-comma locale for the whole process; the slider and curve labels still write
// what printf's "%.1f" writes in the C locale.
TEST_F(SliderTest, labelsKeepTheDecimalPointUnderADecimalCommaLocale)
{
    const auto cFormat = [](double v)
    {
        char text[400];
        std::snprintf(text, sizeof text, "%.1f", v);
        return std::string(text);
    };
    const double values[] = {50.148, 0.05,  0.25, 134.4707,
                             499.95, -0.04, 1e20, std::numeric_limits<double>::infinity()};
    std::vector<std::string> sliderTexts;
    std::vector<std::string> curveTexts;
    for (const double v : values)
    {
        sliderTexts.push_back("Attack: " + cFormat(static_cast<float>(v)) + " ms");
        curveTexts.push_back(cFormat(v) + ":1");
    }

    // A comma locale of our own, built from the system's locale sources.
    const auto dir = std::filesystem::temp_directory_path() / ("dovrik-locale-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string command =
        "localedef -i de_DE -f UTF-8 -c '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    const bool built = std::system(command.c_str()) == 0;
    setenv("LOCPATH", dir.c_str(), 1);
    const bool commaLocale =
        built && std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr && cFormat(0.5) == "0,5";
    const auto restore = [&]
    {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
        std::filesystem::remove_all(dir);
    };
    if (!commaLocale)
    {
        restore();
        GTEST_SKIP() << "no decimal-comma locale could be built (the locales package provides localedef)";
    }

    for (std::size_t i = 0; i < std::size(values); ++i)
    {
        slider.showValue(static_cast<float>(values[i]));
        EXPECT_EQ(slider.labelText(), sliderTexts[i]);
        EXPECT_EQ(custom_gui::cvs::labelText("Ratio: ", values[i], ":1").valueText, curveTexts[i]);
    }
    restore();
}
