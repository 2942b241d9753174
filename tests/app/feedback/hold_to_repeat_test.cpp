/*
 * Measures how many steps a held button gives, with a virtual clock in place of real waiting. The
 * fixture builds the button through make, then presses, advances and releases, and reads the steps
 * counter. A hold counts through its ticks, a short tap through the click on release, and one
 * press must never count both ways.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "support/virtual_scheduler.h"
#include "widgets/hold_to_repeat_button.h"

namespace quorvalen {
namespace {

class HoldToRepeatTest : public ::testing::Test {
protected:
    void make(HoldToRepeatTiming timing = {}) {
        // The builder receives the callback to run on a press and wires it to clicked. The raw
        // pointer kept here must not be used once holder is reset.
        holder = std::make_unique<HoldToRepeatButton>(
            scheduler, [this] { ++steps; },
            [this](std::function<void()> onPressed) {
                button = new QPushButton("+");
                QObject::connect(button, &QPushButton::clicked, onPressed);
                return button;
            },
            timing);
        holder->show();
    }
    // Presses, holds for the time, releases; returns the steps this gave.
    int hold(Millis duration) {
        const int before = steps;
        QTest::mousePress(button, Qt::LeftButton);
        scheduler.advance(duration);
        // The release makes QPushButton emit clicked. A tap of 299 ms gets its one step from that;
        // after 300 ms the tick has given it and the click must add none.
        QTest::mouseRelease(button, Qt::LeftButton);
        scheduler.runDue();
        return steps - before;
    }

    // Declared before holder, so it is destroyed after the widget that was given it.
    testing::VirtualScheduler scheduler;
    std::unique_ptr<HoldToRepeatButton> holder;
    QPushButton* button = nullptr;
    int steps = 0;
};

TEST_F(HoldToRepeatTest, StepsForHoldsOfEachLength) {
    make();
    struct Case {
        int heldMs;
        int steps;
    };
    // Ticks at 300 + 120 k: one step each below 1200 ms, two below 2500 ms, three after.
    const Case cases[] = {
        {0, 1},   {100, 1}, {299, 1},  {300, 1},  {350, 1},   {419, 1},  {420, 2},
        {1199, 8}, {1260, 10}, {2460, 30}, {2580, 33}, {3000, 42},
    };
    // For 1260 ms: eight ticks from 300 to 1140 give 8, the one at 1260 gives 2, in all 10. By
    // 2460 ten more ticks of 2 make 30, and the four from 2580 to 2940 add 12 for 42.
    for (const Case& c : cases) EXPECT_EQ(hold(Millis(c.heldMs)), c.steps) << c.heldMs << " ms";
}

TEST_F(HoldToRepeatTest, TicksSpeedUpFrom1200AndFrom2500ms) {
    make();
    QTest::mousePress(button, Qt::LeftButton);
    int last = 0;
    // Takes an absolute time and returns the steps since the previous call, which may span several
    // ticks: 2460 covers ten ticks of two.
    auto tickGives = [&](int atMs) {
        scheduler.advance(Millis(atMs) - scheduler.now());
        const int given = steps - last;
        last = steps;
        return given;
    };
    EXPECT_EQ(tickGives(300), 1);
    EXPECT_EQ(tickGives(1140), 7);
    EXPECT_EQ(tickGives(1260), 2);
    EXPECT_EQ(tickGives(2460), 20);
    EXPECT_EQ(tickGives(2580), 3);
    QTest::mouseRelease(button, Qt::LeftButton);
    scheduler.advance(Millis(1000));
    EXPECT_EQ(steps - last, 0) << "the release that ends a hold adds no step";
}

TEST_F(HoldToRepeatTest, WithoutSpeedUpEveryTickIsOneStep) {
    make(HoldToRepeatTiming::withoutSpeedUp());
    // Ticks at 300 + 120 k up to 2940 ms are k = 0 to 22, so 23.
    EXPECT_EQ(hold(Millis(3000)), 23);
}

TEST_F(HoldToRepeatTest, ACancelStopsTheRepeatAndLeavesNoSuppression) {
    make();
    QTest::mousePress(button, Qt::LeftButton);
    scheduler.advance(Millis(500));
    EXPECT_EQ(steps, 2);
    QEvent cancel(QEvent::TouchCancel);
    QCoreApplication::sendEvent(button, &cancel);
    scheduler.advance(Millis(1000));
    EXPECT_EQ(steps, 2);
    // The button still thinks it is down; end that press outside it, which is no click.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-5, -5));
    // A suppression left over from the cancelled hold would swallow this click and give 0.
    EXPECT_EQ(hold(Millis(50)), 1) << "the next tap counts";
}

TEST_F(HoldToRepeatTest, NoStepAfterTheButtonIsGone) {
    make();
    QTest::mousePress(button, Qt::LeftButton);
    scheduler.advance(Millis(310));
    EXPECT_EQ(steps, 1);
    // Destroys the button in mid-press, with the next tick due at 420 ms.
    holder.reset();
    scheduler.advance(Millis(2000));
    EXPECT_EQ(steps, 1);
}

}  // namespace
}  // namespace quorvalen
