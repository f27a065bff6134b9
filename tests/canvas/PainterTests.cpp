// The painter's operations on a small image: boxes by their corners, darkened lines, the gradient that
// wins over colours while installed, column-wise gradient fills, image copies and boxed text.
#include "CanvasTestSupport.h"

#include "MyPainter.h"

using canvas_test::argb;
using canvas_test::gradientPixel;
using canvas_test::hasInk;
using canvas_test::hex;
using canvas_test::over;
using canvas_test::sameImage;
using custom_gui::cvs::MyPainter;

namespace
{
// Opaque colours, so a pixel they fill reads back from an RGB image as exactly the same value.
const juce::Colour white = argb(0xffffffff);
const juce::Colour red = argb(0xffff0000);
const juce::Colour green = argb(0xff00ff00);
const juce::Colour blue = argb(0xff0000ff);

// Every test gets a new instance, so no colour, font or gradient carries over. Members are built
// in declaration order and destroyed in reverse, so the painter goes before the graphics context
// it points to.
class PainterTest : public ::testing::Test
{
protected:
    // The image starts out cleared to black. The white ground is laid through g, which leaves the
    // painter's own state as its constructor set it.
    void SetUp() override { g.fillAll(white); }
    // Returns a value so that it can initialise a member: SetUp would run too late, after p has
    // been constructed.
    static bool fillPalette()
    {
        init_palette();
        return true;
    }

    std::string at(int x, int y) const { return hex(image.getPixelAt(x, y)); }
    // Scans the whole image, so it also catches stray drawing away from the points a test samples.
    // White drawn on white would go unnoticed.
    bool untouched() const
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y) != white)
                    return false;
        return true;
    }

    // Before the painter, which takes its colour from the palette when it is made.
    bool paletteFilled = fillPalette();
    juce::ScopedJuceInitialiser_GUI gui;
    // RGB has no alpha channel, so translucent drawing is blended into the white and reads back
    // opaque.
    juce::Image image{juce::Image::RGB, 40, 40, true};
    juce::Graphics g{image};
    MyPainter p{g};
};
} // namespace

TEST_F(PainterTest, startsWithTheBackgroundGreyNoGradientAndLineWidthOne)
{
    EXPECT_EQ(hex(p.colour), "0xffabada6");
    EXPECT_FALSE(p.gradientActive);
    EXPECT_EQ(p.lineWidth, 1);
    EXPECT_EQ(p.g, &g);
}

TEST_F(PainterTest, setsTheFontHeightTo16AndKeepsTheTypeface)
{
    // Read before the call and compared afterwards, because the default typeface name depends on
    // the platform.
    const auto face = g.getCurrentFont().getTypefaceName();
    p.setDefaultFont();
    EXPECT_EQ(g.getCurrentFont().getHeight(), 16.0f);
    EXPECT_EQ(g.getCurrentFont().getTypefaceName(), face);
}

TEST_F(PainterTest, fillsNothingForAnUpsideDownBoxButLeavesItsColourAsTheFill)
{
    // The bottom, 5, lies above the top, 10, so the height would be -5.
    p.fillBox(0, 10, 20, 5, red);
    EXPECT_TRUE(untouched());
    // Sets no colour of its own: red here shows that fillBox passed its colour to g even though it
    // drew nothing. It has to follow the untouched() check, since it paints.
    g.fillRect(0, 0, 5, 5);
    EXPECT_EQ(at(2, 2), "0xffff0000");
}

TEST_F(PainterTest, fillsAndOutlinesBoxesGivenByTheirCorners)
{
    // Right and bottom are exclusive: the box from (2, 3) to (6, 8) is 4 by 5 pixels, and its last
    // one is (5, 7).
    p.fillBox(2, 3, 6, 8, red);
    EXPECT_EQ(at(2, 3), "0xffff0000");
    EXPECT_EQ(at(5, 7), "0xffff0000");
    EXPECT_EQ(at(6, 5), "0xffffffff");
    EXPECT_EQ(at(4, 8), "0xffffffff");

    p.lineWidth = 2;
    // The outline grows inwards: with width 2 it takes columns and rows 10, 11, 18 and 19, leaving
    // 12 to 17 and everything from 20 on white.
    p.drawBox(10, 10, 20, 20, blue);
    for (const auto& [x, y] : {std::pair{10, 10}, {11, 15}, {18, 15}, {19, 19}, {15, 18}})
    {
        EXPECT_EQ(at(x, y), "0xff0000ff") << x << "," << y;
    }
    for (const auto& [x, y] : {std::pair{12, 12}, {17, 17}, {20, 15}, {15, 20}, {9, 15}})
    {
        EXPECT_EQ(at(x, y), "0xffffffff") << x << "," << y;
    }
}

