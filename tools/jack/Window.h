// The editor in a window of its own: the processor's editor as the window's content, the program's
// title and icon, and the close button reported to the program.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

class DovrikCompressorAudioProcessor;

namespace dovrik::jack
{
class EditorWindow : public juce::DocumentWindow
{
public:
    EditorWindow(DovrikCompressorAudioProcessor& processor, const std::string& title,
                 std::function<void()> onClose);
    void closeButtonPressed() override;

    // The icon the desktop entry's SVG shows, drawn at the size asked.
    static juce::Image icon(int size);

private:
    std::function<void()> onClose;
};
} // namespace dovrik::jack
