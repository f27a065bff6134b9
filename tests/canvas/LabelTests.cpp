// The curve view's value labels: their texts, and where they fall back to a title line and a value
// line. Widths are those of the framework's default typeface, which must be DejaVu Sans.
#include "CanvasTestSupport.h"

#include "CurveLabel.h"
#include "MyPainter.h"

using canvas_test::CurveViewTest;
using canvas_test::hasInk;
using custom_gui::cvs::ColumnBox;
using custom_gui::cvs::labelText;
using custom_gui::cvs::MyPainter;

TEST(LabelText, writesOneDecimalWithTheUnitAPlusForPositiveDecibelsAndNoSignOnZero)
{
    struct Case
    {
        const char* title;
        double value;
        const char* unit;
        const char* valueText;
        const char* fullText;
    };
    const Case cases[] = {
        {"Threshold: ", -20.0, "dB", "-20.0dB", "Threshold: -20.0dB"},
        {"Threshold: ", 5.0, "dB", "+5.0dB", "Threshold: +5.0dB"},
        {"Threshold: ", -0.0, "dB", "0.0dB", "Threshold: 0.0dB"},
        {"Threshold: ", -0.04, "dB", "-0.0dB", "Threshold: -0.0dB"}, // not zero: keeps its sign
        {"Threshold: ", 0.04, "dB", "+0.0dB", "Threshold: +0.0dB"},
        {"Makeup Gain: ", 0.0, "dB", "0.0dB", "Makeup Gain: 0.0dB"},
        {"Makeup Gain: ", 6.0f, "dB", "+6.0dB", "Makeup Gain: +6.0dB"},
        {"Ratio: ", 4.0, ":1", "4.0:1", "Ratio: 4.0:1"},
        {"Ratio: ", 2.119266, ":1", "2.1:1", "Ratio: 2.1:1"},
        {"Ratio: 1:", 2.0, "", "2.0", "Ratio: 1:2.0"},
        {"Ratio: ", 60.0, ":1", "60.0:1", "Ratio: 60.0:1"},
        {"Ratio: 1:", 60.0, "", "60.0", "Ratio: 1:60.0"},
        {"Threshold: ", -19.74026, "dB", "-19.7dB", "Threshold: -19.7dB"},
    };
    for (const auto& c : cases)
    {
        const auto text = labelText(c.title, c.value, c.unit);
        EXPECT_EQ(text.valueText, c.valueText) << c.fullText;
        EXPECT_EQ(text.fullText, c.fullText);
    }
}

TEST(LabelFont, isTheFrameworksDefaultSansSerifResolvedToDejaVuSans)
{
    // fonts-dejavu-core must be installed, and no font that the framework prefers to it (Verdana,
    // Bitstream Vera Sans, Luxi Sans, Liberation Sans), or label widths differ between machines.
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::Font font(16.0f);
    EXPECT_EQ(font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ(font.getTypefacePtr()->getName(), "DejaVu Sans");
}

namespace
{
// A label drawn on white into a column box, as the picture draws it.
class LabelLayoutTest : public CurveViewTest
{
protected:
    juce::Image drawLabel(const ColumnBox& box, const std::string& title, double value,
                          const std::string& unit)
    {
        juce::Image image(juce::Image::RGB, 200, 60, true);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::white);
        MyPainter p(g);
        p.setDefaultFont();
        view->paintLabel(p, box, title, value, unit);
        return image;
    }

    int widthOf(const std::string& text) const
    {
        juce::Image image(juce::Image::RGB, 1, 1, true);
        juce::Graphics g(image);
        MyPainter p(g);
        p.setDefaultFont();
        return p.textWidth(text);
    }
};
} // namespace

TEST_F(LabelLayoutTest, writesOneLineWhileTheTextIsNarrowerThanTheColumnMinus6AndTwoLinesOtherwise)
{
    makeView(-20, 4, 6);
    const int width = widthOf("Ratio: 4.0:1");
    struct Case
    {
        int columnWidth;
        bool twoLines;
    };
    for (const auto& c : {Case{width + 7, false}, Case{width + 6, true}, Case{width + 40, false}})
    {
        SCOPED_TRACE(testing::Message() << "column width " << c.columnWidth);
        const auto image = drawLabel({0, 0, c.columnWidth, 59, 0, 0}, "Ratio: ", 4.0, ":1");
        // Lines start at y 4 and 20 (the second one font height, 16, below the first).
        EXPECT_TRUE(hasInk(image, 0, 4, 200, 20, 199));
        EXPECT_EQ(hasInk(image, 0, 20, 200, 36, 199), c.twoLines);
        EXPECT_FALSE(hasInk(image, 0, 36, 200, 60, 199));
        EXPECT_FALSE(hasInk(image, 0, 0, 4, 60, 199));
    }
}

TEST_F(LabelLayoutTest, splitsThresholdAndMakeupButNotRatioAtThePanelsSize)
{
    // At 412 x 308 a column is 102 wide, leaving 96 pixels for a one-line label.
    EXPECT_GE(widthOf("Threshold: -20.0dB"), 96);
    EXPECT_LT(widthOf("Ratio: 4.0:1"), 96);
    EXPECT_GE(widthOf("Makeup Gain: +6.0dB"), 96);

    makeView(-20, 4, 6);
    const auto image = picture();
    // Columns 0 and 2 have a second text line from row 20; column 1 has none. Each row of a column
    // interior is one colour there but for the text, so the column's right inner pixel is the reference.
    EXPECT_TRUE(hasInk(image, 4, 4, 96, 20, 99));
    EXPECT_TRUE(hasInk(image, 4, 20, 96, 36, 99));
    EXPECT_TRUE(hasInk(image, 157, 4, 249, 20, 251));
    EXPECT_FALSE(hasInk(image, 157, 20, 249, 36, 251));
    EXPECT_TRUE(hasInk(image, 310, 4, 402, 20, 404));
    EXPECT_TRUE(hasInk(image, 310, 20, 402, 36, 404));
}
