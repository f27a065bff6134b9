// The editor's main panel: the bypass switch (and, in the builds with a key input, the Sidechain
// switch) and the home-page link at the top, the compressor curve view in the middle and the attack
// and release sliders at the bottom, kept in step with the processor by a 50 ms refresh. Message
// thread only.
#pragma once

#include "Comp.h"
#include "EditorLink.h"
#include "MySlider.h"
#include "SliderUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class Dovrik_Compressor : public juce::Component, public juce::Slider::Listener, public juce::Button::Listener
{
public:
    explicit Dovrik_Compressor(dovrik::EditorLink* processorToControl);
    // The refresh timer goes first, then the widgets, then the curve view, which detaches its change
    // flag from the processor before anything of it is freed.
    ~Dovrik_Compressor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged(juce::Slider*) override;
    void buttonClicked(juce::Button* button) override;

    // Pulls attack, release and bypass from the processor; writes only what differs. Called by the
    // 50 ms timer.
    void refreshControls();

    // Read by the editor; the processor only ever reaches the view's change flag, which the view
    // attaches and detaches itself.
    std::unique_ptr<custom_gui::cvs::Comp> curveView;

    dovrik::EditorLink* const processor; // not owned

    std::unique_ptr<su::SliderUpdater> sliderUpdater;
    std::unique_ptr<MySlider> attackSlider;
    std::unique_ptr<MySlider> releaseSlider;
    std::unique_ptr<juce::ToggleButton> bypassButton;
    std::unique_ptr<juce::HyperlinkButton> homePageLink;
    // Only in the builds with a key input (EditorLink::hasSidechain): the Sidechain switch beside
    // Bypass, and a note shown while it is on and no key arrives. Null elsewhere.
    std::unique_ptr<juce::ToggleButton> sidechainButton;
    std::unique_ptr<juce::Label> noKeyNote;

private:
    JUCE_DECLARE_NON_COPYABLE(Dovrik_Compressor)
};
