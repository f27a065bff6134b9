// The curve view's cached picture at 412 x 308: the gradient fills at the column tops and bottoms, the
// dark fill of column 2, the tints, frames, handle lines, connectors and the base line; and its copy
// on screen.
#include "CanvasTestSupport.h"

#include "CurveColours.h"

using canvas_test::argb;
using canvas_test::CurveViewTest;
using canvas_test::darkestRow;
using canvas_test::gradientPixel;
using canvas_test::hex;
using canvas_test::near;
using canvas_test::over;
namespace colours = custom_gui::cvs::curve_colours;

namespace
{
// Column interiors, clear of frames and label texts.
constexpr int x0 = 50, x1 = 200, x2 = 350;

class PictureTest : public CurveViewTest
{
protected:
    std::string at(int x, int y) const { return hex(image.getPixelAt(x, y)); }
    juce::Colour pixel(int x, int y) const { return image.getPixelAt(x, y); }

    // A one-pixel line at integer coordinates covers half of the rows above and below it, so the
    // darkest row of a pixel column lies within a row of where the line crosses that column's middle.
    void expectLineAt(int x, double lineRow, const char* what) const
    {
        const int from = static_cast<int>(lineRow) - 6;
        EXPECT_NEAR(darkestRow(image, x, from, from + 12) + 0.5, lineRow, 1.0) << what << " at x " << x;
    }

    juce::Image image;
};
} // namespace

