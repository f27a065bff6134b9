/*
 * Wraps the plug-in editor in a desktop window and draws its icon. What closing means is left to
 * the callback, which quits or hides.
 */
#include "Window.h"

#include "PluginProcessor.h"

namespace dovrik::jack
{
EditorWindow::EditorWindow(DovrikCompressorAudioProcessor& processor, const std::string& title,
                           std::function<void()> onCloseToUse)
    : juce::DocumentWindow(juce::String(title), juce::Colours::black,
                           juce::DocumentWindow::closeButton | juce::DocumentWindow::minimiseButton),
      onClose(std::move(onCloseToUse))
{
    setUsingNativeTitleBar(true);
    // The window takes ownership of the editor and sizes itself to it, so it must be destroyed
    // before the processor. The size set here is what centreWithSize uses below.
    setContentOwned(processor.createEditor(), true);
    setResizable(false, false);
    centreWithSize(getWidth(), getHeight());
    // DocumentWindow::setIcon only draws our own title bar's; the native one takes the peer's.
    if (auto* peer = getPeer())
        peer->setIcon(icon(64));
}

void EditorWindow::closeButtonPressed()
{
    // The window does not hide or delete itself; the callback must be set, as calling an empty
    // std::function throws.
    onClose();
}

juce::Image EditorWindow::icon(int size)
{
    // The shapes of data/dovrik-compressor.svg on its 64-unit grid: a dark disc, a knee curve.
    juce::Image image(juce::Image::ARGB, size, size, true);
    juce::Graphics g(image);
    // Size 64 gives a factor of 1; at 32 it is 0.5, and the 60-unit rounded square becomes 30
    // pixels wide.
    g.addTransform(juce::AffineTransform::scale(static_cast<float>(size) / 64.0f));
    g.setColour(juce::Colour(0xff1d2430));
    g.fillRoundedRectangle(2.0f, 2.0f, 60.0f, 60.0f, 12.0f);
    juce::Path curve;
    curve.startNewSubPath(12.0f, 52.0f);
    curve.lineTo(34.0f, 30.0f);
    curve.quadraticTo(38.0f, 26.0f, 52.0f, 22.0f);
    g.setColour(juce::Colour(0xfff0a030));
    g.strokePath(curve,
                 juce::PathStrokeType(5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour(juce::Colour(0xff8090a0));
    g.drawLine(12.0f, 12.0f, 12.0f, 52.0f, 2.0f);
    g.drawLine(12.0f, 52.0f, 52.0f, 52.0f, 2.0f);
    return image;
}
} // namespace dovrik::jack
