/*
 * Exercises the lock, panic, limiter, master volume and sound state widgets in shown windows, with
 * mouse, touch, keyboard and accessibility input. Holds and animations run on a VirtualScheduler,
 * so tests move time forward by exact amounts and do not wait for it. The lock tests share
 * LockRig, whose button shows either a padlock or a rail depending on the lock. Because that
 * control is swapped when the lock changes, tests settle the rig and then look the control up
 * again.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QPointingDevice>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "navigation/route.h"
#include "screens/kivo_dj/safety/kivo_limiter_face.h"
#include "screens/kivo_dj/safety/kivo_limiter_status_block.h"
#include "screens/kivo_dj/safety/kivo_lock_button.h"
#include "screens/kivo_dj/safety/kivo_master_volume_block.h"
#include "screens/kivo_dj/safety/kivo_sound_state_panel.h"
#include "screens/kivo_dj/safety/kivo_panic_button.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_fader.h"
#include "screens/kivo_dj/widgets/kivo_touch_lock_gate.h"
#include "desk_window.h"
#include "support/screenshots.h"
#include "support/virtual_scheduler.h"

namespace quorvalen {
namespace {

using testing::deskWindow;

// Made once and kept for the whole run, so the tests that touch the screen share one device.
QPointingDevice* touchScreen() {
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

struct LockRig {
    // The scheduler and the lock are declared before the window, so the button inside the window
    // is destroyed while both still exist.
    testing::VirtualScheduler scheduler;
    KivoTouchLock lock{[] {}};
    std::unique_ptr<QWidget> window = deskWindow(520, 220, AppLocale::english());
    KivoLockButton* button = nullptr;

    explicit LockRig(double railLength = 265) {
        button = new KivoLockButton(lock, railLength, 52, scheduler, window.get());
        button->move(16, 16);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Null while the rail is shown, just as rail() is null while the padlock is shown. The pointer
    // goes stale when the lock changes, so fetch it again after settle().
    OpenPadlock* padlock() const { return window->findChild<OpenPadlock*>("kivoLockOpen"); }
    UnlockRail* rail() const { return window->findChild<UnlockRail*>("kivoLockRail"); }
    // The second call carries out deferred deletes, which processEvents leaves queued outside an
    // event loop. Without it a control that has been replaced could still be found by name.
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST(OpenPadlock, OneSecondOfHoldingInsideTheSquareLocks) {
    LockRig rig;
    OpenPadlock* padlock = rig.padlock();
    ASSERT_NE(padlock, nullptr);
    QTest::mousePress(padlock, Qt::LeftButton, {}, QPoint(24, 24));
    // 900 of the 1000 ms needed, so the ring is at about 0.9 and the lock must still be open after
    // the release.
    rig.scheduler.advance(Millis(900));
    EXPECT_GT(padlock->held(), 0.8);
    ASSERT_TRUE(testing::saveScreenshot(*rig.window, "kivo_lock_padlock_held"));
    QTest::mouseRelease(padlock, Qt::LeftButton, {}, QPoint(24, 24));
    rig.settle();
    EXPECT_FALSE(rig.lock.locked());
    EXPECT_EQ(padlock->held(), 0) << "letting go empties the ring";

    QTest::mousePress(padlock, Qt::LeftButton, {}, QPoint(24, 24));
    // The square is 48 wide, so x 47 is its last column and still inside, while x 49 in the next
    // move is outside.
    QTest::mouseMove(padlock, QPoint(47, 40));
    rig.scheduler.advance(Millis(500));
    EXPECT_GT(padlock->held(), 0.4) << "moving inside keeps it filling";
    QTest::mouseMove(padlock, QPoint(49, 40));
    EXPECT_EQ(padlock->held(), 0) << "one pixel outside drops the hold";
    QTest::mouseRelease(padlock, Qt::LeftButton, {}, QPoint(49, 40));

    // A second finger changes nothing; the first one's second of holding locks.
    QTest::touchEvent(rig.window.get(), touchScreen()).press(1, padlock->mapTo(rig.window.get(), QPoint(20, 20)));
    // 400 ms here and 600 ms after the second finger make exactly the one second needed. Had the
    // second finger started the hold again, only 600 ms would count and the lock would stay open.
    rig.scheduler.advance(Millis(400));
    QTest::touchEvent(rig.window.get(), touchScreen()).stationary(1).press(2, padlock->mapTo(rig.window.get(), QPoint(30, 30)));
    QTest::touchEvent(rig.window.get(), touchScreen()).stationary(1).release(2, padlock->mapTo(rig.window.get(), QPoint(30, 30)));
    EXPECT_EQ(padlock->heldPointer(), 1);
    rig.scheduler.advance(Millis(600));
    rig.settle();
    EXPECT_TRUE(rig.lock.locked());
    ASSERT_NE(rig.rail(), nullptr) << "the locked control is the rail";
}

// A key press needs no holding: the lock closes without the scheduler being moved.
TEST(OpenPadlock, KeyboardActivationLocksAtOnce) {
    LockRig rig;
    rig.padlock()->setFocus();
    QTest::keyClick(rig.padlock(), Qt::Key_Space);
    EXPECT_TRUE(rig.lock.locked());
}

TEST(UnlockRail, ThumbAndTravelFollowTheRailLength) {
    struct Case {
        double length, height;
        bool text;
        double thumb, travel;
    };
    // The travel is the length less a margin of 4 at each end and less the thumb: 239 - 8 - 48 =
    // 183, 240 - 8 - 64 = 168, 120 - 8 - 48 = 64. From length 240 on the text is shown and the
    // thumb grows from 48 to 64.
    const Case cases[] = {{239, 52, false, 48, 183}, {240, 52, true, 64, 168}, {120, 48, false, 48, 64}};
    testing::VirtualScheduler scheduler;
    KivoTouchLock lock{[] {}};
    for (const Case& c : cases) {
        UnlockRail rail(lock, c.length, c.height, scheduler);
        EXPECT_EQ(rail.isTextShown(), c.text) << c.length;
        EXPECT_EQ(rail.thumbWidth(), c.thumb) << c.length;
        EXPECT_EQ(rail.travel(), c.travel) << c.length;
        EXPECT_EQ(rail.thumbRect(), QRectF(4, 4, c.thumb, c.height - 8)) << c.length;
    }
}

TEST(UnlockRail, DraggingToTheEndAndLettingGoUnlocks) {
    LockRig rig;
    rig.lock.lock();
    rig.settle();
    UnlockRail* rail = rig.rail();
    ASSERT_NE(rail, nullptr);
    // For the rig's rail of 265 this is 265 - 8 - 64 = 193. A drag of 0.99 is cut to 191 whole
    // pixels, and 191 / 193 is still within the 0.01 allowed below.
    const double travel = rail->travel();
    const QPoint start = rail->thumbRect().center().toPoint();
    QTest::mousePress(rail, Qt::LeftButton, {}, start);
    QTest::mouseMove(rail, start + QPoint(int(travel * 0.99), 0));
    EXPECT_NEAR(rail->travelled(), 0.99, 0.01);
    QTest::mouseRelease(rail, Qt::LeftButton, {}, start + QPoint(int(travel * 0.99), 0));
    // The thumb slides back over time, so the scheduler has to move before the travel reads 0.
    rig.scheduler.advance(Millis(250));
    EXPECT_EQ(rail->travelled(), 0) << "short of the end it goes back";
    EXPECT_TRUE(rig.lock.locked());

    QTest::mousePress(rail, Qt::LeftButton, {}, start);
    // Goes 30 pixels past the end to show that the travel stops at 1. Unlocking waits for the
    // release, so a finger that reached the end can still turn back.
    QTest::mouseMove(rail, start + QPoint(int(travel) + 30, 0));
    EXPECT_EQ(rail->travelled(), 1);
    EXPECT_TRUE(rig.lock.locked()) << "reaching the end while dragging does not unlock yet";
    QTest::mouseRelease(rail, Qt::LeftButton, {}, start + QPoint(int(travel) + 30, 0));
    EXPECT_FALSE(rig.lock.locked());
}

TEST(UnlockRail, FourStepsUnlockAndLeavingTheRailStartsOver) {
    LockRig rig;
    rig.lock.lock();
    rig.settle();
    UnlockRail* rail = rig.rail();
    auto* other = new QPushButton("other", rig.window.get());
    other->move(16, 160);
    other->show();
    rail->setFocus(Qt::TabFocusReason);
    QTest::keyClick(rail, Qt::Key_Left);
    EXPECT_EQ(rail->steps(), 0) << "no step back from the start";
    QTest::keyClick(rail, Qt::Key_Right);
    QTest::keyClick(rail, Qt::Key_Right);
    // Each key step is a quarter of the way, but the thumb gets there by animation. The scheduler
    // has to run before travelled() shows the 0.5 of two steps.
    rig.scheduler.advance(Millis(200));
    EXPECT_DOUBLE_EQ(rail->travelled(), 0.5);
    ASSERT_TRUE(testing::saveScreenshot(*rig.window, "kivo_lock_rail_half"));
    // Losing the focus sets the steps back to 0, so half-finished steps cannot be completed by a
    // stray key press later.
    other->setFocus(Qt::TabFocusReason);
    rig.scheduler.advance(Millis(200));
    EXPECT_EQ(rail->steps(), 0);
    EXPECT_EQ(rail->travelled(), 0) << "leaving the rail sends it back";

    rail->setFocus(Qt::TabFocusReason);
    // Three new steps from 0 give 75%. The spoken value is read with no time passed, so it follows
    // the steps and not the moving thumb.
    for (int i = 0; i < 3; ++i) QTest::keyClick(rail, Qt::Key_Right);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(rail);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(QAccessible::Value), "75%");
    EXPECT_EQ(node->role(), QAccessible::Slider);
    EXPECT_TRUE(rig.lock.locked());
    // The last step comes through the accessibility action and not a key, which shows that both
    // add to the same count.
    node->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_FALSE(rig.lock.locked()) << "the fourth step unlocks";
    rig.settle();
    EXPECT_NE(rig.padlock(), nullptr);
}

// The list of actions is asked for again after each step, because it depends on where the rail
// stands: decrease is missing at 0, appears after one step and goes away when that step is undone.
TEST(UnlockRail, AccessibleDecreaseIsOfferedOnlyAfterAStep) {
    LockRig rig;
    rig.lock.lock();
    rig.settle();
    UnlockRail* rail = rig.rail();
    ASSERT_NE(rail, nullptr);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(rail);
    ASSERT_NE(node, nullptr);
    QAccessibleActionInterface* actions = node->actionInterface();
    ASSERT_NE(actions, nullptr);
    const QString decrease = QAccessibleActionInterface::decreaseAction();
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::increaseAction()));
    EXPECT_FALSE(actions->actionNames().contains(decrease)) << "none at 0 %";
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(rail->steps(), 1);
    EXPECT_TRUE(actions->actionNames().contains(decrease));
    actions->doAction(decrease);
    EXPECT_EQ(rail->steps(), 0);
    EXPECT_FALSE(actions->actionNames().contains(decrease));
    EXPECT_TRUE(rig.lock.locked());
}

TEST(UnlockRail, SpokenValueFollowsTheLanguage) {
    testing::VirtualScheduler scheduler;
    KivoTouchLock lock{[] {}};
    const std::pair<AppLocale, QString> cases[] = {
        {AppLocale::english(), "25%"}, {AppLocale::spanish(), "25 %"}, {AppLocale::brazilianPortuguese(), "25 %"}};
    // The rail gets its language from the window it is made in, so each locale needs its own
    // window. One step of four gives the 25.
    for (const auto& [locale, shown] : cases) {
        auto window = deskWindow(300, 80, locale);
        auto* rail = new UnlockRail(lock, 265, 52, scheduler, window.get());
        EXPECT_EQ(rail->valueText(1), shown) << locale.toString().toStdString();
    }
}

TEST(KivoTouchLockGate, TouchesOnALockedRegionRemindOnceButNotOnTheLockControl) {
    LockRig rig;
    int panics = 0;
    auto* panic = new KivoPanicButton(KivoPanicForm::usual, [&] { ++panics; }, {}, rig.window.get());
    panic->setGeometry(340, 16, 160, 52);
    auto* region = new QWidget;
    region->setMinimumSize(200, 100);
    auto* gate = new KivoTouchLockGate(rig.lock, region, rig.window.get());
    gate->setGeometry(16, 100, 480, 100);
    gate->show();
    panic->show();
    rig.lock.lock();
    rig.settle();
    // Clicks are sent to the native window and not to a widget, so they are routed as real ones
    // are. Sent straight to the panic button or the rail, they would skip the choice of target
    // that is tested here.
    QWindow* handle = rig.window->windowHandle();
    QTest::mouseClick(handle, Qt::LeftButton, {}, panic->geometry().center());
    EXPECT_EQ(panics, 1) << "the panic button stays usable";
    // Ten pixels from the right end, away from the thumb, which rests at the left. The click
    // therefore lands on the lock control without starting a drag.
    const QPoint onRail = rig.rail()->mapTo(rig.window.get(), QPoint(rig.rail()->width() - 10, 20));
    QTest::mouseClick(handle, Qt::LeftButton, {}, onRail);
    EXPECT_FALSE(rig.lock.reminding()) << "neither the panic button nor the rail raise the pill";
    auto* pill = rig.window->findChild<ReminderPill*>("kivoLockReminder");
    // The pill may not have been made yet at this point, so a missing one counts as hidden.
    EXPECT_TRUE(!pill || pill->isHidden());

    QTest::touchEvent(rig.window.get(), touchScreen()).press(3, gate->geometry().center());
    QTest::touchEvent(rig.window.get(), touchScreen()).release(3, gate->geometry().center());
    EXPECT_TRUE(rig.lock.reminding());
    pill = rig.window->findChild<ReminderPill*>("kivoLockReminder");
    ASSERT_NE(pill, nullptr);
    EXPECT_TRUE(pill->isVisible());
    // The pill hangs 10 pixels below the lower left corner of the lock button, in window
    // coordinates.
    const QPoint corner = rig.button->mapTo(rig.window.get(), QPoint(0, rig.button->height() + 10));
    EXPECT_EQ(pill->pos(), corner);
    ASSERT_TRUE(testing::saveScreenshot(*rig.window, "kivo_lock_reminder_pill"));

    rig.lock.unlock();
    rig.settle();
    EXPECT_TRUE(pill->isHidden()) << "unlocking hides the pill";
}

TEST(KivoTouchLockGate, AHeldFaderIsCancelledAndTheRouteKeepsItsPage) {
    testing::VirtualScheduler scheduler;
    KivoTouchLock lock{[] {}};
    auto window = deskWindow(200, 320);
    std::vector<double> asked;
    auto* fader = new KivoFader(0.5, [&](double v) { asked.push_back(v); }, "Volume", Qt::Vertical, Qt::white);
    auto* gate = new KivoTouchLockGate(lock, fader, window.get());
    gate->setGeometry(window->rect());
    Route route("/kivo-dj", RouteKind::page, nullptr);
    // The route asks the window for a locked gate at each attempt to go back, so the answer
    // changes with the lock and nothing has to be registered again.
    route.setPopGuard([&] { return !KivoTouchLockGate::anyLockedUnder(window.get()); });
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    const QPoint cap = fader->capRect().center().toPoint();
    QTest::mousePress(fader, Qt::LeftButton, {}, cap);
    QTest::mouseMove(fader, cap - QPoint(0, 20));
    QTest::mouseMove(fader, cap - QPoint(0, 40));
    // The number of reports so far is kept, and any further report after the lock would show that
    // the drag lived on.
    const std::size_t beforeLock = asked.size();
    ASSERT_GT(beforeLock, 0u);
    EXPECT_EQ(gate->pointersDown(), 1);
    EXPECT_TRUE(route.allowsBackPop());
    lock.lock();
    EXPECT_EQ(gate->pointersDown(), 0);
    EXPECT_FALSE(route.allowsBackPop()) << "back does nothing while locked";
    // Unlocked before the last move, so that a locked gate cannot be what stops it. Only a drag
    // cancelled at the moment of locking explains the missing report.
    lock.unlock();
    EXPECT_TRUE(route.allowsBackPop());
    // The finger never lifted; had the drag not been cancelled, this move would go on dragging.
    QTest::mouseMove(fader, cap - QPoint(0, 80));
    EXPECT_EQ(asked.size(), beforeLock) << "the held fader was cancelled";
}

TEST(KivoPanicButton, EachFormCallsItsActionAndSizesItsWord) {
    struct Case {
        KivoPanicForm form;
        bool withResume;
        int panics, resumes;
        const char* shot;
    };
    // In the silent form a tap resumes if there is something to resume with; otherwise it calls
    // panic, as the last case shows. The usual and fading forms call panic even when a resume
    // action is given.
    const Case cases[] = {{KivoPanicForm::usual, true, 1, 0, "kivo_panic_usual"},
                          {KivoPanicForm::fading, true, 1, 0, "kivo_panic_fading"},
                          {KivoPanicForm::silent, true, 0, 1, "kivo_panic_silent"},
                          {KivoPanicForm::silent, false, 1, 0, nullptr}};
    for (const Case& c : cases) {
        auto window = deskWindow(240, 72, AppLocale::english());
        int panics = 0, resumes = 0;
        // Stays empty when the case has no resume action, and the button has to tell an empty
        // function from a set one.
        std::function<void()> resume;
        if (c.withResume) resume = [&] { ++resumes; };
        auto* button = new KivoPanicButton(c.form, [&] { ++panics; }, resume, window.get());
        button->setObjectName("kivoDjPanic");
        button->setGeometry(10, 10, 216, 52);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(panics, c.panics) << int(c.form);
        EXPECT_EQ(resumes, c.resumes) << int(c.form);
        EXPECT_EQ(c.form == KivoPanicForm::silent, window->findChild<QWidget*>("kivoPanicReturn") != nullptr);
        if (c.shot) ASSERT_TRUE(testing::saveScreenshot(*window, c.shot));
    }

    auto window = deskWindow(240, 72, AppLocale::english());
    auto* button = new KivoPanicButton(KivoPanicForm::usual, [] {}, {}, window.get());
    window->show();
    // The word is sized by the width left for content, which is the button's width less 16. At 199
    // it gets 16 pixels and from 200 on it gets 20, so the pair stands on both sides of the
    // switch.
    const std::pair<int, int> widths[] = {{199, 16}, {200, 20}};
    for (const auto& [content, size] : widths) {
        button->setGeometry(0, 0, content + 16, 52);
        EXPECT_EQ(button->word()->font().pixelSize(), size) << content;
    }
}

TEST(KivoLimiterStatusBlock, FollowsItsOwnActivityAndTheFaceShowsTheFraction) {
    testing::VirtualScheduler scheduler;
    LimiterReadingHolder readings;
    auto window = deskWindow(420, 200, AppLocale::english());
    auto* column = new QVBoxLayout(window.get());
    int taps = 0;
    auto* block = new KivoLimiterStatusBlock(readings, scheduler, window.get());
    auto* text = new KivoLimiterFace(0.5, [&] { ++taps; }, KivoLimiterForm::text, window.get());
    auto* icon = new KivoLimiterFace(1.4, [&] { ++taps; }, KivoLimiterForm::icon, window.get());
    auto* faces = new QHBoxLayout;
    faces->addWidget(text);
    faces->addWidget(icon);
    faces->addStretch();
    column->addWidget(block);
    column->addLayout(faces);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(block->stateWord()->text(), "idle");
    // A reading of 6 fills half the bar and turns the word to working at once, with no scheduler
    // time passing.
    readings.set({6, 0, 0});
    EXPECT_EQ(block->stateWord()->text(), "working");
    EXPECT_NEAR(block->bar()->fillWidth() / block->bar()->width(), 0.5, 0.01);
    QCoreApplication::processEvents();
    ASSERT_TRUE(testing::saveScreenshot(*window, "kivo_limiter_status_and_faces"));
    // With no new reading for a second the block falls back to idle by itself.
    scheduler.advance(Millis(1000));
    EXPECT_EQ(block->stateWord()->text(), "idle");

    EXPECT_EQ(icon->size(), QSize(48, 48));
    EXPECT_EQ(icon->bar()->fillWidth(), icon->bar()->width()) << "a fraction above 1 fills the bar";
    EXPECT_EQ(icon->bar()->height(), 4);
    QTest::mouseClick(text, Qt::LeftButton);
    QTest::mouseClick(icon, Qt::LeftButton);
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(icon)->text(QAccessible::Name), "Limiter working");
}

}  // namespace
}  // namespace quorvalen

namespace quorvalen {
namespace {

TEST(KivoMasterVolumeBlock, TheStartMarkStandsLevelWithTheCapAtTheStartPosition) {
    auto window = testing::deskWindow(420, 320, AppLocale::english());
    std::vector<double> moved;
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Both ends of the fader are tried, since a mark placed by the plain height of the fader would
    // be off by 24 there, in opposite directions.
    for (double start : {0.0, 1.0}) {
        auto* block = new KivoMasterVolumeBlock(MasterReading{0.5, start, 0.6}, [&](double v) { moved.push_back(v); },
                                                window.get());
        block->setGeometry(0, 0, 150, 300);
        block->show();
        ASSERT_TRUE(block->isWide()) << "150 holds the marks beside the meter in English";
        QWidget* mark = block->findChild<QWidget*>("kivoMasterStartMark");
        const QRect fader = block->fader()->geometry();
        // QRect::center() rounds down, and adding 1 gives the true middle for an even height: a
        // mark at y 0 and 10 high has its center at 4 and its middle at 5.
        const int middle = mark->geometry().center().y() + 1;
        // QRect::bottom() is the last row inside, so + 1 gives the lower edge. The cap's middle
        // stays 24 inside that edge at position 0 and 24 below the top at position 1.
        if (start == 0) EXPECT_EQ(middle, fader.bottom() + 1 - 24);
        else EXPECT_EQ(middle, fader.top() + 24);
        // Each pass builds its own block, and deleting it here keeps it out of the picture saved
        // at the end.
        delete block;
    }
    auto* narrow = new KivoMasterVolumeBlock(MasterReading{0.5, 0.25, 0.6}, [](double) {}, window.get());
    // One pixel less than inlineWidth() is enough to switch to the narrow form, where a tick takes
    // the place of the mark beside the meter.
    narrow->setGeometry(0, 0, narrow->inlineWidth() - 1, 300);
    narrow->show();
    EXPECT_FALSE(narrow->isWide());
    EXPECT_TRUE(narrow->findChild<QWidget*>("kivoMasterStartTick")->isVisible());
    auto* wide = new KivoMasterVolumeBlock(MasterReading{0.7, 0.25, 0.6}, [](double) {}, window.get());
    wide->setGeometry(160, 0, 150, 300);
    wide->show();
    ASSERT_TRUE(testing::saveScreenshot(*window, "kivo_master_volume_narrow_and_wide"));
}

}  // namespace
}  // namespace quorvalen

namespace quorvalen {
namespace {

TEST(KivoSoundStatePanel, HoldsTheBlocksAndAnOutputCellOnlyWhenGiven) {
    testing::VirtualScheduler scheduler;
    LimiterReadingHolder readings;
    readings.set({6, 0, 0});
    for (KivoStageForm form : {KivoStageForm::tabletWide, KivoStageForm::phone}) {
        const bool phone = form == KivoStageForm::phone;
        auto window = testing::deskWindow(phone ? 390 : 760, 420, AppLocale::english());
        auto* master = new KivoMasterVolumeBlock(MasterReading{0.6, 0.4, 0.5}, [](double) {}, window.get());
        auto* limiter = new KivoLimiterStatusBlock(readings, scheduler, window.get());
        // Left empty on the phone, and an empty builder must give no output cell at all.
        KivoSoundStatePanel::CellBuilder output;
        if (!phone) output = [] {
            auto* cell = new QLabel("Output: speaker");
            cell->setObjectName("outputCell");
            cell->setStyleSheet("color: white;");
            return cell;
        };
        auto* panel = new KivoSoundStatePanel(form, master, limiter, output, {}, window.get());
        // The phone panel is given its size, while the wide one is only moved and has to come to
        // 720 by 380 by itself.
        if (phone) panel->setGeometry(0, 0, 390, 420);
        else panel->move(20, 20);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The master block was made without a size, so its width of 128 or 150 comes from the
        // panel's arrangement for each form.
        EXPECT_EQ(master->width(), phone ? 128 : 150);
        EXPECT_EQ(window->findChild<QWidget*>("outputCell") != nullptr, !phone);
        if (!phone) EXPECT_EQ(panel->size(), QSize(720, 380));
        ASSERT_TRUE(testing::saveScreenshot(*window, phone ? "kivo_sound_state_phone" : "kivo_sound_state_wide"));
    }
}

}  // namespace
}  // namespace quorvalen
