// The curve view picture's colours: the fixed ones, and the gradient colours derived from the editor's
// background grey with the framework's darker, withAlpha and the palette's mix_colours.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace custom_gui::cvs::curve_colours
{
juce::Colour ground();             // palette entry 11, 0xffabada6 once the palette is filled
juce::Colour frame();              // 0x8c010101: column frames, handle lines, threshold connectors
juce::Colour faint();              // 0x50010101: top connectors
juce::Colour tint();               // 0x0a96be0a: over the columns above their tops and below their thresholds
juce::Colour black();              // 0xff010101: the base line, and where cDeep darkens towards
juce::Colour top(bool enabled);    // cTop: 0xff369336, 0xff70a06e when disabled
juce::Colour bottom(bool enabled); // cBottom: 0xff6d3d30, 0xff8c756b when disabled
// cMid: the colour that column 0's gradient has at relative position t of its input range.
juce::Colour middle(juce::Colour cTop, juce::Colour cBottom, float t);
// cDeep: cBottom darkened towards black by v, how far the make-up gain lifted column 1's bottom.
juce::Colour deep(juce::Colour cBottom, float v);
} // namespace custom_gui::cvs::curve_colours
