/*
 * Checks a tile that runs its action after a full hold, and framed tiles that answer taps and long
 * presses. The fixture puts four tiles on a page in a real window and counts their callbacks. Time
 * is virtual: a press starts something, settle moves the clock by an exact amount, and the
 * counters then tell what ran. Accessible navigation is a global switch, so the fixture turns it
 * off after each test.
 */
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>

#include "core/motion/accessible_navigation.h"
#include "navigation/navigator.h"
#include "screens/system_view/widgets/framed_target.h"
#include "screens/system_view/widgets/held_target.h"
#include "support/app_harness.h"
#include "support/screenshots.h"
#include "theme/quorvalen_theme.h"
#include "widgets/line_icon.h"

namespace quorvalen::testing {
namespace {

// A page holding a held target and three framed tiles: one with a tap and a long press, one without a
// tap, one faded.
class Targets : public ::testing::Test {
protected:
    AppHarness app;
    // Refers to the scheduler inside the harness, so the harness has to be declared, and thereby
    // built, before it.
    VirtualScheduler& clock = app.scheduler();
    QWidget* page = nullptr;
    HeldTarget* held = nullptr;
    FramedTarget* framed = nullptr;
    FramedTarget* untapped = nullptr;
    FramedTarget* faded = nullptr;
    int heldRuns = 0;
    int taps = 0;
    int longPresses = 0;

    void SetUp() override {
        // A failed assertion here ends the setup, and the test body is then skipped, so the
        // pointers above are not used while still null.
        ASSERT_TRUE(app.start());
        app.window().resize(640, 420);
        app.window().show();
        clock.runDue();
        page = new QWidget;
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(40, 40, 40, 40);
        row->setSpacing(24);
        held = new HeldTarget(clock, "Start over: hold", "Start the declaration over?", "Start over",
                              [this] { ++heldRuns; }, new LineIcon(LineIconKind::restart, 24));
        held->setObjectName("test_held");
        framed = new FramedTarget(clock, "Processor", [this] { ++taps; }, [this] { ++longPresses; },
                                  new LineIcon(LineIconKind::power, 28), 56);
        // Empty callbacks: this tile has neither a tap nor a long press.
        untapped = new FramedTarget(clock, "Locked", {}, {}, new LineIcon(LineIconKind::lock, 28), 56);
        // Counts on the same counter as the first framed tile, so the tests compare totals.
        faded = new FramedTarget(clock, "Build the system", [this] { ++taps; }, {},
                                 new LineIcon(LineIconKind::plus, 48), 120, true);
        // Adding a tile to the layout makes the page its parent, and the tile is destroyed with
        // it.
        for (QWidget* w : std::initializer_list<QWidget*>{held, framed, untapped, faded}) row->addWidget(w);
        row->addStretch(1);
        app.navigator().pushPage(page, QStringLiteral("targets_host"));
        settle(Millis(400));
        for (LineIcon* icon : page->findChildren<LineIcon*>()) icon->setColor(QuorvalenTheme::of(page).textPrimary);
    }
    // Runs even when a test stops at a failed assertion, so the switch can't leak into the next
    // test.
    void TearDown() override { AccessibleNavigation::setActive(false); }

