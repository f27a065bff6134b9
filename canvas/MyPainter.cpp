// The painter's operations mapped onto the framework's Graphics, Colour, ColourGradient and Font.
#include "MyPainter.h"

#include "Palette.h"

namespace custom_gui::cvs
{
namespace
{
juce::String frameworkText(const std::string& text)
{
    return juce::String(text.data(), text.size());
}

// The boxed text's colour: 0xff00004b with alpha 210.
const juce::Colour textColour = juce::Colour(0xff00004bu).withAlpha(static_cast<std::uint8_t>(210));
} // namespace

MyPainter::MyPainter(juce::Graphics& graphics) : g(&graphics), colour(palette[paletteBackground]) {}

void MyPainter::setDefaultFont()
{
    auto font = g->getCurrentFont();
    font.setHeight(16.0f);
    g->setFont(font);
}

juce::Colour MyPainter::percentDarker(juce::Colour c, std::int32_t percent)
{
    const auto amount = static_cast<float>((100 - percent) / 100.0);
    return c.darker(amount);
}

void MyPainter::setColour(juce::Colour c)
{
    if (!gradientActive)
        g->setColour(c);
}

void MyPainter::fillBox(int x1, int y1, int x2, int y2, juce::Colour c)
{
    setColour(c);
    g->fillRect(x1, y1, x2 - x1, y2 - y1);
}

void MyPainter::drawBox(int x1, int y1, int x2, int y2, juce::Colour c)
{
    setColour(c);
    g->drawRect(x1, y1, x2 - x1, y2 - y1, lineWidth);
}

void MyPainter::drawLine(int x1, int y1, int x2, int y2, juce::Colour c)
{
    setColour(c.darker(1.0f));
    g->drawLine(juce::Line<float>(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                                  static_cast<float>(y2)),
                static_cast<float>(lineWidth));
}

void MyPainter::setGradient(juce::Colour c1, float x1, float y1, juce::Colour c2, float x2, float y2)
{
    g->setGradientFill(juce::ColourGradient(c1, x1, y1, c2, x2, y2, false));
    gradientActive = true;
}

void MyPainter::clearGradient()
{
    gradientActive = false;
}

void MyPainter::fillGradientColumns(int x1, int top1, int bottom1, int x2, int top2, int bottom2,
                                    juce::Colour cTop, juce::Colour cBottom)
{
    const auto fx1 = static_cast<float>(x1);
    const auto width = static_cast<float>(x2) - fx1;
    // An edge's row at column x: the end rows' difference spread over the width, from the left end.
    const auto edgeRow = [&](int left, int right, float fx)
    {
        const auto fLeft = static_cast<float>(left);
        return static_cast<int>((static_cast<float>(right) - fLeft) * (fx - fx1) / width + fLeft);
    };

    for (int x = x1; x < x2; ++x)
    {
        const auto fx = static_cast<float>(x);
        const int top = edgeRow(top1, top2, fx);
        const int bottom = edgeRow(bottom1, bottom2, fx);
        setGradient(cTop, fx, static_cast<float>(top), cBottom, fx, static_cast<float>(bottom));
        fillBox(x, top, x + 1, bottom, cTop);
    }
    gradientActive = false;
}

void MyPainter::drawImage(const juce::Image& image)
{
    const int w = image.getWidth();
    const int h = image.getHeight();
    g->setOpacity(1.0f);
    g->drawImage(image, 0, 0, w, h, 0, 0, w, h, false);
    g->setOpacity(1.0f);
}

void MyPainter::drawImageAtScale(const juce::Image& image, float scale)
{
    if (scale == 1.0f)
    {
        drawImage(image);
        return;
    }
    g->setOpacity(1.0f);
    g->drawImageTransformed(image, juce::AffineTransform::scale(1.0f / scale));
    g->setOpacity(1.0f);
}

float MyPainter::physicalScale() const
{
    return g->getInternalContext().getPhysicalPixelScaleFactor();
}

int MyPainter::textWidth(std::string text) const
{
    return g->getCurrentFont().getStringWidth(frameworkText(text));
}

void MyPainter::drawTextInBox(int x1, int y1, int x2, int y2, std::string text)
{
    setColour(textColour);
    g->drawText(frameworkText(text), x1 + 2, y1 + 2, x2 - x1 - 4, y2 - y1 - 4, juce::Justification::topLeft,
                false);
}
} // namespace custom_gui::cvs