TEST_F(PainterTest, drawsLinesInTheColourDarkenedByHalf)
{
    // Two pixels thick at an integer row, the line covers rows 4 and 5 fully, so they show its colour.
    p.lineWidth = 2;
    // Each channel is halved and its fraction dropped: 0xab is 171 and gives 85, which is 0x55.
    p.drawLine(0, 5, 40, 5, argb(0xffabada6));
    EXPECT_EQ(at(20, 4), "0xff555653");
    EXPECT_EQ(at(20, 5), "0xff555653");
    EXPECT_EQ(at(20, 3), "0xffffffff");
    EXPECT_EQ(at(20, 6), "0xffffffff");

    // The colour channels go from 1 to 0 while the alpha stays 0x8c. The width is still 2, so row
    // 20 is fully covered and the blend is exact.
    p.drawLine(0, 20, 40, 20, argb(0x8c010101));
    EXPECT_EQ(at(20, 20), hex(over(white, argb(0x8c000000))));
}

TEST_F(PainterTest, letsAnInstalledGradientWinOverTheColoursOfBoxesUntilItIsCleared)
{
    // The gradient runs straight down from row 0 to row 40, so the expected colour depends on the
    // row alone.
    p.setGradient(red, 0.0f, 0.0f, blue, 0.0f, 40.0f);
    EXPECT_TRUE(p.gradientActive);
    p.fillBox(0, 0, 10, 40, green);
    p.drawBox(20, 0, 30, 40, green);
    p.setColour(green);
    g.fillRect(35, 0, 5, 40);
    // One column for each way of drawing: the filled box, the outline's left edge, and a plain
    // g.fillRect after setColour. Green in any of them would mean that the gradient was bypassed.
    for (int x : {5, 20, 37})
    {
        EXPECT_EQ(at(x, 0), hex(gradientPixel(red, 0, blue, 40, 0))) << x;
        EXPECT_EQ(at(x, 20), hex(gradientPixel(red, 0, blue, 40, 20))) << x;
    }

    p.clearGradient();
    EXPECT_FALSE(p.gradientActive);
    // Columns 12 to 17 are still white here, so the green can come from this call alone.
    p.fillBox(12, 0, 18, 10, green);
    EXPECT_EQ(at(15, 5), "0xff00ff00");
}

TEST_F(PainterTest, fillsGradientColumnsBetweenTwoSlopingEdgesEachFromItsOwnTopToItsOwnBottom)
{
    // Column 9: top (5 - 0) * 9 / 10 + 0 = 4.5 and bottom (15 - 10) * 9 / 10 + 10 = 14.5, truncated.
    p.fillGradientColumns(0, 0, 10, 10, 5, 15, red, blue);
    // The gradient is installed for the fill and removed again; left in place, it would override
    // the colours of later boxes.
    EXPECT_FALSE(p.gradientActive);

    EXPECT_EQ(at(0, 0), hex(gradientPixel(red, 0, blue, 10, 0)));
    EXPECT_EQ(at(0, 9), hex(gradientPixel(red, 0, blue, 10, 9)));
    EXPECT_EQ(at(0, 10), "0xffffffff");
    EXPECT_EQ(at(9, 3), "0xffffffff");
    // Column 9 starts its own gradient at row 4 and ends it at 14, exclusive. Reusing column 0's
    // range of 0 to 10 would give other colours.
    EXPECT_EQ(at(9, 4), hex(gradientPixel(red, 4, blue, 14, 4)));
    EXPECT_EQ(at(9, 13), hex(gradientPixel(red, 4, blue, 14, 13)));
    EXPECT_EQ(at(9, 14), "0xffffffff");
    EXPECT_EQ(at(10, 7), "0xffffffff"); // column x2 itself is not filled
}