TEST_F(PictureTest, showsTheColumnsBandsAndHandlesForThreshold20Ratio4AndMakeup6)
{
    makeView(-20, 4, 6);
    image = picture();
    const auto cTop = colours::top(true);
    const auto cBottom = colours::bottom(true);
    const auto cMid = colours::middle(cTop, cBottom, 0.75f);
    const auto cDeep = colours::deep(cBottom, 284.0f / 307.0f);
    const auto tint = colours::tint();

    // Column 0 runs from cTop at row 0 to cBottom at row 307, untinted above its threshold (row 230)
    // and tinted below it.
    EXPECT_EQ(at(x0, 1), hex(gradientPixel(cTop, 0, cBottom, 307, 1)));
    EXPECT_TRUE(near(pixel(x0, 1), cTop, 1)) << at(x0, 1);
    EXPECT_EQ(at(x0, 227), hex(gradientPixel(cTop, 0, cBottom, 307, 227)));
    EXPECT_EQ(at(x0, 233), hex(over(gradientPixel(cTop, 0, cBottom, 307, 233), tint)));
    EXPECT_EQ(at(x0, 305), hex(over(gradientPixel(cTop, 0, cBottom, 307, 305), tint)));
    EXPECT_TRUE(near(pixel(x0, 305), over(cBottom, tint), 1)) << at(x0, 305);

    // Column 1: tinted ground above its top (row 172), cTop to cMid down to row 230, cMid to cBottom.
    EXPECT_EQ(at(x1, 100), hex(over(colours::ground(), tint)));
    EXPECT_EQ(at(x1, 174), hex(gradientPixel(cTop, 172, cMid, 230, 174)));
    EXPECT_EQ(at(x1, 227), hex(gradientPixel(cTop, 172, cMid, 230, 227)));
    EXPECT_EQ(at(x1, 233), hex(over(gradientPixel(cMid, 230, cBottom, 307, 233), tint)));
    EXPECT_EQ(at(x1, 305), hex(over(gradientPixel(cMid, 230, cBottom, 307, 305), tint)));

    // Column 2: top 149 and threshold 207, column 1's bottom lands at s = 284, below it the dark fill.
    EXPECT_EQ(at(x2, 100), hex(over(colours::ground(), tint)));
    EXPECT_EQ(at(x2, 151), hex(gradientPixel(cTop, 149, cMid, 207, 151)));
    EXPECT_EQ(at(x2, 282), hex(over(gradientPixel(cMid, 207, cBottom, 284, 282), tint)));
    EXPECT_EQ(at(x2, 286), hex(over(gradientPixel(cBottom, 284, cDeep, 307, 286), tint)));
    EXPECT_EQ(at(x2, 305), hex(over(gradientPixel(cBottom, 284, cDeep, 307, 305), tint)));
    EXPECT_LT(canvas_test::brightness(pixel(x2, 305)), canvas_test::brightness(pixel(x1, 305)));

    // Ground above the bands and in the strip right of column 2.
    EXPECT_EQ(at(140, 20), "0xffabada6");
    EXPECT_EQ(at(280, 100), "0xffabada6");
    EXPECT_EQ(at(410, 150), "0xffabada6");

    // Frames: one-pixel bands just inside each column's box, seen on rows without tint.
    struct FramePoint
    {
        int frameX, insideX, y;
    };
    for (const auto& f : {FramePoint{0, x0, 120},
                          {101, x0, 120},
                          {153, x1, 200},
                          {254, x1, 200},
                          {306, x2, 180},
                          {407, x2, 180}})
        EXPECT_EQ(at(f.frameX, f.y), hex(over(pixel(f.insideX, f.y), colours::frame()))) << f.frameX;

    // Handle lines across the columns, and the connectors between them from end to end.
    expectLineAt(x0, 230, "column 0 threshold");
    expectLineAt(x1, 172, "column 1 top");
    expectLineAt(x1, 230, "column 1 threshold");
    expectLineAt(x2, 149, "column 2 top");
    expectLineAt(x2, 207, "column 2 threshold");
    const auto along = [](double fromY, double toY, int x, int fromX, int toX)
    { return fromY + (toY - fromY) * (x + 0.5 - fromX) / (toX - fromX); };
    for (int x : {103, 127, 151})
        expectLineAt(x, 230, "threshold connector 0-1");
    for (int x : {256, 280, 304})
    {
        expectLineAt(x, along(230, 207, x, 255, 306), "threshold connector 1-2");
        expectLineAt(x, along(172, 149, x, 255, 306), "top connector 1-2");
    }
    for (int x : {110, 127, 151})
        expectLineAt(x, along(0, 172, x, 102, 153), "top connector 0-1");

    // The base line along the bottom row under all three columns: the ground darkened to 0xff555653,
    // drawn over the black line. At half coverage of row 307 the two passes round to within a step of it.
    for (int x : {0, 50, 130, 200, 350, 407})
    {
        EXPECT_TRUE(near(pixel(x, 307), argb(0xff555653), 1)) << x << ": " << at(x, 307);
    }
    EXPECT_EQ(at(408, 307), "0xffabada6");
}

TEST_F(PictureTest, showsThresholdAtTheMiddleRowAndIdenticalColumnsForThreshold0Ratio1Makeup0)
{
    makeView(0, 1, 0);
    image = picture();
    const auto cTop = colours::top(true);
    const auto cBottom = colours::bottom(true);
    const auto cMid = colours::middle(cTop, cBottom, 0.5f);
    ASSERT_EQ(hex(cMid), "0xff516833");

    // Column 1 runs from cTop at row 0 to cMid at row 153 and on to cBottom: cMid is where column 0's
    // gradient is at the threshold.
    EXPECT_TRUE(near(pixel(x1, 151), cMid, 1)) << at(x1, 151);
    EXPECT_TRUE(near(pixel(x1, 155), over(cMid, colours::tint()), 1)) << at(x1, 155);
    EXPECT_TRUE(near(pixel(x0, 151), cMid, 1)) << at(x0, 151);
    for (int x : {x0, x1, x2})
        expectLineAt(x, 153, "threshold");

    // No make-up shift: column 2 is column 1, with no dark fill at its bottom (s = 307).
    for (int y : {1, 100, 151, 155, 250, 305})
    {
        EXPECT_EQ(at(x2, y), at(x1, y)) << y;
    }
}

