// The curve view's transfer model at the main panel's size (412 x 308): the fractions and handle rows
// that threshold, ratio and make-up gain give, the clamps, and what presses and drags write to the
// processor, read back through the processor's own host parameters.
#include "CanvasTestSupport.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using canvas_test::CurveViewTest;

namespace
{
// Marks an expectation as not set. Zero or a negative number could not serve, since both occur as
// real expected fractions, such as an outTop of -0.00009.
constexpr double unchecked = std::numeric_limits<double>::quiet_NaN();

// One press with the moves that follow it, all at the same x, since the handles move vertically.
struct Gesture
{
    int x = 0, y = 0; // the press
    // Absolute pointer rows in the order they are sent, not offsets from the press. With none, the
    // gesture is a plain click.
    std::vector<int> drags{};
    // Left unset, the button is still down when the checks run, which is how the hit-test cases
    // see the drag mode that a press starts.
    std::optional<int> release{};
};

// One row of the table. Designated initialisers must follow the declaration order, so moving a
// field here means reordering the rows that use it. An expectation left at NaN, nullopt or null is
// skipped, but dragMode is compared in every case that has a gesture.
struct ModelCase
{
    const char* what;
    float threshold, ratio, makeup; // the processor's values when the view opens
    // Without a gesture the case checks the view just as it opened.
    std::optional<Gesture> gesture{};

    // The view afterwards (NaN: not checked).
    double inTop = unchecked, inThreshold = unchecked, outTop = unchecked, outThreshold = unchecked,
           makeupTop = unchecked, makeupThreshold = unchecked;
    // Pixel rows for columns 0, 1 and 2, compared exactly. They may lie outside the view: a
    // make-up gain of +80 dB puts column 2's top at -134.
    std::optional<std::array<int, 3>> topRows{}, thresholdRows{};
    // What the view works back from its fractions, which a clamp can move away from the
    // processor's value: a threshold of -40 dB is held at fraction 0.9999 and shown as 40 - 80 *
    // 0.9999 = -39.992.
    double shownThreshold = unchecked, shownRatio = unchecked, shownMakeup = unchecked;
    double tolerance = 1e-5; // for fractions and shown values

