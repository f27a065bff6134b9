// The time slider's pointer handling, its write path to the processor and its drawing.
#include "MySlider.h"

#include "CurveLabel.h"
#include "Mappings.h"
#include "MyPainter.h"
#include "Palette.h"

using custom_gui::cvs::MyPainter;

// The argument becomes the JUCE component name; the label drawn in front of the time is the
// separate name field.
MySlider::MySlider(const juce::String& nameOfComponent) : juce::Component(nameOfComponent) {}

MySlider::~MySlider() = default;

void MySlider::mouseDown(const juce::MouseEvent& e)
{
    followPointer(e);
}

void MySlider::mouseDrag(const juce::MouseEvent& e)
{
    followPointer(e);
}

void MySlider::mouseUp(const juce::MouseEvent& e)
{
    followPointer(e);
}

// All three mouse handlers end here, so even a click without movement sets the value twice, on
// press and on release.
void MySlider::followPointer(const juce::MouseEvent& e)
{
    setValue(timeAt(e.x));
}

float MySlider::timeAt(int x) const
{
    float p = dovrik::scale(static_cast<float>(x), 0.0f, static_cast<float>(getWidth()), 0.0f, 1.0f);
    // A drag goes on outside the slider, so x can be negative or exceed the width; both ends are
    // pinned, and x = -10 selects the same time as x = 0.
    if (p < 0.0f)
        p = 0.0f;
    if (p > 1.0f)
        p = 1.0f;
    return dovrik::timeFromNormalised(p);
}

void MySlider::setValue(float ms)
{
    value = ms;
    // A new slider has neither a processor nor an index, and until both are set it only stores and
    // draws. Narrowing value loses nothing, as it was just widened from a float.
    if (processor != nullptr && parameterIndex != -1)
        processor->setNativeValue(parameterIndex, static_cast<float>(value));
    repaint();
}

void MySlider::showValue(float ms)
{
    value = ms;
    repaint();
}

std::string MySlider::labelText() const
{
    // Every time fits whole: the longest fixed-notation double has about 310 characters.
    return name + ": " + custom_gui::cvs::oneDecimal(value, std::string::npos) + " ms";
}

int MySlider::filledWidth() const
{
    // Not clamped: a time beyond 500 ms would fill past the border.
    const float p = dovrik::normalisedFromTime(static_cast<float>(value));
    // The cast drops the fraction, so a bar of 203.9 pixels fills 203.
    return static_cast<int>(dovrik::scale(p, 0.0f, 1.0f, 0.0f, static_cast<float>(getWidth())));
}

void MySlider::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    MyPainter p(g);
    p.setDefaultFont();

    const auto text = labelText();
    const int fw = filledWidth();

    const auto fillStart =
        MyPainter::percentDarker(juce::Colour(0xff623b21), 90).withAlpha(static_cast<juce::uint8>(80));
    const auto fillEnd = palette[paletteSliderFill].withAlpha(static_cast<juce::uint8>(100));
    // The gradient spans the full width w, not fw, so the colour at a given x stays put while the
    // bar grows or shrinks over it.
    p.setGradient(fillStart, 0.0f, 0.0f, fillEnd, static_cast<float>(w), static_cast<float>((3 * h) / 4));
    p.fillBox(0, 0, fw, h, fillStart);
    p.clearGradient();

    p.drawBox(0, 0, fw, h, MyPainter::percentDarker(juce::Colour(0xffc8c8c8), 50));
    p.drawBox(0, 0, w, h, mix_colours(juce::Colour(0xff010101), palette[paletteBackground], 0.3f));

    if (!text.empty())
        p.drawTextInBox(5, 2, w, h, text);
}
