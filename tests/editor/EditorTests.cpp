// The editor and its main panel: size and layout, background, palette, the bypass switch in both
// directions, and closing and reopening.
#include "EditorTestSupport.h"

#include "HomePage.h"
#include "Palette.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>

using namespace editor_test;

namespace
{
// Read before any test runs, so before any panel of this process has been built.
const juce::Colour backgroundBeforeAnyPanel = palette[paletteBackground];

constexpr std::uint32_t background = 0xffabada6;

// Waits, running the message loop, until the condition holds or two seconds have passed.
bool eventually(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!condition() && std::chrono::steady_clock::now() < end)
        runMessageLoop(5);
    return condition();
}

struct ClickCounter : juce::Button::Listener
{
    void buttonClicked(juce::Button*) override { ++clicks; }
    int clicks = 0;
};

class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        proc.addListener(&host);
        editor = std::make_unique<DovrikCompressorAudioProcessorEditor>(proc, proc);
    }

    void TearDown() override
    {
        editor.reset();
        proc.removeListener(&host);
    }

    Dovrik_Compressor& panel() { return *editor->mainPanel; }

    juce::ScopedJuceInitialiser_GUI gui;
    DovrikCompressorAudioProcessor proc{dovrik::stereoIdentity};
    HostRecorder host;
    std::unique_ptr<DovrikCompressorAudioProcessorEditor> editor;
};
} // namespace

TEST_F(EditorTest, opensAt424By414WithThePanelCoveringItAndEveryChildAtItsFixedBounds)
{
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 424, 414));
    EXPECT_EQ(panel().getBounds(), juce::Rectangle<int>(0, 0, 424, 414));
    EXPECT_EQ(panel().getParentComponent(), editor.get());

    struct Child
    {
        const juce::Component* component;
        juce::Rectangle<int> bounds;
        const char* name;
    };
    const Child children[] = {
        {panel().bypassButton.get(), {8, 8, 72, 24}, "new toggle button"},
        {panel().homePageLink.get(), {352, 8, 72, 24}, "Dovrik"},
        {&panel().curveView->component, {8, 36, 412, 308}, ""},
        {panel().attackSlider.get(), {8, 350, 408, 24}, "new slider"},
        {panel().releaseSlider.get(), {8, 382, 408, 24}, "new slider"},
    };
    for (const auto& child : children)
    {
        SCOPED_TRACE(child.name);
        EXPECT_EQ(child.component->getParentComponent(), &panel());
        EXPECT_EQ(child.component->getBounds(), child.bounds);
        EXPECT_EQ(child.component->getName(), juce::String(child.name));
        EXPECT_TRUE(child.component->isVisible());
    }
}

TEST_F(EditorTest, wiresTheSwitchTheLinkAndTheSlidersToTheirParameters)
{
    EXPECT_EQ(panel().bypassButton->getButtonText(), "Bypass");
    EXPECT_EQ(panel().bypassButton->findColour(juce::ToggleButton::textColourId), juce::Colour(0xff042961));
    EXPECT_TRUE(panel().bypassButton->getClickingTogglesState());

    EXPECT_EQ(panel().homePageLink->getButtonText(), "Dovrik");
    EXPECT_EQ(panel().homePageLink->getURL().toString(false), dovrik::homePageUrl);
    EXPECT_EQ(panel().homePageLink->getTooltip(), dovrik::homePageUrl);

    EXPECT_EQ(panel().attackSlider->name, "Attack");
    EXPECT_EQ(panel().attackSlider->parameterIndex, dovrik::attackIndex);
    EXPECT_EQ(panel().attackSlider->processor, &proc);
    EXPECT_EQ(panel().releaseSlider->name, "Release");
    EXPECT_EQ(panel().releaseSlider->parameterIndex, dovrik::releaseIndex);
    EXPECT_EQ(panel().releaseSlider->processor, &proc);
}

