// What the host shows in the plug-in's window: a fixed 424 x 414 editor that installs the old-school
// look-and-feel for the framework's own widgets and holds the main panel. Message thread only.
#pragma once

#include "MainPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class DovrikCompressorAudioProcessor;

class DovrikCompressorAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit DovrikCompressorAudioProcessorEditor(DovrikCompressorAudioProcessor& processorToEdit);
    // The panel with everything it owns goes first, then the look-and-feel, then the framework base,
    // which tells the processor that its editor is gone.
    ~DovrikCompressorAudioProcessorEditor() override;

    void paint(juce::Graphics&) override;

    // Made here and installed as the desktop's default; the desktop holds it only weakly and falls
    // back to its built-in default once it is deleted.
    std::unique_ptr<juce::LookAndFeel> lookAndFeel;
    std::unique_ptr<Dovrik_Compressor> mainPanel;

private:
    JUCE_DECLARE_NON_COPYABLE(DovrikCompressorAudioProcessorEditor)
};
