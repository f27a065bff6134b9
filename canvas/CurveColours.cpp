// How the curve view picture's colours are derived.
#include "CurveColours.h"

#include "MyPainter.h"
#include "Palette.h"

#include <cstdint>

namespace custom_gui::cvs::curve_colours
{
namespace
{
juce::Colour withAlpha(std::uint32_t argb, int alpha)
{
    return juce::Colour(argb).withAlpha(static_cast<std::uint8_t>(alpha));
}

// How much of the gradient colours against the ground: less when the view is disabled.
float weight(bool enabled)
{
    return enabled ? 0.8f : 0.4f;
}
} // namespace

juce::Colour ground()
{
    return palette[paletteBackground];
}
juce::Colour frame()
{
    return withAlpha(0xff010101u, 140);
}
juce::Colour faint()
{
    return frame().withAlpha(static_cast<std::uint8_t>(80));
}
juce::Colour tint()
{
    return withAlpha(0xff96be0au, 10);
}
juce::Colour black()
{
    return juce::Colour(0xff010101u);
}

juce::Colour top(bool enabled)
{
    return mix_colours(MyPainter::percentDarker(juce::Colour(0xff1eaa21u), 80), ground(), weight(enabled));
}

juce::Colour bottom(bool enabled)
{
    const auto brown = MyPainter::percentDarker(MyPainter::percentDarker(juce::Colour(0xff9f3a21u), 80), 60);
    return mix_colours(brown, ground(), weight(enabled));
}

juce::Colour middle(juce::Colour cTop, juce::Colour cBottom, float t)
{
    return mix_colours(cTop, cBottom, 1.0f - t);
}

juce::Colour deep(juce::Colour cBottom, float v)
{
    return mix_colours(cBottom, black(), v);
}
} // namespace custom_gui::cvs::curve_colours