TEST_F(EditorTest, installsAnOldSchoolLookAndFeelAsTheDefaultAndTakesItAwayWhenClosed)
{
    auto& installed = juce::Desktop::getInstance().getDefaultLookAndFeel();
    EXPECT_EQ(&installed, &editor->lookAndFeel->get());
    EXPECT_NE(dynamic_cast<juce::LookAndFeel_V1*>(&installed), nullptr);

    editor.reset();
    // The desktop held it weakly and falls back to its built-in default.
    EXPECT_EQ(dynamic_cast<juce::LookAndFeel_V1*>(&juce::Desktop::getInstance().getDefaultLookAndFeel()),
              nullptr);
}

TEST_F(EditorTest, paintsTheBackgroundGreyAroundAndBetweenTheChildren)
{
    const auto image = render(*editor);
    ASSERT_EQ(image.getWidth(), 424);
    ASSERT_EQ(image.getHeight(), 414);
    // Margins, the gap under the buttons, between curve view and sliders, right of the sliders.
    const juce::Point<int> groundPoints[] = {{2, 2},     {200, 4},   {200, 34},  {4, 200},
                                             {422, 200}, {200, 347}, {418, 360}, {200, 411}};
    for (const auto& point : groundPoints)
        EXPECT_EQ(hex(image.getPixelAt(point.x, point.y)), hex(juce::Colour(background))) << point.toString();
}

TEST_F(EditorTest, fillsPaletteEntry11WhenTheFirstPanelIsBuiltAndKeepsItForTheNext)
{
    EXPECT_EQ(hex(backgroundBeforeAnyPanel), "0x00000000");
    EXPECT_EQ(hex(palette[paletteBackground]), hex(juce::Colour(background)));

    editor.reset();
    editor = std::make_unique<DovrikCompressorAudioProcessorEditor>(proc, proc);
    EXPECT_EQ(hex(palette[paletteBackground]), hex(juce::Colour(background)));
}

TEST_F(EditorTest, clickingBypassSetsTheFlagAtOnceAndTellsTheHostInsideAGesture)
{
    auto& button = *panel().bypassButton;
    ASSERT_FALSE(proc.bypass.load());

    button.triggerClick();
    ASSERT_TRUE(eventually([&] { return button.getToggleState(); }));
    EXPECT_TRUE(proc.bypass.load());
    EXPECT_EQ(proc.getHostValue(dovrik::bypassIndex), 1.0f);
    EXPECT_EQ(host.announcementsOf(dovrik::bypassIndex), 1);
    EXPECT_EQ(host.gestures.load(), 2);
    // The click is the editor's own: the curve view is not asked to reload.
    EXPECT_EQ(panel().curveView->changed.load(), 0);

    button.triggerClick();
    ASSERT_TRUE(eventually([&] { return !button.getToggleState(); }));
    EXPECT_FALSE(proc.bypass.load());
    EXPECT_EQ(host.announcementsOf(dovrik::bypassIndex), 2);
    EXPECT_EQ(host.gestures.load(), 4);
    EXPECT_EQ(host.totalAnnouncements(), 2);
}

TEST_F(EditorTest, aHostChangeOfBypassMovesTheSwitchWithoutRunningItsClickHandler)
{
    ClickCounter counter;
    auto& button = *panel().bypassButton;
    button.addListener(&counter);

    // One refresh is enough...
    proc.setHostValue(dovrik::bypassIndex, 1.0f);
    panel().refreshControls();
    EXPECT_TRUE(button.getToggleState());
    // ...and the panel's own timer runs it.
    proc.setHostValue(dovrik::bypassIndex, 0.0f);
    EXPECT_TRUE(eventually([&] { return !button.getToggleState(); }));

    EXPECT_EQ(counter.clicks, 0);
    EXPECT_FALSE(proc.bypass.load());
    button.removeListener(&counter);
}

