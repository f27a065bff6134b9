// The main panel's construction, layout, background, bypass switch and control refresh.
#include "MainPanel.h"

#include "HomePage.h"
#include "Palette.h"
#include "ParameterTable.h"

#include <cmath>

namespace
{
constexpr int refreshMilliseconds = 50;
// Differences of this much or less between processor and slider are left alone, which ends the
// write-back exchange with the processor after one pass.
constexpr double deadBandMilliseconds = 0.1;

const juce::Rectangle<int> bypassBounds{8, 8, 72, 24};
const juce::Rectangle<int> linkBounds{352, 8, 72, 24};
// In the free space of the top row, between Bypass and the link.
const juce::Rectangle<int> sidechainBounds{88, 8, 96, 24};
const juce::Rectangle<int> noKeyBounds{184, 8, 160, 24};
const juce::Rectangle<int> attackBounds{8, 350, 408, 24};
const juce::Rectangle<int> releaseBounds{8, 382, 408, 24};

void refreshTime(MySlider& slider, float processorValue)
{
    const float shown = static_cast<float>(slider.value);
    if (std::fabs(static_cast<double>(processorValue - shown)) > deadBandMilliseconds)
        slider.setValue(processorValue);
}
} // namespace

Dovrik_Compressor::Dovrik_Compressor(dovrik::EditorLink* processorToControl) : processor(processorToControl)
{
    attackSlider = std::make_unique<MySlider>("new slider");
    addAndMakeVisible(*attackSlider);
    releaseSlider = std::make_unique<MySlider>("new slider");
    addAndMakeVisible(*releaseSlider);

    bypassButton = std::make_unique<juce::ToggleButton>("new toggle button");
    addAndMakeVisible(*bypassButton);
    bypassButton->setButtonText("Bypass");
    bypassButton->addListener(this);
    bypassButton->setColour(juce::ToggleButton::textColourId, juce::Colour(0xff042961));

    if (processor->hasSidechain())
    {
        sidechainButton = std::make_unique<juce::ToggleButton>("sidechain");
        addAndMakeVisible(*sidechainButton);
        sidechainButton->setButtonText(dovrik::sidechainSwitch.name);
        sidechainButton->addListener(this);
        sidechainButton->setColour(juce::ToggleButton::textColourId, juce::Colour(0xff042961));
        sidechainButton->setToggleState(processor->isSidechainOn(), juce::dontSendNotification);
        noKeyNote = std::make_unique<juce::Label>("no key", "No key arrives");
        noKeyNote->setColour(juce::Label::textColourId, juce::Colour(0xff8a1c1c));
        addChildComponent(*noKeyNote);
    }

    homePageLink = std::make_unique<juce::HyperlinkButton>("Dovrik", juce::URL(dovrik::homePageUrl));
    homePageLink->setTooltip(dovrik::homePageUrl);
    addAndMakeVisible(*homePageLink);

    attackSlider->processor = processor;
    attackSlider->parameterIndex = dovrik::attackIndex;
    attackSlider->name = "Attack";
    releaseSlider->processor = processor;
    releaseSlider->parameterIndex = dovrik::releaseIndex;
    releaseSlider->name = "Release";
    // The sliders open at the processor's times, so the first refresh finds nothing to write back
    // and the host hears nothing from an editor that nobody touched.
    attackSlider->showValue(processor->getControl(dovrik::attackIndex));
    releaseSlider->showValue(processor->getControl(dovrik::releaseIndex));

    init_palette();

    curveView = std::make_unique<custom_gui::cvs::Comp>(processor);
    addAndMakeVisible(curveView->component);

    // Any size makes the framework call resized, which places the children at their fixed bounds.
    setSize(500, 500);

    sliderUpdater = std::make_unique<su::SliderUpdater>(this);
    sliderUpdater->startTimer(refreshMilliseconds);
}

Dovrik_Compressor::~Dovrik_Compressor()
{
    sliderUpdater.reset();
    attackSlider.reset();
    releaseSlider.reset();
    bypassButton.reset();
    sidechainButton.reset();
    noKeyNote.reset();
    homePageLink.reset();
    curveView.reset();
}

void Dovrik_Compressor::paint(juce::Graphics& g)
{
    g.fillAll(palette[paletteBackground]);
}

void Dovrik_Compressor::resized()
{
    bypassButton->setBounds(bypassBounds);
    homePageLink->setBounds(linkBounds);
    if (sidechainButton != nullptr)
    {
        sidechainButton->setBounds(sidechainBounds);
        noKeyNote->setBounds(noKeyBounds);
    }
    attackSlider->setBounds(attackBounds);
    releaseSlider->setBounds(releaseBounds);

    const int x = attackSlider->getX();
    const int y = bypassButton->getY() + bypassButton->getHeight() + 4;
    const int width = attackSlider->getWidth() + 4;
    const int height = attackSlider->getY() - y - 6;
    curveView->component.setBounds(x, y, width, height);
}

void Dovrik_Compressor::sliderValueChanged(juce::Slider*) {}

void Dovrik_Compressor::buttonClicked(juce::Button* button)
{
    // The flag flips at once (the audio path reads it at its next sub-block) and the host hears the
    // new value inside a gesture, as it hears the curve view's drags.
    if (button == bypassButton.get())
    {
        processor->beginGesture(dovrik::bypassIndex);
        processor->setBypassNotifyingHost(bypassButton->getToggleState());
        processor->endGesture(dovrik::bypassIndex);
    }
    else if (sidechainButton != nullptr && button == sidechainButton.get())
    {
        processor->beginGesture(dovrik::sidechainIndex);
        processor->setSidechainNotifyingHost(sidechainButton->getToggleState());
        processor->endGesture(dovrik::sidechainIndex);
    }
}

void Dovrik_Compressor::refreshControls()
{
    refreshTime(*attackSlider, processor->getControl(dovrik::attackIndex));
    refreshTime(*releaseSlider, processor->getControl(dovrik::releaseIndex));

    const bool on = processor->isBypassed();
    if (bypassButton->getToggleState() != on)
        bypassButton->setToggleState(on, juce::dontSendNotification);

    if (sidechainButton != nullptr)
    {
        const bool keyed = processor->isSidechainOn();
        if (sidechainButton->getToggleState() != keyed)
            sidechainButton->setToggleState(keyed, juce::dontSendNotification);
        const bool noKey = keyed && !processor->keyArriving();
        if (noKeyNote->isVisible() != noKey)
            noKeyNote->setVisible(noKey);
    }
}
