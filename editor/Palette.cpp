// The colour table's contents and the colour-mixing arithmetic.
#include "Palette.h"

#include <cstdint>

std::array<juce::Colour, paletteSize> palette{};

void init_palette()
{
    // Only entries 11 and 13 are read; the others are fixed opaque colours kept for completeness.
    // Entry 11 is a placeholder here and derived below.
    static constexpr std::array<std::uint32_t, paletteSize> fixedColours{
        0xff000000, 0xffffffff, 0xff3c3d38, 0xff5a5c54, 0xff7d8076, 0xffc8cac3, 0xff1b3f6b, 0xff2f6fae,
        0xff7a1f14, 0xffb8462f, 0xffd9a441, 0xff000000, 0xff2a6b39, 0xff13511f, 0xff8fb85a, 0xffe4e6df};
    for (int i = 0; i < paletteSize; ++i)
        palette[static_cast<std::size_t>(i)] = juce::Colour(fixedColours[static_cast<std::size_t>(i)]);
    palette[paletteBackground] = juce::Colour(0xff696c5fu).brighter(0.8f);
}

juce::Colour mix_colours(juce::Colour a, juce::Colour b, float w)
{
    constexpr float blackAsGrey = 74.0f;
    const bool aIsBlack = a.getRed() == 0 && a.getGreen() == 0 && a.getBlue() == 0;
    const float rest = 1.0f - w;

    const auto channel = [&](std::uint8_t ac, std::uint8_t bc)
    {
        const float mixed = aIsBlack ? static_cast<float>(bc) * rest + w * blackAsGrey
                                     : static_cast<float>(ac) * w + static_cast<float>(bc) * rest;
        // The limit only keeps weights outside 0..1 defined; inside it changes nothing.
        return static_cast<std::uint8_t>(juce::jlimit(0.0f, 255.0f, mixed));
    };
    return juce::Colour(channel(a.getRed(), b.getRed()), channel(a.getGreen(), b.getGreen()),
                        channel(a.getBlue(), b.getBlue()), static_cast<std::uint8_t>(255));
}
