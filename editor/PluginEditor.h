// What the host shows in the plug-in's window: a fixed 424 x 414 editor that shares the old-school
// look-and-feel for the framework's own widgets with every other open editor, holds the main panel and
// shows the link's tooltip. Message thread only.
#pragma once

#include "EditorLink.h"
#include "MainPanel.h"
#include "SharedLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class DovrikCompressorAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    // owner is the framework's side of the processor, link what the editor drives it through; both
    // are the same object.
    DovrikCompressorAudioProcessorEditor(juce::AudioProcessor& owner, dovrik::EditorLink& link);
    // The tooltip window goes first, then the panel with everything it owns, then this editor's hold on
    // the look-and-feel, then the framework base, which tells the processor that its editor is gone.
    ~DovrikCompressorAudioProcessorEditor() override;

    void paint(juce::Graphics&) override;

    std::unique_ptr<SharedLookAndFeel> lookAndFeel;
    std::unique_ptr<Dovrik_Compressor> mainPanel;
    // A window of its own on the desktop, showing the tips of this editor's components only.
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

private:
    JUCE_DECLARE_NON_COPYABLE(DovrikCompressorAudioProcessorEditor)
};
