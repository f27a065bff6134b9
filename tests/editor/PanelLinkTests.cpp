// The main panel driven through a fake of EditorLink, the one interface the editor sees of the
// processor: it opens at the link's times and state without writing anything, and a Bypass click is a
// gesture around the flag's change. Linked without the processor library.
#include "MainPanel.h"
#include "Palette.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>

namespace juce
{
// The framework's own Linux message pump (juce_linux_Messaging.cpp).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
struct FakeEditorLink final : dovrik::EditorLink
{
    float getControl(int index) const override { return controls.at(static_cast<std::size_t>(index)); }
    float getMeter(int) const override { return -20.0f; }
    void setNativeValue(int index, float) override { add("set" + std::to_string(index)); }
    void beginGesture(int index) override { add("begin" + std::to_string(index)); }
    void endGesture(int index) override { add("end" + std::to_string(index)); }
    void attachChangeFlag(std::atomic<std::int32_t>*) override {}
    void detachChangeFlag() override {}
    bool isBypassed() const override { return bypass; }
    void setBypassNotifyingHost(bool on) override
    {
        bypass = on;
        add(on ? "bypass1" : "bypass0");
    }

    void add(const std::string& event) { events += (events.empty() ? "" : " ") + event; }

    std::array<float, 5> controls{2.0f, -20.0f, 321.5f, 12.25f, 0.0f};
    bool bypass = false;
    std::string events;
};

void runMessageLoop(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
} // namespace

TEST(PanelThroughItsLink, opensAtTheLinksValuesWritingNothingAndWrapsABypassClickInAGesture)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FakeEditorLink link;
    Dovrik_Compressor panel(&link);
    EXPECT_EQ(panel.attackSlider->labelText(), "Attack: 321.5 ms");
    EXPECT_EQ(panel.releaseSlider->labelText(), "Release: 12.2 ms");
    runMessageLoop(150);
    EXPECT_EQ(link.events, "");

    panel.bypassButton->triggerClick();
    runMessageLoop(20);
    EXPECT_EQ(link.events, "begin5 bypass1 end5");

    // A change on the processor's side moves the switch and tells nobody.
    link.bypass = false;
    panel.refreshControls();
    EXPECT_FALSE(panel.bypassButton->getToggleState());
    EXPECT_EQ(link.events, "begin5 bypass1 end5");
}
