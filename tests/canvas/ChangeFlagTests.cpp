// The curve view's change flag: host changes raise it from the processor, the 30 ms tick reloads the
// handles once and clears it, and a hidden view leaves it raised until it is shown again.
#include "CanvasTestSupport.h"

#include "Mappings.h"

using canvas_test::CurveViewTest;

namespace
{
class ChangeFlagTest : public CurveViewTest
{
protected:
    // A host write of a parameter's normalised value, as the wrapper passes it on.
    void hostSets(int index, float hostValue) { proc.getParameters()[index]->setValue(hostValue); }
};
} // namespace

TEST_F(ChangeFlagTest, startsTheViewsTimerAt30Milliseconds)
{
    auto& v = makeView(-20, 4, 0);
    EXPECT_TRUE(v.timer.isTimerRunning());
    EXPECT_EQ(v.timer.getTimerInterval(), 30);
    EXPECT_EQ(v.changed.load(), 0);
}

TEST_F(ChangeFlagTest, isRaisedByAHostChangeAndClearedByOneTickThatReloadsTheHandles)
{
    auto& v = makeView(-20, 4, 0);
    hostSets(dovrik::thresholdIndex, 0.375f); // -10 dB
    EXPECT_EQ(v.changed.load(), 1);
    EXPECT_EQ(v.inThreshold, 0.75); // not yet reloaded

    v.timerTick();
    EXPECT_EQ(v.changed.load(), 0);
    EXPECT_NEAR(v.thresholdDb(), -10.0, 1e-4);
    EXPECT_NEAR(v.currentRatio(), 4.0, 1e-5);
    EXPECT_FALSE(v.needsRedraw);
}

TEST_F(ChangeFlagTest, reloadsOnceForTwoChangesWithinOneInterval)
{
    auto& v = makeView(-20, 4, 0);
    hostSets(dovrik::thresholdIndex, 0.375f);
    hostSets(dovrik::ratioIndex, dovrik::normalisedFromRatio(0.5f));
    v.timerTick();
    EXPECT_EQ(v.changed.load(), 0);
    EXPECT_NEAR(v.thresholdDb(), -10.0, 1e-4);
    EXPECT_NEAR(v.currentRatio(), 0.5, 1e-5);

    // A second tick with the flag down reloads nothing: a handle moved by hand stays where it is.
    v.setInThreshold(0.5f);
    v.timerTick();
    EXPECT_EQ(v.inThreshold, static_cast<double>(0.5f));
}

TEST_F(ChangeFlagTest, staysRaisedWhileTheViewIsHiddenAndReloadsAtTheFirstTickAfterItIsShown)
{
    auto& v = makeView(-20, 4, 0);
    v.component.setVisible(false);
    hostSets(dovrik::makeupGainIndex, 0.5375f); // +6 dB
    v.timerTick();
    EXPECT_EQ(v.changed.load(), 1);
    EXPECT_NEAR(v.makeupGainDb(), 0.0, 1e-4);

    v.component.setVisible(true);
    v.timerTick();
    EXPECT_EQ(v.changed.load(), 0);
    EXPECT_NEAR(v.makeupGainDb(), 6.0, 1e-4);
}

TEST_F(ChangeFlagTest, isNoLongerReachedByHostChangesOnceTheViewIsGone)
{
    makeView(-20, 4, 0);
    view.reset();
    hostSets(dovrik::thresholdIndex, 0.375f); // would write freed memory without the teardown guard
    EXPECT_FLOAT_EQ(proc.getControl(dovrik::thresholdIndex), -10.0f);
}
