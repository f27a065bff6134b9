// The editor's construction and teardown.
#include "PluginEditor.h"

#include "WindowManagerAtoms.h"

namespace
{
// Another open editor has a tooltip window of its own, and every tooltip window looks at whatever lies
// under the mouse: each shows only the tips of its own editor's components, so a tip appears once.
struct EditorTooltipWindow final : juce::TooltipWindow
{
    explicit EditorTooltipWindow(juce::Component& editorToServe) : editor(editorToServe) {}

    juce::String getTipFor(juce::Component& c) override
    {
        return editor.isParentOf(&c) ? juce::TooltipWindow::getTipFor(c) : juce::String();
    }

    juce::Component& editor;
};
} // namespace

DovrikCompressorAudioProcessorEditor::DovrikCompressorAudioProcessorEditor(juce::AudioProcessor& owner,
                                                                           dovrik::EditorLink& link)
    : juce::AudioProcessorEditor(owner)
{
    // Before any window of the editor's: every format's window is made after its editor.
    dovrik::makeWindowManagerAtoms();
    lookAndFeel = std::make_unique<SharedLookAndFeel>();

    mainPanel = std::make_unique<Dovrik_Compressor>(&link);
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

    tooltipWindow = std::make_unique<EditorTooltipWindow>(*this);
}

DovrikCompressorAudioProcessorEditor::~DovrikCompressorAudioProcessorEditor()
{
    tooltipWindow.reset();
    mainPanel.reset();
    lookAndFeel.reset();
}

void DovrikCompressorAudioProcessorEditor::paint(juce::Graphics&) {}
