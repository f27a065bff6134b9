// The editor's construction and teardown.
#include "PluginEditor.h"

#include "PluginProcessor.h"

DovrikCompressorAudioProcessorEditor::DovrikCompressorAudioProcessorEditor(
    DovrikCompressorAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor(processorToEdit)
{
    lookAndFeel = std::make_unique<juce::LookAndFeel_V1>();
    juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel.get());

    mainPanel = std::make_unique<Dovrik_Compressor>(&processorToEdit);
    addAndMakeVisible(*mainPanel);

    auto& curve = *mainPanel->curveView;
    curve.loadThreshold();
    curve.loadRatio();
    curve.loadMakeupGain();
    curve.component.repaint();

    const auto& attack = *mainPanel->attackSlider;
    const auto& release = *mainPanel->releaseSlider;
    const auto& bypass = *mainPanel->bypassButton;
    const int width = attack.getWidth() + 2 * attack.getX();
    const int height = release.getY() + release.getHeight() + bypass.getY();
    setSize(width, height);
    mainPanel->setBounds(0, 0, width, height);
}

DovrikCompressorAudioProcessorEditor::~DovrikCompressorAudioProcessorEditor()
{
    mainPanel.reset();
    lookAndFeel.reset();
}

void DovrikCompressorAudioProcessorEditor::paint(juce::Graphics&) {}