    // The press's result (and that of the drags and release after it), the drag mode it leaves, and
    // whether the fractions stayed as the view opened with them.
    std::optional<bool> accepted{};
    // The state after the last event: 1, 2 or 3 while column 0, 1 or 2 is held, and 0 after a
    // release or a miss.
    int dragMode = 0;
    // Asks for the six fractions to be exactly equal before and after the gesture, with no
    // tolerance.
    bool unchanged = false;
    // What the host heard ("begin1 end1 set0 set1 set4"), and the texts of its parameters.
    const char* hostEvents = nullptr;
    // Ratios below 1 are written the other way round: 0.5 reads "1:2.0", and 0.75 reads "1:1.3"
    // because 1 / 0.75 is 1.33.
    const char* ratioText = nullptr;
    const char* thresholdText = nullptr;
    // Positive gains carry a plus sign, zero carries none.
    const char* makeupText = nullptr;
    // The ratio read back from the host parameter, as opposed to shownRatio, which comes from the
    // view. After a drag the two must agree.
    double writtenRatio = unchecked;
};

using Rows = std::array<int, 3>;

// A press that hits no column: it starts no gesture, and the drag and release after it do nothing.
ModelCase missed(const char* what, int x, int y)
{
    // clang-format off
    return {.what = what, .threshold = -20, .ratio = 4, .makeup = 0,
            .gesture = Gesture{.x = x, .y = y, .drags = {y - 50}, .release = y - 50}, .accepted = false,
            .unchanged = true, .hostEvents = ""};
    // clang-format on
}

// clang-format off
const ModelCase modelCases[] = {
    {.what = "threshold -20 dB, ratio 4 and make-up +6 dB", .threshold = -20, .ratio = 4, .makeup = 6,
     .inTop = 0, .inThreshold = 0.75, .outTop = 0.5625, .outThreshold = 0.75, .makeupTop = 0.4875,
     .makeupThreshold = 0.675, .topRows = Rows{0, 172, 149}, .thresholdRows = Rows{230, 230, 207},
     .shownThreshold = -20, .shownRatio = 4, .shownMakeup = 6},
    {.what = "threshold 0 dB, ratio 1 and make-up 0 dB", .threshold = 0, .ratio = 1, .makeup = 0,
     .topRows = Rows{0, 0, 0}, .thresholdRows = Rows{153, 153, 153}, .shownThreshold = 0, .shownRatio = 1,
     .shownMakeup = 0},
    {.what = "ratio 0.5 lowers the input scale's top", .threshold = -10, .ratio = 0.5f, .makeup = -3,
     .inTop = 0.384615, .inThreshold = 0.769231, .outTop = 0, .makeupTop = 0.0375,
     .shownThreshold = -10, .shownRatio = 0.5, .shownMakeup = -3, .tolerance = 1e-6},
    {.what = "threshold -40 dB stops the handle at 0.9999", .threshold = -40, .ratio = 4, .makeup = 0,
     .inThreshold = 0.9999, .shownThreshold = -39.992},
    {.what = "threshold +40 dB with ratio 4 gives ratio 0.1", .threshold = 40, .ratio = 4, .makeup = 0,
     .inThreshold = 0.00001, .outTop = -0.00009, .shownRatio = 0.1},
    {.what = "threshold +40 dB with ratio 0.5 gives ratio 1/60", .threshold = 40, .ratio = 0.5f, .makeup = 0,
     .shownRatio = 1.0 / 60.0},
    {.what = "make-up +80 dB lifts column 2 above the view", .threshold = -20, .ratio = 4, .makeup = 80,
     .topRows = Rows{0, 172, -134}, .thresholdRows = Rows{230, 230, -76}, .shownMakeup = 80},
    {.what = "make-up +100 dB is held at +80 dB", .threshold = -20, .ratio = 4, .makeup = 100,
     .shownMakeup = 80},
    {.what = "make-up -100 dB is held at -80 dB", .threshold = -20, .ratio = 4, .makeup = -100,
     .shownMakeup = -80},
    {.what = "make-up -80 dB drops column 2 below the view", .threshold = -20, .ratio = 4, .makeup = -80,
     .topRows = Rows{0, 172, 479}, .thresholdRows = Rows{230, 230, 537}, .shownMakeup = -80},

    // A click without movement is only a gesture: nothing is applied or written.
    {.what = "press and release in column 0 without moving", .threshold = -20, .ratio = 4, .makeup = 0,
     .gesture = Gesture{.x = 50, .y = 100, .release = 100}, .shownThreshold = -20, .accepted = true,
     .unchanged = true, .hostEvents = "begin1 end1", .ratioText = "4.0:1", .thresholdText = "-20.0 dB",
     .makeupText = "0.0 dB"},
    {.what = "press and release in column 1 at ratio 0.5", .threshold = -10, .ratio = 0.5f, .makeup = 0,
     .gesture = Gesture{.x = 200, .y = 100, .release = 100}, .shownRatio = 0.5, .accepted = true,
     .unchanged = true, .hostEvents = "begin0 end0", .ratioText = "1:2.0", .thresholdText = "-10.0 dB"},
    // Drags move the grabbed handle's own fraction by the pointer's rows divided by H (308).
    {.what = "drag in column 0 up by a quarter of the height", .threshold = -20, .ratio = 4, .makeup = 0,
     .gesture = Gesture{.x = 50, .y = 200, .drags = {123}, .release = 123}, .inThreshold = 0.5,
     .shownThreshold = 0, .shownRatio = 4, .accepted = true,
     .hostEvents = "begin1 set0 set1 set4 end1 set0 set1 set4", .ratioText = "4.0:1",
     .thresholdText = "0.0 dB", .makeupText = "0.0 dB"},
    // 0.75 / (0.75 - (0.5625 - 50 / 308)).
    {.what = "drag in column 1 from y 200 to y 150", .threshold = -20, .ratio = 4, .makeup = 0,
     .gesture = Gesture{.x = 200, .y = 200, .drags = {150}, .release = 150}, .shownRatio = 2.143852,
     .accepted = true, .hostEvents = "begin0 set0 set1 set4 end0 set0 set1 set4", .ratioText = "2.1:1",
     .thresholdText = "-20.0 dB", .makeupText = "0.0 dB", .writtenRatio = 2.143852},
    // Below ratio 1 the ratio handle lies above the column at ratio - 1 = -0.5; a quarter down is 0.75.
    {.what = "drag in column 1 at ratio 0.5 down by a quarter of the height", .threshold = -10,
     .ratio = 0.5f, .makeup = 0, .gesture = Gesture{.x = 200, .y = 100, .drags = {177}, .release = 177},
     .shownRatio = 0.75, .accepted = true, .ratioText = "1:1.3", .thresholdText = "-10.0 dB",
     .writtenRatio = 0.75},
    {.what = "drag in column 1 far upwards", .threshold = -20, .ratio = 4, .makeup = 0,
     .gesture = Gesture{.x = 200, .y = 200, .drags = {100, -2000}, .release = -2000},
     .shownRatio = 1.0 / 60.0, .accepted = true, .ratioText = "1:60.0", .thresholdText = "-20.0 dB",
     .writtenRatio = 1.0 / 60.0},
    {.what = "drag in column 1 far downwards", .threshold = -20, .ratio = 4, .makeup = 0,
     .gesture = Gesture{.x = 200, .y = 200, .drags = {300, 2000}, .release = 2000}, .shownRatio = 60,
     .accepted = true, .ratioText = "60.0:1", .thresholdText = "-20.0 dB", .writtenRatio = 60},
    {.what = "drag in column 2 up by a quarter of the height", .threshold = -20, .ratio = 4, .makeup = 0,
     .gesture = Gesture{.x = 350, .y = 200, .drags = {123}, .release = 123}, .shownMakeup = 20,
     .accepted = true, .hostEvents = "begin4 set0 set1 set4 end4 set0 set1 set4", .ratioText = "4.0:1",
     .thresholdText = "-20.0 dB", .makeupText = "+20.0 dB"},
    {.what = "drag in column 2 far upwards", .threshold = -20, .ratio = 4, .makeup = 0,
     .gesture = Gesture{.x = 350, .y = 200, .drags = {-5000}, .release = -5000}, .shownMakeup = 80,
     .accepted = true, .makeupText = "+80.0 dB"},
    {.what = "drag in column 2 far downwards", .threshold = -20, .ratio = 4, .makeup = 0,
     .gesture = Gesture{.x = 350, .y = 200, .drags = {5000}, .release = 5000}, .shownMakeup = -80,
     .accepted = true, .makeupText = "-80.0 dB"},
    // At the top the threshold handle squeezes column 1's span to 0.0001 above it: ratio about 1:10.
    {.what = "drag in column 0 far upwards", .threshold = -20, .ratio = 4, .makeup = 0,
     .gesture = Gesture{.x = 50, .y = 200, .drags = {-5000}, .release = -5000}, .inThreshold = 0.00001,
     .shownRatio = 0.100136, .accepted = true, .ratioText = "1:10.0",
     .thresholdText = "+40.0 dB"},
    {.what = "drag in column 0 far downwards", .threshold = -20, .ratio = 4, .makeup = 0,
     .gesture = Gesture{.x = 50, .y = 200, .drags = {5000}, .release = 5000}, .inThreshold = 0.9999,
     .shownRatio = 4, .accepted = true, .ratioText = "4.0:1", .thresholdText = "-40.0 dB"},

    // Hit tests: the columns are 0..101, 153..254 and 306..407, rows 1..306.
    {.what = "press at x 101, still column 0", .threshold = -20, .ratio = 4, .makeup = 0,
     .gesture = Gesture{.x = 101, .y = 100}, .accepted = true, .dragMode = 1, .hostEvents = "begin1"},
    {.what = "press at column 0's first and last inner rows", .threshold = -20, .ratio = 4, .makeup = 0,
     .gesture = Gesture{.x = 0, .y = 1, .drags = {306}}, .accepted = true, .dragMode = 1,
     .hostEvents = "begin1 set0 set1 set4"},
    {.what = "press at column 1's left edge", .threshold = -20, .ratio = 4, .makeup = 0,
     .gesture = Gesture{.x = 153, .y = 306}, .accepted = true, .dragMode = 2, .hostEvents = "begin0"},
    {.what = "press at column 1's last pixel column", .threshold = -20, .ratio = 4, .makeup = 0,
     .gesture = Gesture{.x = 254, .y = 1}, .accepted = true, .dragMode = 2, .hostEvents = "begin0"},
    {.what = "press at column 2's edges", .threshold = -20, .ratio = 4, .makeup = 0,
     .gesture = Gesture{.x = 306, .y = 100}, .accepted = true, .dragMode = 3, .hostEvents = "begin4"},
    {.what = "press at column 2's last pixel column", .threshold = -20, .ratio = 4, .makeup = 0,
     .gesture = Gesture{.x = 407, .y = 100}, .accepted = true, .dragMode = 3, .hostEvents = "begin4"},
    missed("press at x 102, just right of column 0", 102, 100),
    missed("press in the gap between columns 0 and 1", 120, 100),
    missed("press just left of column 1", 152, 100),
    missed("press just right of column 1", 255, 100),
    missed("press just left of column 2", 305, 100),
    missed("press just right of column 2", 408, 100),
    missed("press in the strip right of column 2", 410, 100),
    missed("press on column 0's top row", 50, 0),
    missed("press on column 0's bottom row", 50, 307),
    missed("press on column 1's top row", 200, 0),
    missed("press on column 2's bottom row", 350, 307),
    missed("press left of the view", -1, 100),
    missed("press below the view", 50, 308),
};
// clang-format on

void expectNear(double actual, double expected, double tolerance, const char* name)
{
    // The NaN test is on the expected value alone. If the view itself yields NaN where a number is
    // expected, EXPECT_NEAR fails, as it should.
    if (!std::isnan(expected))
    {
        EXPECT_NEAR(actual, expected, tolerance) << name;
    }
}
} // namespace