    // Posted events are delivered first, so that timers they start count against the budget, and
    // once more afterwards for what those timers have posted.
    void settle(Millis budget) {
        QCoreApplication::sendPostedEvents();
        clock.advance(budget);
        QCoreApplication::sendPostedEvents();
    }
    // Press and release are separate, so a test can let time pass with the button down.
    void press(QWidget* w) { QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }
    void release(QWidget* w) { QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }
    // Several widgets may carry the same name, for example a closed dialog not yet deleted, so
    // hidden ones are passed over. Returns null when none is visible.
    QWidget* visible(const QString& key) {
        QWidget* found = nullptr;
        for (QWidget* w : app.window().findChildren<QWidget*>(key))
            if (w->isVisible()) found = w;
        return found;
    }
};

TEST_F(Targets, OnlyAPressKeptForTheWholeHoldRunsTheAction) {
    press(held);
    settle(Millis(400));
    // The whole hold takes 800 ms, so 400 ms fill half of it.
    EXPECT_NEAR(held->holdValue(), 0.5, 0.03);
    saveScreenshot(app.window(), "held_target_half");
    // 400 + 399 = 799 ms, one short of the whole hold: letting go here must run nothing and empty
    // the ring.
    settle(Millis(399));
    release(held);
    EXPECT_EQ(heldRuns, 0);
    EXPECT_EQ(held->holdValue(), 0.0);

    for (int i = 0; i < 2; ++i) {  // each press starts from empty
        press(held);
        // Two presses of 500 ms add up to more than 800, so progress carried over from the first
        // would run the action.
        settle(Millis(500));
        release(held);
    }
    EXPECT_EQ(heldRuns, 0);

    press(held);
    settle(Millis(800));
    EXPECT_EQ(heldRuns, 1);  // at that moment, while still pressed
    EXPECT_EQ(held->holdValue(), 0.0);
    // Staying pressed for several more hold lengths must not start a second run.
    settle(Millis(3000));
    release(held);
    EXPECT_EQ(heldRuns, 1);

    // A press that turns into a move away is cancelled.
    press(held);
    settle(Millis(300));
    // Built by hand so that the move carries the held left button, 30 pixels past the right edge.
    QMouseEvent away(QEvent::MouseMove, QPointF(held->width() + 30, 5), held->mapToGlobal(QPointF(held->width() + 30, 5)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(held, &away);
    EXPECT_EQ(held->holdValue(), 0.0);
    // Longer than a whole hold, so a press that had not been cancelled would run the action by
    // now.
    settle(Millis(1000));
    EXPECT_EQ(heldRuns, 1);
    EXPECT_TRUE(held->findChild<QWidget*>("held_target_ring"));
}

TEST_F(Targets, UnderAccessibleNavigationTheQuestionDecides) {
    AccessibleNavigation::setActive(true);
    press(held);
    settle(Millis(1000));
    // Even 1000 ms of pressing fills nothing in this mode; letting go is what brings up the
    // question.
    EXPECT_EQ(held->holdValue(), 0.0);
    EXPECT_EQ(heldRuns, 0);
    release(held);
    settle(Millis(300));
    ASSERT_NE(visible("held_target_dialog"), nullptr);
    saveScreenshot(app.window(), "held_target_question");
    QTest::mouseClick(visible("held_target_cancel"), Qt::LeftButton);
    settle(Millis(300));
    EXPECT_EQ(visible("held_target_dialog"), nullptr);
    EXPECT_EQ(heldRuns, 0);

    QTest::mouseClick(held, Qt::LeftButton);
    settle(Millis(300));
    QWidget* dialog = visible("held_target_dialog");
    ASSERT_NE(dialog, nullptr);
    QWidget* scrim = dialog->parentWidget();
    // Clicks near the bottom left corner of the dialog's parent, outside the dialog itself, which
    // must close it like the cancel button.
    QTest::mouseClick(scrim, Qt::LeftButton, Qt::NoModifier, QPoint(4, scrim->height() - 4));
    settle(Millis(300));
    EXPECT_EQ(visible("held_target_dialog"), nullptr);
    EXPECT_EQ(heldRuns, 0);

    // The keyboard leads to the same question, and Space alone doesn't run the action.
    QTest::keyClick(held, Qt::Key_Space);
    settle(Millis(300));
    ASSERT_NE(visible("held_target_confirm"), nullptr);
    QTest::mouseClick(visible("held_target_confirm"), Qt::LeftButton);
    settle(Millis(300));
    // One run over three openings of the question: cancelling and clicking outside added none.
    EXPECT_EQ(heldRuns, 1);
    EXPECT_EQ(visible("held_target_dialog"), nullptr);
}

TEST_F(Targets, FramedTilesTapLongPressAndFade) {
    QTest::mouseClick(framed, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    press(framed);
    // Waits exactly the long-press time, so the callback has to come at the limit and not after
    // it.
    settle(FramedTarget::kLongPress);
    release(framed);
    EXPECT_EQ(longPresses, 1);
    EXPECT_EQ(taps, 1);  // a long press is no tap

    EXPECT_FALSE(framed->isDimmed());
    EXPECT_TRUE(untapped->isDimmed());
    EXPECT_TRUE(faded->isDimmed());
    EXPECT_EQ(faded->size(), QSize(120, 120));
    EXPECT_EQ(framed->toolTip(), "Processor");
    EXPECT_TRUE(held->tile()->toolTip().isEmpty());
    // The locked tile must add nothing, so the total of 2 checked below comes from the faded tile
    // alone.
    QTest::mouseClick(untapped, Qt::LeftButton);
    QTest::mouseClick(faded, Qt::LeftButton);
    EXPECT_EQ(taps, 2);  // the faded tile still taps
    press(framed);
    settle(Millis(100));
    saveScreenshot(app.window(), "framed_targets");
    release(framed);
}

}  // namespace
}  // namespace quorvalen::testing