TEST_F(PictureTest, paintsPaleGradientsButTheSameFramesAndTintsWhenDisabled)
{
    auto& v = makeView(-20, 4, 6);
    const auto enabled = picture();
    v.component.setEnabled(false);
    v.redrawBackground();
    image = picture();

    EXPECT_EQ(hex(colours::top(false)), "0xff70a06e");
    EXPECT_EQ(hex(colours::bottom(false)), "0xff8c756b");
    EXPECT_EQ(at(x0, 1), hex(gradientPixel(colours::top(false), 0, colours::bottom(false), 307, 1)));
    EXPECT_EQ(at(x0, 305), hex(over(gradientPixel(colours::top(false), 0, colours::bottom(false), 307, 305),
                                    colours::tint())));
    EXPECT_EQ(at(x1, 100), hex(enabled.getPixelAt(x1, 100))); // tinted ground
    EXPECT_EQ(at(0, 120), hex(over(pixel(x0, 120), colours::frame())));
    EXPECT_EQ(at(140, 20), "0xffabada6");
}

TEST_F(PictureTest, isCopiedUnscaledToTheScreenWithTheLevelMetersOverItOnly)
{
    auto& v = makeView(-20, 4, 6);
    v.timerTick(); // the meters' first values at the view's real size
    image = picture();
    const auto screen = render();
    // Before any audio the meters lie at and below the 0 dB row (153): everything above is the picture.
    for (int y = 0; y < 140; ++y)
    {
        for (int x = 0; x < canvas_test::viewWidth; ++x)
        {
            ASSERT_EQ(screen.getPixelAt(x, y), pixel(x, y)) << x << "," << y;
        }
    }

    // A drag step marks the picture stale; the next paint redraws it before copying it.
    v.mousePress(350, 200);
    v.mouseDrag(350, 150);
    EXPECT_TRUE(v.needsRedraw);
    const auto afterDrag = render();
    EXPECT_FALSE(v.needsRedraw);
    EXPECT_NE(afterDrag.getPixelAt(x2, 120), screen.getPixelAt(x2, 120)); // column 2's top moved up
    v.mouseRelease(350, 150);
}

// On a high-density screen the host scales the editor: the picture is drawn anew with as many pixels
// as the screen has, so that the view on screen is exactly what drawing it directly at that density
// gives (an enlarged bitmap would not be); back at scale 1 it is the picture of an ordinary screen.
TEST_F(PictureTest, isDrawnAtThePhysicalResolutionOfAScaledScreenAndCopiedPixelForPixel)
{
    auto& v = makeView(-20, 4, 6);
    v.timerTick();
    const auto ordinary = render();

    for (const float scale : {1.25f, 1.5f, 2.0f})
    {
        SCOPED_TRACE(scale);
        const int w = juce::roundToInt(canvas_test::viewWidth * scale);
        const int h = juce::roundToInt(canvas_test::viewHeight * scale);
        juce::Image screen(juce::Image::RGB, w, h, true);
        {
            juce::Graphics g(screen);
            g.addTransform(juce::AffineTransform::scale(scale));
            v.component.paintEntireComponent(g, false);
        }
        EXPECT_EQ(v.background->image.getWidth(), w);
        EXPECT_EQ(v.background->image.getHeight(), h);

        juce::Image direct(juce::Image::RGB, w, h, true);
        {
            juce::Graphics g(direct);
            g.addTransform(juce::AffineTransform::scale(scale));
            custom_gui::cvs::MyPainter p(g);
            p.setDefaultFont();
            v.paintBackground(p);
            const auto l = v.layout();
            v.paintLiveLayer(p, l.columns[0], l.columns[1], l.columns[2]);
        }
        int differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                differing += screen.getPixelAt(x, y) != direct.getPixelAt(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0);
    }

    EXPECT_TRUE(canvas_test::sameImage(render(), ordinary));
    EXPECT_EQ(v.background->image.getWidth(), canvas_test::viewWidth);
}