// Each case opens a view, plays its gesture, then checks the fractions, the shown values, the
// handle rows and finally what reached the host. The checks are EXPECTs, so a failing case does
// not keep the later ones from running.
TEST_F(CurveViewTest, transferModelGivesTheDocumentedFractionsRowsAndWrites)
{
    for (const auto& c : modelCases)
    {
        SCOPED_TRACE(c.what);
        // The cases share the fixture's processor and host, and the event log is compared as a
        // whole below, so each case depends on makeView leaving that log empty.
        auto& v = makeView(c.threshold, c.ratio, c.makeup);
        // A copy of the fractions taken before the gesture, for the cases that must leave them
        // alone.
        const std::array opened{v.inTop,        v.inThreshold, v.outTop,
                                v.outThreshold, v.makeupTop,   v.makeupThreshold};

        if (c.gesture)
        {
            const auto& g = *c.gesture;
            // The result is kept because the drags and the release must return the same: a press
            // at x 102 misses, so everything after it has to be refused too.
            const bool accepted = v.mousePress(g.x, g.y);
            // Tests whether an expectation is present, not its value: a case that expects false is
            // checked as well.
            if (c.accepted)
            {
                EXPECT_EQ(accepted, *c.accepted);
            }
            for (int y : g.drags)
            {
                EXPECT_EQ(v.mouseDrag(g.x, y), accepted);
            }
            // Again a test for presence, so a release at row 0 would still be sent.
            if (g.release)
            {
                EXPECT_EQ(v.mouseRelease(g.x, *g.release), accepted);
            }
            // Runs for hits and misses alike, so a case that leaves the button down has to state
            // its mode; the default of 0 would fail.
            EXPECT_EQ(v.dragMode, c.dragMode);
        }
        if (c.unchanged)
        {
            // The inner parentheses are needed: without them the preprocessor would split the
            // braced list at its commas into extra macro arguments.
            EXPECT_EQ(opened, (std::array{v.inTop, v.inThreshold, v.outTop, v.outThreshold, v.makeupTop,
                                          v.makeupThreshold}));
        }

        // Fractions run from 0 at the top of the view to 1 at the bottom. For -20 dB, ratio 4 and
        // +6 dB the threshold lies at (40 + 20) / 80 = 0.75, the output span above it is 0.75 / 4
        // = 0.1875, so outTop is 0.5625, and the make-up gain lifts both by 6 / 80 = 0.075, to
        // 0.4875 and 0.675.
        expectNear(v.inTop, c.inTop, c.tolerance, "inTop");
        expectNear(v.inThreshold, c.inThreshold, c.tolerance, "inThreshold");
        // The output span is kept at 0.0001 or more. At +40 dB the threshold is held at 0.00001,
        // so outTop is 0.00001 - 0.0001 = -0.00009 and the ratio becomes 0.00001 / 0.0001 = 0.1,
        // whether it was opened with 4 or not.
        expectNear(v.outTop, c.outTop, c.tolerance, "outTop");
        expectNear(v.outThreshold, c.outThreshold, c.tolerance, "outThreshold");
        expectNear(v.makeupTop, c.makeupTop, c.tolerance, "makeupTop");
        expectNear(v.makeupThreshold, c.makeupThreshold, c.tolerance, "makeupThreshold");
        // The three shown values have fixed tolerances rather than the case's own. The decibel
        // ones are wider because the view spans 80 dB: an error of 0.000001 in a fraction already
        // makes 0.00008 dB.
        expectNear(v.thresholdDb(), c.shownThreshold, 1e-4, "shown threshold");
        expectNear(v.currentRatio(), c.shownRatio, 1e-5, "shown ratio");
        expectNear(v.makeupGainDb(), c.shownMakeup, 1e-4, "shown make-up gain");

        // Taken after the gesture, so the rows belong to the same state as the fractions checked
        // above.
        const auto l = v.layout();
        if (c.topRows)
            for (std::size_t i = 0; i < 3; ++i)
            {
                // The expected rows are the fraction times 307 with the decimals cut off towards
                // zero: 0.5625 gives 172.7 and row 172, while -0.4375 gives -134.3 and row -134.
                EXPECT_EQ(l.columns[i].topY, (*c.topRows)[i]) << "column " << i;
            }
        if (c.thresholdRows)
            for (std::size_t i = 0; i < 3; ++i)
            {
                // The threshold handles follow the same rule: 0.675 * 307 is 207.2, hence row 207.
                // In column 2 the make-up gain shifts this handle together with the top.
                EXPECT_EQ(l.columns[i].thresholdY, (*c.thresholdRows)[i]) << "column " << i;
            }

        // A null pointer skips the check; a string that is set is compared in full.
        if (c.hostEvents)
        {
            // The numbers are parameter indices, and the order counts. A drag step writes ratio,
            // threshold and make-up gain together, although the gesture is opened for the grabbed
            // one alone, and the release writes all three once more after the gesture has ended.
            EXPECT_EQ(host.events, c.hostEvents);
        }
        if (c.ratioText)
        {
            // The text comes from the host parameter, so it reflects what was written and not what
            // the view shows.
            EXPECT_EQ(hostText(dovrik::ratioIndex), c.ratioText);
        }
        if (c.thresholdText)
        {
            EXPECT_EQ(hostText(dovrik::thresholdIndex), c.thresholdText);
        }
        if (c.makeupText)
        {
            // A drag from row 200 to 123 moves 77 of 308 rows, a quarter of the 80 dB span, hence
            // "+20.0 dB".
            EXPECT_EQ(hostText(dovrik::makeupGainIndex), c.makeupText);
        }
        // Needs no surrounding condition, since expectNear skips a NaN expectation.
        expectNear(hostNative(dovrik::ratioIndex), c.writtenRatio, 1e-5, "written ratio");
    }
}

