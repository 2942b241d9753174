/*
 * Covers the sidebar that holds the delay controls, from its width and scale rules as plain
 * calculations to the handle, the drag and the measure button on the full landing screen. A tap on
 * the handle opens or closes the panel through the screen state, and the width then follows with
 * an animation unless it has been dragged. Taps are ignored for a short lock after the last
 * toggle, so tests move the virtual time past it before tapping again.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "landing_screen_fixture.h"
#include "screens/landing/delay_actions.h"
#include "screens/landing/snapshot_actions.h"
#include "screens/landing/widgets/delay_controls_sidebar.h"
#include "screens/landing/widgets/delay_manual_card.h"
#include "screens/landing/widgets/delay_measure_button.h"
#include "screens/landing/widgets/delay_section.h"
#include "screens/landing/widgets/landing_charts_row.h"
#include "screens/landing/widgets/sidebar_edge_handle.h"

namespace quorvalen {
namespace {

using testing::saveScreenshot;

// The expected widths fix the rules at the points where one takes over from another.
TEST(DelayControlsSidebarRules, PanelWidthsAndScale) {
    struct Case {
        bool compact;
        double available;
        std::optional<double> dragged;
        double width;
    };
    // In a row of 1400 the panel takes a quarter, 350. A dragged 450 fits there but is cut to 0.35
    // * 700 = 245 in a row of 700, and with only 250 available there is no room and the panel gets
    // 0.
    for (const Case& c : {Case{false, 1400, {}, 350}, Case{false, 620, {}, 220}, Case{true, 500, {}, 136},
                          Case{false, 250, {}, 0}, Case{false, 1400, 450.0, 450}, Case{false, 700, 450.0, 245}, Case{false, 500, {}, 206}})
        EXPECT_DOUBLE_EQ(DelayControlsSidebar::resolvePanelWidth(true, c.available, c.compact, c.dragged), c.width)
            << c.available;
    // A closed panel has no width, however much room there is.
    EXPECT_EQ(DelayControlsSidebar::resolvePanelWidth(false, 1400, false, {}), 0.0);
    // The scale is the width over 300, here about 0.79, and does not go above 1 for a width of
    // 600. A small second argument lowers it again: 200 gives 0.7.
    EXPECT_NEAR(DelayControlsSidebar::scaleFor(236, 600.0), 236.0 / 300.0, 1e-12);
    EXPECT_DOUBLE_EQ(DelayControlsSidebar::scaleFor(600, std::nullopt), 1.0);
    EXPECT_DOUBLE_EQ(DelayControlsSidebar::scaleFor(600, 200.0), 0.7);
    // A height of 0 for the first argument falls back to the second, and if that one is infinite
    // to 1 px, so the row does not get an endless height. A usable first argument wins and is
    // turned into whole pixels.
    EXPECT_EQ(LandingChartsRow::heightFor(0, std::numeric_limits<double>::infinity()), 1);
    EXPECT_EQ(LandingChartsRow::heightFor(0, 300), 300);
    EXPECT_EQ(LandingChartsRow::heightFor(520.4, 300), 520);
}

class DelaySidebarTest : public testing_lab::LandingScreenTest {
protected:
    DelayControlsSidebar* sidebar() { return screen->delaySidebar(); }
    void tapHandle() {
        QTest::mouseClick(sidebar()->handle(), Qt::LeftButton);
        settle();
    }
};

TEST_F(DelaySidebarTest, TheHandleOpensAnAnimatedPanelThatDragsWider) {
    app.window().resize(1408, 800);  // a charts row of 1400 between the paddings
    settle();
    EXPECT_EQ(sidebar()->width(), DelayControlsSidebar::kHandleWidth);
    EXPECT_EQ(sidebar()->handle()->toolTip(), "Open delay panel");
    EXPECT_EQ(sidebar()->handle()->shownIcon(), LineIconKind::clock);
    tapHandle();
    tapHandle();  // inside the 280 ms lock
    EXPECT_TRUE(state().isDelaySidebarOpen);
    // Read before any virtual time has passed, so the width must still be on its way to the
    // target.
    EXPECT_LT(sidebar()->width(), sidebar()->targetWidth()) << "the width animates";
    // The extra 20 ms carry the clock safely past the end of the animation.
    advance(DelayControlsSidebar::kWidthMotion + Millis(20));
    const double available = sidebar()->panelWidth();
    EXPECT_EQ(sidebar()->width(), sidebar()->targetWidth());
    EXPECT_EQ(available, 350);
    EXPECT_EQ(sidebar()->handle()->toolTip(), "Close delay panel");
    EXPECT_EQ(sidebar()->handle()->shownIcon(), LineIconKind::chevronRight);

    // Dragging the handle 100 px towards the charts (to the left) widens the panel, at once.
    SidebarEdgeHandle* handle = sidebar()->handle();
    const QPoint from = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    // The move is built by hand so that it reports the left button as held down, which is what
    // makes it part of a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(from - QPoint(100, 0)), handle->mapToGlobal(QPointF(from - QPoint(100, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from - QPoint(100, 0));
    settle();
    EXPECT_TRUE(state().isDelaySidebarOpen) << "a drag is no tap";
    // The drag starts from the panel's 350 px: 350 + 100 = 450.
    EXPECT_DOUBLE_EQ(*sidebar()->draggedWidth(), 450);
    EXPECT_EQ(sidebar()->width(), sidebar()->targetWidth()) << "after a drag widths apply at once";
    // A negative distance points to the left and widens: 450 + 200 would be 650, but the limit is
    // 0.35 * 1400 = 490.
    sidebar()->dragBy(-200);
    EXPECT_DOUBLE_EQ(*sidebar()->draggedWidth(), 490) << "at most 0.35 of the row";
    saveScreenshot(app.window(), "lab_delay_panel");

    // Without this wait the tap could fall into the lock and be ignored.
    advance(SnapshotActions::kDelaySidebarLock);
    tapHandle();
    EXPECT_FALSE(state().isDelaySidebarOpen);
    // No motion time is advanced here: once the panel has been dragged, closing also takes effect
    // at once.
    EXPECT_EQ(sidebar()->width(), DelayControlsSidebar::kHandleWidth);
}

TEST_F(DelaySidebarTest, ThePanelMeasuresAndTheSidebarsSwap) {
    tapHandle();
    advance(DelayControlsSidebar::kWidthMotion + Millis(20));
    DelayMeasureButton* measure = screen->delaySection()->measureButton();
    ASSERT_TRUE(measure->isVisible());
    EXPECT_EQ(measure->label(), "Measure delay");
    startAnalysis();
    QTest::mouseClick(measure, Qt::LeftButton);
    settle();
    EXPECT_TRUE(state().isMeasuringDelay);
    // While measuring, the button is off and shows its progress, so a second measurement cannot be
    // started from it.
    EXPECT_FALSE(measure->isEnabled());
    EXPECT_TRUE(measure->showsSpinner());
    EXPECT_EQ(measure->label(), "Measuring delay...");
    EXPECT_FALSE(screen->delaySection()->card()->canReset());
    saveScreenshot(app.window(), "lab_delay_panel_measuring");
    // No estimates are fed in, so the measurement ends by running out of time, and the button must
    // come back.
    advance(DelayActions::kCollectionLimit);
    EXPECT_FALSE(state().isMeasuringDelay);
    EXPECT_TRUE(measure->isEnabled());

    const QRect chart = screen->findChild<QWidget*>("charts_with_sidebars_chart_region")->geometry();
    EXPECT_GT(sidebar()->geometry().left(), chart.right()) << "the delay sidebar stands right of the charts";
    state().safeSetState([this] { state().swapSidebars = true; });
    settle();
    // The geometry is read again because the swap moves the chart region as well.
    const QRect swappedChart = screen->findChild<QWidget*>("charts_with_sidebars_chart_region")->geometry();
    EXPECT_LT(sidebar()->geometry().right(), swappedChart.left()) << "swapped: at the left";
    EXPECT_EQ(sidebar()->handle()->side(), SidebarEdgeSide::left);
    // The arrow is mirrored: the open panel showed chevronRight while it stood on the right.
    EXPECT_EQ(sidebar()->handle()->shownIcon(), LineIconKind::chevronLeft);
}

TEST(DelayMeasureButtonSizes, FollowTheScale) {
    testing::AppHarness app;
    ASSERT_TRUE(app.start());
    DelayMeasureButton button(app.scheduler(), nullptr);
    // Scales of 0.5 and 2.0 are a factor of four apart, yet the mark only grows from 12 to 22 and
    // the height from 28 to 44, so the button stays usable at both ends.
    button.setInputs({false, false, 0.5, std::nullopt});
    EXPECT_EQ(button.markSize(), 12);
    EXPECT_EQ(button.leastHeight(), 28);
    button.setInputs({false, false, 2.0, std::nullopt});
    EXPECT_EQ(button.markSize(), 22);
    EXPECT_EQ(button.leastHeight(), 44);
    // With both flags set and a value in the last input the label is the short word, and the
    // tooltip carries the full measuring text.
    button.setInputs({true, true, 1.0, 16.0});
    EXPECT_EQ(button.label(), "Measure");
    EXPECT_EQ(button.toolTip(), "Measuring delay...");
    EXPECT_TRUE(button.showsSpinner());
    EXPECT_FALSE(button.isEnabled());
}

}  // namespace
}  // namespace quorvalen
