// Renders the editor into a PNG, as it looks after a few seconds of a loud signal at the default
// settings, for the README. Usage: editor_screenshot <output.png>
#include "EditorTestSupport.h"

#include <cmath>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    DovrikCompressorAudioProcessor proc{dovrik::stereoIdentity};
    proc.prepareToPlay(48000.0, 480);
    auto editor = std::make_unique<DovrikCompressorAudioProcessorEditor>(proc, proc);

    // A 220 Hz tone whose level swells, fed in 10 ms blocks between the editor's own ticks, so that
    // the meters show a bar and the sliders have taken the processor's times.
    juce::AudioBuffer<float> buffer(2, 480);
    juce::MidiBuffer midi;
    double phase = 0.0;
    for (int block = 0; block < 150; ++block)
    {
        const float amplitude = 0.1f + 0.6f * static_cast<float>(block % 50) / 50.0f;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float s = amplitude * static_cast<float>(std::sin(phase));
            phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / 48000.0;
            buffer.setSample(0, i, s);
            buffer.setSample(1, i, s);
        }
        proc.processBlock(buffer, midi);
        editor_test::runMessageLoop(10);
    }

    const auto image = editor_test::render(*editor);
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream(image, out))
    {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