// Values that do not survive a round trip through the view's fractions bit for bit: ten clicks in each
// column, at a handle or anywhere in it, write nothing and leave every control as it was.
TEST_F(CurveViewTest, clicksWithoutMovementLeaveEveryControlBitForBitAndOnlyTellTheHostOfGestures)
{
    struct Setting
    {
        float threshold, ratio, makeup;
    };
    // Mostly fractions that binary floats cannot hold exactly, then a set at the limits: -40 dB is
    // shown as -39.992, so a click that wrote the view's value back would visibly change the
    // control.
    const Setting settings[] = {{-20, 4, 0}, {-13.3f, 3.7f, 2.7f}, {-7.1f, 0.37f, -5.3f}, {-40, 60, 80}};
    const struct
    {
        // Two rows in each of the three columns, all within the rows 1 to 306 that accept a press.
        int x, y;
    } clicks[] = {{50, 230}, {50, 17}, {200, 172}, {200, 290}, {350, 149}, {350, 5}};

    for (const auto& s : settings)
        for (const auto& click : clicks)
        {
            SCOPED_TRACE(std::to_string(s.threshold) + " dB, ratio " + std::to_string(s.ratio) + ", " +
                         std::to_string(s.makeup) + " dB; click at " + std::to_string(click.x) + "," +
                         std::to_string(click.y));
            // The view is reopened with the original values for every pair of setting and click,
            // so a change made by one pair cannot hide or cause a failure in the next.
            auto& v = makeView(s.threshold, s.ratio, s.makeup);
            // Repeated on the same view without reopening it, so that even a tiny change per click
            // would add up.
            for (int i = 0; i < 10; ++i)
            {
                // An ASSERT, because a press that missed would start no gesture and the checks
                // below would then pass without having tested anything.
                ASSERT_TRUE(v.mousePress(click.x, click.y));
                EXPECT_TRUE(v.mouseRelease(click.x, click.y));
            }
            for (const int index : {dovrik::ratioIndex, dovrik::thresholdIndex, dovrik::makeupGainIndex})
            {
                // Picks the value that the view was opened with for the control being compared.
                const float expected = index == dovrik::ratioIndex       ? s.ratio
                                       : index == dovrik::thresholdIndex ? s.threshold
                                                                         : s.makeup;
                // Comparing the bits is stricter than comparing floats: it catches a difference in
                // the last place and also tells -0.0 from 0.0, which matters for the setting with
                // a make-up gain of 0.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(proc.getControl(index)),
                          std::bit_cast<std::uint32_t>(expected))
                    << "control " << index;
            }
            // The log holds the begin and end of ten gestures, which are expected; a single write
            // among them fails the test.
            EXPECT_EQ(host.events.find("set"), std::string::npos) << host.events;
        }
}
