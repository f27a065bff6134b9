// The colour arithmetic behind the editor's drawing: the palette, mix_colours, the painter's darkening
// and the curve picture's derived colours, each against the hexadecimal value it must come out as.
#include "CanvasTestSupport.h"

#include "CurveColours.h"
#include "MyPainter.h"

using canvas_test::argb;
using canvas_test::hex;
using custom_gui::cvs::MyPainter;
namespace colours = custom_gui::cvs::curve_colours;

namespace
{
// Taken while the library loads, before any test can fill the table.
const auto paletteAtLoad = palette;
} // namespace

TEST(Palette, holdsTransparentBlackUntilTheFirstPanelFillsIt)
{
    for (const auto& c : paletteAtLoad)
    {
        EXPECT_EQ(hex(c), "0x00000000");
    }
}

TEST(Palette, givesTheBackgroundGreyAndTheSliderGreenAndStaysTheSameWhenFilledAgain)
{
    init_palette();
    EXPECT_EQ(hex(palette[11]), "0xffabada6");
    EXPECT_EQ(hex(palette[13]), "0xff13511f");
    const auto first = palette;
    init_palette();
    EXPECT_EQ(palette, first);
    for (const auto& c : palette)
    {
        EXPECT_TRUE(c.isOpaque()) << hex(c);
    }
}

TEST(ColourArithmetic, comesOutAsTheDocumentedHexValues)
{
    init_palette();
    const auto ground = palette[11];
    struct Case
    {
        const char* what;
        juce::Colour actual;
        const char* expected;
    };
    const Case cases[] = {
        {"slider border: mix of 0xff010101 and the ground at 0.3",
         mix_colours(argb(0xff010101), ground, 0.3f), "0xff787974"},
        {"pure black counts as grey 74", mix_colours(argb(0xff000000), ground, 0.5f), "0xff7a7b78"},
        {"transparent black counts as grey 74 too", mix_colours(argb(0x00000000), ground, 0.5f),
         "0xff7a7b78"},
        {"a mix is always opaque", mix_colours(argb(0x10102030), argb(0x20405060), 0.5f), "0xff283848"},
        {"percentDarker 60", MyPainter::percentDarker(argb(0xff005ab4), 60), "0xff004080"},
        {"percentDarker 80", MyPainter::percentDarker(argb(0xff285a8c), 80), "0xff214b74"},
        {"percentDarker 100 leaves the colour", MyPainter::percentDarker(argb(0x7f123456), 100),
         "0x7f123456"},
        {"drawLine darkening of the frame colour", argb(0x8c010101).darker(1.0f), "0x8c000000"},
        {"drawLine darkening of the ground", ground.darker(1.0f), "0xff555653"},
        {"drawLine darkening of the faint colour", colours::faint().darker(1.0f), "0x50000000"},
        {"ground", colours::ground(), "0xffabada6"},
        {"frame", colours::frame(), "0x8c010101"},
        {"faint", colours::faint(), "0x50010101"},
        {"tint", colours::tint(), "0x0a96be0a"},
        {"green before mixing", MyPainter::percentDarker(argb(0xff1eaa21), 80), "0xff198d1b"},
        {"brown before mixing", MyPainter::percentDarker(MyPainter::percentDarker(argb(0xff9f3a21), 80), 60),
         "0xff5e2213"},
        {"cTop enabled", colours::top(true), "0xff369336"},
        {"cTop disabled", colours::top(false), "0xff70a06e"},
        {"cBottom enabled", colours::bottom(true), "0xff6d3d30"},
        {"cBottom disabled", colours::bottom(false), "0xff8c756b"},
        {"cMid at threshold 0 dB and ratio 1",
         colours::middle(colours::top(true), colours::bottom(true), 0.5f), "0xff516833"},
        {"cDeep with column 1's bottom at the top row is black", colours::deep(colours::bottom(true), 0.0f),
         "0xff010101"},
        {"cDeep with no make-up lift is cBottom", colours::deep(colours::bottom(true), 1.0f), "0xff6d3d30"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(hex(c.actual), c.expected) << c.what;
    }
}