TEST_F(PainterTest, fillsNoGradientColumnsWithoutWidthOrHeight)
{
    // Both edges are at x 5, so there is no column to fill although the height is 30.
    p.fillGradientColumns(5, 0, 30, 5, 0, 30, red, blue);
    EXPECT_FALSE(p.gradientActive);
    // Top and bottom coincide all along the slope: at column 15 both are (20 - 12) * 15 / 30 + 12
    // = 16.
    p.fillGradientColumns(0, 12, 12, 30, 20, 20, red, blue);
    EXPECT_FALSE(p.gradientActive);
    EXPECT_TRUE(untouched());
}

TEST_F(PainterTest, drawsAnImageUnscaledAtTheOriginAtFullOpacity)
{
    juce::Image source(juce::Image::RGB, 10, 10, false);
    // The source was created uncleared, so it is filled completely before use. The temporary
    // context ends with this statement, before the image is read.
    juce::Graphics(source).fillAll(red);

    // JUCE draws images at the context's current opacity, so without a reset in drawImage the red
    // would come out as a pale mix with the white.
    g.setOpacity(0.3f);
    p.drawImage(juce::Image());
    EXPECT_TRUE(untouched());
    p.drawImage(source);
    EXPECT_EQ(at(0, 0), "0xffff0000");
    EXPECT_EQ(at(9, 9), "0xffff0000");
    EXPECT_EQ(at(10, 9), "0xffffffff");
    EXPECT_EQ(at(9, 10), "0xffffffff");
}

TEST_F(PainterTest, measuresTextInTheCurrentFontAndAnEmptyTextAsZero)
{
    p.setDefaultFont();
    EXPECT_EQ(p.textWidth(""), 0);
    // Compared with the framework's own measure in the same font, as a fixed number would hold for
    // one platform's typeface only.
    EXPECT_EQ(p.textWidth("Ratio: 4.0:1"), g.getCurrentFont().getStringWidth("Ratio: 4.0:1"));
    EXPECT_GT(p.textWidth("WW"), p.textWidth("W"));
}

TEST(BoxedText, isDrawnInsetBy2InTheFixedColourAsTheFrameworkDrawsItsOneLineText)
{
    juce::ScopedJuceInitialiser_GUI gui;
    init_palette();
    const std::string text = "Threshold: -20.0dB";

    juce::Image drawn(juce::Image::RGB, 412, 40, true);
    juce::Graphics g(drawn);
    g.fillAll(white);
    MyPainter p(g);
    p.setDefaultFont();
    p.drawTextInBox(5, 2, 408, 24, text);

    juce::Image expected(juce::Image::RGB, 412, 40, true);
    juce::Graphics reference(expected);
    reference.fillAll(white);
    // Borrowing the font from g leaves the position, clipping and colour as what the comparison
    // tests.
    reference.setFont(g.getCurrentFont());
    reference.setColour(argb(0xd200004b));
    // The box from (5, 2) to (408, 24) less 2 on every side: width 408 - 5 - 4 = 399, height 24 -
    // 2 - 4 = 18.
    reference.drawText(text, 7, 4, 399, 18, juce::Justification::topLeft, false);

    // Two blank images would also be equal, so the text must first be shown to have left ink.
    EXPECT_TRUE(hasInk(drawn, 7, 4, 406, 22, 411));
    EXPECT_TRUE(sameImage(drawn, expected));
}

TEST(BoxedText, leavesOffWhatDoesNotFitAndDrawsNothingForAnEmptyText)
{
    juce::ScopedJuceInitialiser_GUI gui;
    init_palette();
    juce::Image image(juce::Image::RGB, 80, 40, true);
    juce::Graphics g(image);
    g.fillAll(white);
    MyPainter p(g);
    p.setDefaultFont();

    // Comes before the long text, whose ink would hide anything drawn here.
    p.drawTextInBox(0, 0, 80, 40, "");
    EXPECT_FALSE(hasInk(image, 0, 0, 80, 40, 79));

    // The text area runs from x 2 to 2 + 26: no character may reach beyond it.
    p.drawTextInBox(0, 0, 30, 30, "WWWWWWWW");
    EXPECT_TRUE(hasInk(image, 2, 2, 28, 26, 79));
    EXPECT_FALSE(hasInk(image, 28, 0, 80, 40, 79));
}