TEST_F(EditorTest, theSlidersOpenAtTheProcessorsTimesAndAnUntouchedEditorTellsTheHostNothing)
{
    EXPECT_EQ(panel().attackSlider->value, static_cast<double>(proc.getControl(dovrik::attackIndex)));
    EXPECT_EQ(panel().releaseSlider->value, static_cast<double>(proc.getControl(dovrik::releaseIndex)));
    EXPECT_EQ(panel().attackSlider->labelText(), "Attack: 50.1 ms");

    runMessageLoop(200); // four refreshes
    EXPECT_EQ(host.totalAnnouncements(), 0);
    EXPECT_EQ(host.gestures.load(), 0);

    // A later change on the processor's side is still taken up, and written back once.
    proc.setHostValue(dovrik::attackIndex, 0.5f);
    EXPECT_TRUE(eventually([&] { return std::abs(panel().attackSlider->value - 134.47) < 0.01; }));
    runMessageLoop(100);
    EXPECT_EQ(host.announcementsOf(dovrik::attackIndex), 1);
}

TEST_F(EditorTest, closingAndReopeningGivesTheSameLayoutAndPixels)
{
    const auto first = render(*editor);
    const auto firstCurveBounds = panel().curveView->component.getBounds();

    editor.reset();
    editor = std::make_unique<DovrikCompressorAudioProcessorEditor>(proc, proc);
    const auto second = render(*editor);

    EXPECT_EQ(panel().curveView->component.getBounds(), firstCurveBounds);
    ASSERT_EQ(second.getBounds(), first.getBounds());
    int differing = 0;
    for (int y = 0; y < first.getHeight(); ++y)
        for (int x = 0; x < first.getWidth(); ++x)
            differing += first.getPixelAt(x, y) != second.getPixelAt(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
}

// Two instances of the plug-in in one process share the old-school look-and-feel: whichever editor
// closes first, the other's switch and link keep their style, pixel for pixel as a lone editor's.
TEST(SharedLookAndFeel, closingEitherOfTwoEditorsLeavesTheOtherAsALoneEditorLooks)
{
    juce::ScopedJuceInitialiser_GUI gui;
    DovrikCompressorAudioProcessor first{dovrik::stereoIdentity};
    DovrikCompressorAudioProcessor second{dovrik::stereoIdentity};

    juce::Image lone;
    {
        DovrikCompressorAudioProcessorEditor editor(first, first);
        EXPECT_EQ(SharedLookAndFeel::users(), 1);
        lone = render(editor);
    }
    EXPECT_EQ(SharedLookAndFeel::users(), 0);

    for (const bool closeTheFirstOpened : {true, false})
    {
        SCOPED_TRACE(closeTheFirstOpened ? "the first opened closes" : "the last opened closes");
        auto a = std::make_unique<DovrikCompressorAudioProcessorEditor>(first, first);
        auto b = std::make_unique<DovrikCompressorAudioProcessorEditor>(second, second);
        EXPECT_EQ(SharedLookAndFeel::users(), 2);
        EXPECT_EQ(&a->lookAndFeel->get(), &b->lookAndFeel->get());

        auto& closing = closeTheFirstOpened ? a : b;
        auto& staying = closeTheFirstOpened ? b : a;
        closing.reset();
        EXPECT_EQ(SharedLookAndFeel::users(), 1);
        EXPECT_NE(dynamic_cast<juce::LookAndFeel_V1*>(&juce::Desktop::getInstance().getDefaultLookAndFeel()),
                  nullptr);

        const auto image = render(*staying);
        ASSERT_EQ(image.getBounds(), lone.getBounds());
        int differing = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                differing += image.getPixelAt(x, y) != lone.getPixelAt(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0);

        staying.reset();
        EXPECT_EQ(SharedLookAndFeel::users(), 0);
        EXPECT_EQ(dynamic_cast<juce::LookAndFeel_V1*>(&juce::Desktop::getInstance().getDefaultLookAndFeel()),
                  nullptr);
    }
}
