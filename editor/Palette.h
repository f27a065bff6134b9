// The editor's process-wide colour table and the one rule by which its drawing mixes two colours.
// Both live at global scope, as the editor, the canvas layer and the curve view name them directly.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

inline constexpr int paletteSize = 16;
inline constexpr int paletteBackground = 11; // the editor's background grey
inline constexpr int paletteSliderFill = 13; // the dark green of the time sliders' fill

// Transparent black until init_palette runs; filled and read on the message thread only.
extern std::array<juce::Colour, paletteSize> palette;

// Writes all sixteen entries; entry 11 is derived with Colour::brighter each time. Idempotent.
void init_palette();

// An opaque colour weighted w towards a and 1 - w towards b, per channel in 32-bit float, truncated.
// An a whose red, green and blue are all 0 counts as the grey 74, 74, 74 whatever its alpha.
juce::Colour mix_colours(juce::Colour a, juce::Colour b, float w);
