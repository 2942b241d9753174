/*
 * Exercises the home stage, its dock, cards, doors and painting on a virtual clock. A StageRig
 * supplies the stage with a host widget, a navigator and a scheduler, so a test acts first (pick,
 * wheel, pointer or key), then moves time with advance(), then reads positions, ticking states or
 * route names. Passing false as the rig's third argument gives a quiet stage, where turns land at
 * once and no waiting is needed. Pictures are either saved as screenshots or compared pixel by
 * pixel within small tolerances.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QPointingDevice>
#include <QSemaphore>
#include <QThreadPool>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "screens/initial/home_door.h"
#include "screens/initial/home_grow_route.h"
#include "screens/initial/stage/stage_dock.h"
#include "screens/initial/stage/stage_preview.h"
#include "screens/initial/stage/stage_room.h"
#include "services/haptic_feedback.h"
#include "stage_rig.h"
#include "support/screenshots.h"

namespace quorvalen {
namespace {

using testing::StageRig;
using testing::saveScreenshot;

// Counts paint events of a widget and everything under it.
class PaintCounter : public QObject {
public:
    // Filters go on the widgets that exist at this moment, so a child created later is not
    // counted. Qt drops the filters when the counter is destroyed, which lets a loop make a fresh
    // one for each case.
    explicit PaintCounter(QWidget* root) {
        root->installEventFilter(this);
        for (QWidget* child : root->findChildren<QWidget*>()) child->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        // False passes the event on to its widget; true would swallow the paint that is being
        // counted.
        return false;
    }
};

// The mouse over a dock button until it has grown and shows its tip.
void hoverDockButton(StageRig& rig, int index) {
    StageDock* dock = rig.stage->dock();
    // The index must belong to a button the dock has already made, since the result is used
    // without a null check.
    QWidget* button = dock->findChild<QWidget*>(QStringLiteral("stage-dock-button-%1").arg(index));
    const QPointF at = dock->buttonRect(index).center();
    // The two events use different coordinates: the enter is local to the button, while the move
    // goes to the dock and is local to that, at the centre buttonRect() gives. Both are sent
    // synchronously, so the dock has handled them before the clock moves.
    QEnterEvent enter(button->rect().center(), button->rect().center(), button->mapToGlobal(button->rect().center()));
    QApplication::sendEvent(button, &enter);
    QMouseEvent move(QEvent::MouseMove, at, at, dock->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier,
                     QPointingDevice::primaryPointingDevice());
    QApplication::sendEvent(dock, &move);
    // Time for the growth and the tip to finish: the screenshot test expects a scale above 1.4 and
    // a tip opacity of exactly 1 after this call.
    rig.scheduler.advance(Millis(200));
}

// Sends one wheel event to the middle of the target. A negative y in angle is a turn towards the
// user, which steps the stage forward; leaving pixels out sends a null pixel delta, as a plain
// notched mouse does.
void sendWheel(QWidget* target, QPoint angle, QPoint pixels = {}) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    // Qt takes the pixel delta before the angle delta, the reverse of this helper's own
    // parameters. Both are QPoint, so swapping them would still compile.
    QWheelEvent event(at, target->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(target, &event);
}

// Follows the running sum of wheel deltas. 30 + 30 = 60 passes 50 and steps to 1; the next 60
// comes at the same instant and has to wait for the 260 ms gap.
TEST(HomeStageTurns, TheWheelStepsOncePastFiftyAndAtMostEvery260Ms) {
    StageRig rig({1280, 720}, true, false);
    HomeStage& stage = *rig.stage;
    stage.wheel(30);
    EXPECT_DOUBLE_EQ(stage.position(), 0);
    stage.wheel(30);
    EXPECT_DOUBLE_EQ(stage.position(), 1);
    stage.wheel(30);
    stage.wheel(30);
    EXPECT_DOUBLE_EQ(stage.position(), 1);  // too soon after the last step
    rig.scheduler.advance(Millis(259));
    // At 259 ms the sum is 61 and still held back. One millisecond later another 1 steps to 2, so
    // deltas that arrive during the wait are kept rather than dropped.
    stage.wheel(1);
    EXPECT_DOUBLE_EQ(stage.position(), 1);
    rig.scheduler.advance(Millis(1));
    stage.wheel(1);
    EXPECT_DOUBLE_EQ(stage.position(), 2);
    rig.scheduler.advance(Millis(1000));
    // 20 - 10 + 25 = 35 stays under 50. It also shows that a step clears the sum: with the earlier
    // 62 left over, the first of these would have turned the stage.
    stage.wheel(20);
    stage.wheel(-10);
    stage.wheel(25);
    EXPECT_DOUBLE_EQ(stage.position(), 2);  // 35 in all never steps

    // Events: one notch down steps forward; pixel deltas win over angles; a notch up goes back.
    rig.scheduler.advance(Millis(1000));
    sendWheel(stage.carousel(), {0, -120});
    EXPECT_DOUBLE_EQ(stage.position(), 3);
    rig.scheduler.advance(Millis(300));
    // The angle alone would step forward to 4; the positive pixel delta takes its place and turns
    // back from 3 to 2.
    sendWheel(stage.carousel(), {0, -120}, {0, 60});
    EXPECT_DOUBLE_EQ(stage.position(), 2);
    rig.scheduler.advance(Millis(300));
    // A sideways -200 against an upward 40: the horizontal part decides, so the stage goes forward
    // although the vertical part points back.
    sendWheel(stage.carousel(), {-200, 40});
    EXPECT_DOUBLE_EQ(stage.position(), 3);
}

// On a quiet stage the position is checked straight after each action, without advancing the
// clock. Key_Up stands for a key the carousel does not turn on.
TEST(HomeStageTurns, QuietPicksKeysAndStepsTurnAtOnce) {
    StageRig rig({1280, 720}, true, false);
    HomeStage& stage = *rig.stage;
    EXPECT_TRUE(stage.quiet());
    EXPECT_DOUBLE_EQ(stage.introValue(), 1);
    stage.pick(2);
    EXPECT_DOUBLE_EQ(stage.position(), 2);
    EXPECT_FALSE(stage.turning());
    QTest::keyClick(stage.carousel(), Qt::Key_Right);
    EXPECT_DOUBLE_EQ(stage.position(), 3);
    QTest::keyClick(stage.carousel(), Qt::Key_Left);
    QTest::keyClick(stage.carousel(), Qt::Key_Left);
    EXPECT_DOUBLE_EQ(stage.position(), 1);
    QTest::keyClick(stage.carousel(), Qt::Key_Up);
    EXPECT_DOUBLE_EQ(stage.position(), 1);
    // The dock picks through the stage.
    QTest::mouseClick(stage.dock()->findChild<QWidget*>("stage-dock-button-3"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(stage.position(), 3);
    EXPECT_FALSE(stage.anythingTicks());
}

// With animations on, a turn starts at once but needs the clock: pick(1) is past 0.9 after 400 ms
// and exactly on 1 by 880 ms. The exact comparison matters, as a turn must end on a whole position
// and not merely near it.
TEST(HomeStageTurns, TurnsRunOnTheClock) {
    StageRig rig;
    rig.settle();
    HomeStage& stage = *rig.stage;
    stage.pick(1);
    EXPECT_TRUE(stage.turning());
    rig.scheduler.advance(Millis(400));
    EXPECT_GT(stage.position(), 0.9);
    rig.scheduler.advance(Millis(480));
    EXPECT_DOUBLE_EQ(stage.position(), 1);
    EXPECT_FALSE(stage.turning());
    stage.step(-1);
    rig.scheduler.advance(Millis(520));
    EXPECT_DOUBLE_EQ(stage.position(), 0);
    // From 0 among four entries, entry 2 is two steps away in either direction. The tie goes
    // forward, so the position ends at 2 and not at -2.
    stage.pick(2);  // half a turn: forward
    rig.scheduler.advance(Millis(900));
    EXPECT_DOUBLE_EQ(stage.position(), 2);
}

TEST(HomeStageTurns, ATapEndingADragOpensNothing) {
    StageRig rig;
    rig.settle();
    HomeStage& stage = *rig.stage;
    QWidget* carousel = stage.carousel();
    const QPoint centre = rig.cardCentre(0);
    QTest::mousePress(carousel, Qt::LeftButton, {}, centre);
    // Ten moves of 20 px, 16 ms apart, so that the drag has both a distance and a speed. The
    // pointer ends 200 px to the left, which pulls the stage towards the next entry.
    for (int dx = 20; dx <= 200; dx += 20) {
        rig.scheduler.advance(Millis(16));
        QTest::mouseMove(carousel, centre + QPoint(-dx, 0));
    }
    EXPECT_TRUE(stage.dragging());
    EXPECT_GT(stage.position(), 0.1);
    // Without this pause the release would carry the speed of the last moves, and the landing
    // place would no longer depend on distance alone.
    rig.scheduler.advance(Millis(400));  // held still: no speed
    QTest::mouseRelease(carousel, Qt::LeftButton, {}, centre + QPoint(-200, 0));
    // The release falls on the carousel like the end of a click, yet the route list is unchanged:
    // a press that became a drag must not open a door.
    EXPECT_EQ(rig.navigator->routeNames(), QStringList{"/"});
    rig.scheduler.advance(Millis(900));
    EXPECT_FALSE(stage.dragging());
    EXPECT_DOUBLE_EQ(stage.position(), 1);  // 0.2 of an entry: past 0.15, one further

    // A plain tap on the front card opens its door; on a side card it picks.
    QTest::mouseClick(carousel, Qt::LeftButton, {}, rig.cardCentre(2));
    rig.scheduler.advance(Millis(900));
    EXPECT_DOUBLE_EQ(stage.position(), 2);
    // The same click as before now has another effect, because card 2 has reached the front in the
    // meantime. The 900 ms before it let the turn finish.
    QTest::mouseClick(carousel, Qt::LeftButton, {}, rig.cardCentre(2));
    EXPECT_EQ(rig.navigator->routeNames(), (QStringList{"/", "/sound-profile"}));
}

TEST(HomeStageSignedOut, DriftsBlurredWithNothingActing) {
    StageRig rig;
    HomeStage& stage = *rig.stage;
    stage.setSignedIn(false);
    rig.settle();
    const double start = stage.position();
    rig.scheduler.advance(Millis(1000));
    // The drift runs at 0.12 of an entry per second. The tolerance allows for the position moving
    // in frames rather than continuously.
    EXPECT_NEAR(stage.position() - start, 0.12, 0.005);
    EXPECT_FALSE(stage.dock()->isVisible());
    EXPECT_TRUE(stage.veil()->isVisible());
    EXPECT_TRUE(stage.carousel()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(stage.carousel()->focusPolicy(), Qt::NoFocus);
    ASSERT_TRUE(saveScreenshot(&rig.host, "home_stage_signed_out_1280x720"));

    // Each way of acting is tried without advancing the clock in between, so the drift cannot be
    // mistaken for a turn. A jump would show in the position, an animated turn in turning().
    const double before = stage.position();
    stage.pick(2);
    stage.wheel(500);
    stage.activate(0);
    QTest::keyClick(stage.carousel(), Qt::Key_Right);
    EXPECT_FALSE(stage.turning());
    EXPECT_LT(stage.position() - before, 0.01);
    EXPECT_EQ(rig.navigator->routeNames(), QStringList{"/"});

    rig.scheduler.advance(Millis(100));
    // Signing in catches the drift between two entries, so the stage has to turn to a whole
    // position first. The floor comparison checks that it landed on one without fixing which, and
    // the intro is not played again.
    stage.setSignedIn(true);
    EXPECT_TRUE(stage.turning());
    EXPECT_FALSE(stage.introRunning());
    rig.scheduler.advance(Millis(870));
    EXPECT_EQ(stage.position(), std::floor(stage.position()));
    EXPECT_FALSE(stage.turning());
    EXPECT_DOUBLE_EQ(stage.introValue(), 1);
    EXPECT_TRUE(stage.dock()->isVisible());
    EXPECT_FALSE(stage.veil()->isVisible());
}

// Signed out, the room's motion and the drift are all that moves: one frame about every 33 ms, the room's and
// the drift's together, however often the clock is looked at.
TEST(HomeStageSignedOut, TheAmbientMotionPaintsAboutThirtyFramesASecond) {
    StageRig rig;
    HomeStage& stage = *rig.stage;
    stage.setSignedIn(false);
    rig.settle();
    // Advances in 16 ms ticks and returns how many frames the stage painted. Qt posts repaint
    // requests as events; delivering them after each tick keeps the requests of separate ticks
    // from merging into one paint.
    const auto frames = [&](int ticks) {
        const int before = stage.paintCount();
        for (int i = 0; i < ticks; ++i) {
            rig.scheduler.advance(Millis(16));
            QCoreApplication::sendPostedEvents();
        }
        return stage.paintCount() - before;
    };
    // A short run before measuring, so that the counted stretch starts with the motion already in
    // its rhythm.
    frames(10);
    const double start = stage.position();
    const double roomStart = stage.room()->clock().time();
    // 125 ticks of 16 ms make 2000 ms. At 33 ms a frame that is 2000 / 33 = 60 in whole numbers,
    // so 58 to 61 paints pass, while painting on each tick would give about 125.
    const int painted = frames(125);
    EXPECT_GE(painted, 2000 / 33 - 2);
    EXPECT_LE(painted, 2000 / 33 + 1);
    EXPECT_NEAR(stage.position() - start, 0.24, 0.005) << "the drift keeps its speed";
    // The room's clock may be off by one frame at most, since it moves on by frames and not by
    // ticks.
    EXPECT_NEAR(stage.room()->clock().time() - roomStart, 2000, 33);
    EXPECT_TRUE(stage.ambientRunning());
}

// The front follows the kind of the entry, not its index: putting one entry ahead of the four
// moves the front from 2 to 3 with the same card in it.
TEST(HomeStageEntries, ANewEntryKeepsTheFrontKind) {
    StageRig rig({1280, 720}, true, false);
    HomeStage& stage = *rig.stage;
    stage.pick(2);
    auto entries = testing::homeEntries();
    entries.insert(entries.begin(), StageEntry{StageEntryKind::kivo, "Kivo DJ", {}, {}, {}, false, false});
    stage.setEntries(entries);
    EXPECT_EQ(stage.count(), 5);
    EXPECT_EQ(stage.front(), 3);
    EXPECT_EQ(stage.cardNode(3)->objectName(), "initial_sound_profile_button");
    // Index 3 is now the front entry itself. With its kind gone there is nothing left to follow,
    // and the front falls back to 0.
    entries.erase(entries.begin() + 3);
    stage.setEntries(entries);
    EXPECT_EQ(stage.front(), 0);  // the front kind is gone
}

// With entry 0 in front, 1 stands to the right, 3 to the left and 2 opposite. The object names
// serve as stable keys for finding the cards' widgets, and the accessible texts are checked on the
// same widgets.
TEST(HomeStageCards, KeysNodesAndPoses) {
    StageRig rig;
    rig.settle();
    HomeStage& stage = *rig.stage;
    QWidget* front = stage.findChild<QWidget*>("initial_ai_alignment_button");
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->accessibleName(), "Guided alignment AI");
    EXPECT_EQ(front->accessibleDescription(), "Your last alignment plan was made 2 days ago");
    QWidget* side = stage.findChild<QWidget*>("initial_measurement_button");
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->accessibleName(), "Measurement lab");
    EXPECT_TRUE(side->accessibleDescription().isEmpty());
    // The card half a turn away is invisible and takes no pointer.
    EXPECT_FALSE(stage.findChild<QWidget*>("initial_sound_profile_button")->isVisible());
    const StageCardSize size = stage.cardSize();
    // cardTransform() maps a card's own coordinates onto the stage, so mapping half the width and
    // height gives the centre of the card as it is drawn. cardAt() goes the other way, from a
    // point to an index.
    const QPointF opposite =
        stage.cardTransform(2).map(QPointF(size.width / 2, size.height / 2));
    EXPECT_NE(stage.cardAt(opposite), 2);
    // A side card stands right of the front, smaller and darker.
    EXPECT_GT(stage.cardTransform(1).map(QPointF(0, 0)).x(), stage.cardTransform(0).map(QPointF(0, 0)).x());
    EXPECT_DOUBLE_EQ(stage.card(1)->inputs().dim, 0.5);
    EXPECT_TRUE(stage.card(3)->inputs().onLeft);
    EXPECT_FALSE(stage.card(0)->inputs().loopsAllowed);
    EXPECT_EQ(stage.cardAt(stage.cardTransform(0).map(QPointF(size.width / 2, size.height / 2))), 0);
}

// First records what may tick at rest, so that the silence checked afterwards is known to be a
// change. Then it enters and leaves three kinds of quiet in turn on the same stage.
TEST(HomeStageQuiet, NothingTicksOrPaintsWhileQuiet) {
    StageRig rig;
    rig.settle();
    HomeStage& stage = *rig.stage;
    // At rest on show: the room and the front preview tick, nothing else.
    EXPECT_TRUE(stage.room()->ticking());
    EXPECT_TRUE(stage.preview(0)->ticking());
    for (int i = 1; i < 4; ++i) EXPECT_FALSE(stage.preview(i)->ticking());
    EXPECT_FALSE(stage.turning());
    EXPECT_FALSE(stage.ambientRunning());
    EXPECT_FALSE(stage.introRunning());
    EXPECT_FALSE(stage.dock()->markPulsing());

    struct Case {
        const char* name;
        std::function<void()> quiet;
        std::function<void()> back;
    };
    // Each case pairs a way into quiet with its way back, as the next case starts from the same
    // stage. The animation setting is static and outside the stage, so refreshMotion() has to
    // follow it; the other two go through the stage's own setters.
    const Case cases[] = {
        {"animations off", [&] { MotionSettings::setAnimationsEnabled(false); stage.refreshMotion(); },
         [&] { MotionSettings::setAnimationsEnabled(true); stage.refreshMotion(); }},
        {"covered", [&] { stage.setOnShow(false); }, [&] { stage.setOnShow(true); }},
        {"in the background", [&] { stage.setLifecycleState(AppLifecycleState::paused); },
         [&] { stage.setLifecycleState(AppLifecycleState::resumed); }},
    };
    for (const Case& c : cases) {
        c.quiet();
        rig.scheduler.runDue();
        EXPECT_TRUE(stage.quiet()) << c.name;
        EXPECT_FALSE(stage.anythingTicks()) << c.name;
        // Created only once the stage is quiet, so the ten seconds that follow start from a count
        // of zero.
        PaintCounter paints(&rig.host);
        rig.scheduler.advance(Millis(10000));
        EXPECT_EQ(paints.count, 0) << c.name;
        // While quiet, the room shows a fixed moment, 4000 on its clock, however far it had run.
        // The second and third cases prove this, because the clock had gone past 4000 again at the
        // end of the case before.
        EXPECT_DOUBLE_EQ(stage.room()->clock().time(), 4000) << c.name;
        c.back();
        rig.scheduler.advance(Millis(100));
        EXPECT_TRUE(stage.room()->ticking()) << c.name;
        EXPECT_GT(stage.room()->clock().time(), 4000) << c.name;
    }
}

// Pulsing in the dock and blinking on the card must stop together when the stage is no longer on
// show. Both are checked running first, as a dot that never blinked would pass the second half
// too.
TEST(HomeStageQuiet, AMarkedEntryPulsesOnlyWhileNotQuiet) {
    StageRig rig;
    auto entries = testing::homeEntries();
    entries[0].marked = true;
    rig.stage->setEntries(entries);
    rig.settle();
    EXPECT_TRUE(rig.stage->dock()->markPulsing());
    EXPECT_TRUE(rig.stage->card(0)->markDot().blinking());
    rig.stage->setOnShow(false);
    EXPECT_FALSE(rig.stage->dock()->markPulsing());
    EXPECT_FALSE(rig.stage->card(0)->markDot().blinking());
}

// Walks one door through a press, a slide away, a press while disabled and a press with animations
// off. The 130 ms steps are long enough for the scale to reach its end value each time.
TEST(HomeDoor, PressFeedbackFollowsThePointerAndTheSetting) {
    testing::VirtualScheduler scheduler;
    HomeDoor door(scheduler, "/landing", 28);
    door.pointerDown({10, 10});
    scheduler.advance(Millis(130));
    EXPECT_DOUBLE_EQ(door.scale(), 0.96);
    door.pointerMove({28, 10});
    scheduler.advance(Millis(130));
    EXPECT_DOUBLE_EQ(door.scale(), 0.96);  // 18 px: still pressed
    // The distance counts from where the press began, at x = 10: 28 is 18 px away and holds, 29 is
    // 19 px away and lets go. This last move is only 1 px, so the previous position cannot be the
    // reference.
    door.pointerMove({29, 10});
    EXPECT_FALSE(door.pressed());
    scheduler.advance(Millis(130));
    EXPECT_DOUBLE_EQ(door.scale(), 1.0);

    door.setEnabled(false);
    door.pointerDown({0, 0});
    // A disabled door still records the press but does not shrink, so pressed() alone says nothing
    // about the visible feedback. open() reports its refusal by returning false.
    EXPECT_TRUE(door.pressed());
    scheduler.advance(Millis(130));
    EXPECT_DOUBLE_EQ(door.scale(), 1.0);
    EXPECT_FALSE(door.open(nullptr, {0, 0}, {10, 10}));

    MotionSettings::setAnimationsEnabled(false);
    door.setEnabled(true);
    door.pointerDown({0, 0});
    scheduler.advance(Millis(130));
    EXPECT_DOUBLE_EQ(door.scale(), 1.0);
    // The setting is static and would outlive this test, so it is switched on again here.
    MotionSettings::setAnimationsEnabled(true);
}

TEST(HomeDoor, TheFrontCardGrowsItsPageAndShrinksBackOntoIt) {
    StageRig rig;
    rig.settle();
    HomeStage& stage = *rig.stage;
    std::vector<HapticImpact> impacts;
    // The receiver captures a local vector by reference, so it is taken off again right after the
    // activation instead of staying set until the vector is gone.
    HapticFeedback::setReceiverForTesting([&](HapticImpact impact) { impacts.push_back(impact); });
    const StageCardSize size = stage.cardSize();
    // The card's corner goes from card to stage to screen to navigator, because the door rectangle
    // it is compared with is in the navigator's coordinates.
    const QPointF corner = rig.navigator->mapFromGlobal(stage.mapToGlobal(stage.cardTransform(0).map(QPointF(0, 0))));
    stage.activate(0);
    HapticFeedback::setReceiverForTesting({});
    EXPECT_EQ(impacts, std::vector<HapticImpact>{HapticImpact::light});
    auto* route = dynamic_cast<HomeGrowRoute*>(rig.navigator->currentRoute());
    ASSERT_NE(route, nullptr);
    // Holding a share keeps the transition usable after the pop, when the route pointer must no
    // longer be followed. The door rectangle below is a copy for the same reason.
    const std::shared_ptr<PageTransition> kept = route->sharedTransition();
    EXPECT_EQ(route->name(), "/ai-alignment");
    const QRectF door = route->grow().doorRect();
    EXPECT_NEAR(door.left(), corner.x(), 1);
    EXPECT_NEAR(door.top(), corner.y(), 1);
    EXPECT_DOUBLE_EQ(door.width(), size.width);
    EXPECT_DOUBLE_EQ(door.height(), size.height);
    const QSizeF screen = rig.navigator->size();
    // At progress 0 the clip is the card's rectangle and at 1 the whole screen; the last argument
    // tells opening from closing. The page therefore seems to grow out of the card that was
    // tapped.
    EXPECT_EQ(route->grow().clipRect(screen, 0, true), door);
    EXPECT_EQ(route->grow().clipRect(screen, 1, true), QRectF(QPointF(0, 0), screen));
    EXPECT_DOUBLE_EQ(route->grow().clipRadius(0, true), 28);
    EXPECT_DOUBLE_EQ(HomeGrowTransition::contentOpacity(0.5, true), 1);  // opaque after the first half

    EXPECT_TRUE(rig.navigator->transitionRunning());
    EXPECT_NE(rig.navigator->findChild<QWidget*>("initial_grow_clip"), nullptr);
    rig.scheduler.advance(Millis(150));
    ASSERT_TRUE(saveScreenshot(&rig.host, "home_stage_growing_page"));
    rig.scheduler.advance(Millis(200));
    EXPECT_FALSE(rig.navigator->transitionRunning());

    // Back: the page fades during the first half while the clip shrinks to the same rectangle.
    rig.navigator->pop();
    EXPECT_TRUE(rig.navigator->transitionRunning());
    // Going back, progress runs from 1 down to 0, so 0.75 lies in the first half of the way and is
    // still partly visible, while 0.5 is already fully faded.
    EXPECT_DOUBLE_EQ(HomeGrowTransition::contentOpacity(0.5, false), 0);
    EXPECT_GT(HomeGrowTransition::contentOpacity(0.75, false), 0);
    EXPECT_EQ(static_cast<HomeGrowTransition&>(*kept).clipRect(screen, 0, false), door);
    EXPECT_DOUBLE_EQ(static_cast<HomeGrowTransition&>(*kept).clipRadius(0, false), 28);
    rig.scheduler.advance(Millis(400));
    EXPECT_FALSE(rig.navigator->transitionRunning());
    EXPECT_EQ(rig.navigator->routeNames(), QStringList{"/"});
}

TEST(HomeDoor, AnimationsOffOpenByThePlainNamedPush) {
    StageRig rig({1280, 720}, true, false);
    rig.stage->activate(0);
    EXPECT_EQ(rig.navigator->routeNames(), (QStringList{"/", "/ai-alignment"}));
    // The cast gives null for a route of another type, which shows that the page was opened
    // without the growing route and not merely with a growth of zero length.
    EXPECT_EQ(dynamic_cast<HomeGrowRoute*>(rig.navigator->currentRoute()), nullptr);
    EXPECT_FALSE(rig.navigator->transitionRunning());
}

// The build count tells a reused clip from a new one: the same rectangle and radius give 1, a
// height of 11 makes it 2, and a radius of 3 makes it 3.
TEST(HomeDoor, TheClipIsRebuiltOnlyWhenItChanges) {
    RectClipper clipper;
    clipper.clipFor({0, 0, 10, 10}, 4);
    clipper.clipFor({0, 0, 10, 10}, 4);
    EXPECT_EQ(clipper.builds(), 1);
    clipper.clipFor({0, 0, 10, 11}, 4);
    clipper.clipFor({0, 0, 10, 11}, 3);
    EXPECT_EQ(clipper.builds(), 3);
}

TEST(HomeStageScreens, MainStatesAtTheSizesTheLayoutTellsApart) {
    struct Case {
        const char* name;
        QSize size;
        bool dark;
    };
    const Case cases[] = {
        {"home_stage_large_1280x720", {1280, 720}, true},   {"home_stage_1024x640", {1024, 640}, true},
        {"home_stage_flat_rail_800x450", {800, 450}, true}, {"home_stage_rail_3_rows_640x260", {640, 260}, true},
        {"home_stage_narrow_standing_420x860", {420, 860}, true},
        {"home_stage_compact_dock_320x640", {320, 640}, true}, {"home_stage_light_1280x720", {1280, 720}, false},
    };
    for (const Case& c : cases) {
        // A fresh rig for each size, so neither a position nor a theme carries over. A failed save
        // ends the whole test, and the sizes after it are not drawn.
        StageRig rig(c.size, c.dark);
        rig.settle();
        ASSERT_TRUE(saveScreenshot(&rig.host, c.name)) << c.name;
    }
}

// Each block has its own rig, destroyed at the closing brace before the next is built, so one
// picture's hover or marked entry cannot leak into another.
TEST(HomeStageScreens, MidTurnHoveredTipMarkedAndQuiet) {
    {
        StageRig rig;
        rig.settle();
        rig.stage->pick(1);
        rig.scheduler.advance(Millis(120));
        ASSERT_TRUE(saveScreenshot(&rig.host, "home_stage_mid_turn"));
    }
    {
        StageRig rig;
        rig.settle();
        StageDock* dock = rig.stage->dock();
        hoverDockButton(rig, 2);
        EXPECT_GT(dock->scaleOf(2), 1.4);
        EXPECT_DOUBLE_EQ(dock->tipOpacity(2), 1);
        ASSERT_TRUE(saveScreenshot(&rig.host, "home_stage_hovered_dock_tip"));
    }
    {
        StageRig rig;
        auto entries = testing::homeEntries();
        entries[0].marked = true;
        rig.stage->setEntries(entries);
        rig.settle();
        ASSERT_TRUE(saveScreenshot(&rig.host, "home_stage_marked_card"));
    }
    {
        StageRig rig({1280, 720}, true, false);
        rig.stage->pick(3);
        ASSERT_TRUE(saveScreenshot(&rig.host, "home_stage_quiet"));
    }
}

// The dock's glass is made from the frame behind it: after a theme change it shows the new page, as a stage shown
// in that theme from the start does.
TEST(HomeStagePainting, TheDockGlassFollowsAThemeChange) {
    // Grabs the whole host and cuts the dock out, so the glass is seen together with what lies
    // behind it. The dock's geometry is shifted by the stage's place in the host to fit the
    // grabbed picture.
    const auto glassOf = [](StageRig& rig) {
        const QImage frame = rig.host.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return frame.copy(rig.stage->dock()->geometry().translated(rig.stage->mapTo(&rig.host, QPoint(0, 0))));
    };
    StageRig turned;
    turned.settle();
    const QImage before = glassOf(turned);
    turned.host.setDark(false);
    turned.scheduler.advance(Millis(100));
    const QImage after = glassOf(turned);
    StageRig light({1280, 720}, false);
    light.settle();
    const QImage expected = glassOf(light);
    // The loop reads both pictures with the bounds of one, so differing sizes have to end the test
    // here.
    ASSERT_EQ(after.size(), expected.size());
    int apart = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
            const QRgb a = after.pixel(x, y), b = expected.pixel(x, y);
            // A pixel counts as different when its worst colour channel is more than 8 levels off.
            // Up to a fiftieth may be: in a glass of 400 by 80 that is 640 of 32000 pixels.
            if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) > 8)
                ++apart;
        }
    EXPECT_LE(apart, after.width() * after.height() / 50);
    // Guards against a theme change that has no effect on the glass at all.
    EXPECT_NE(before, after);
}

// Shown, the stage paints a frame in stages on several threads at once, in bands of rows, the dock in the last
// band where it lies across the bottom; painted whole on one thread it gives the same picture, at rest, mid-turn
// (cards remade each frame), signed out, with a grown dock button and its tip over the cards, and with the dock
// as a rail beside them.
TEST(HomeStagePainting, InStagesOnThreadsAsWhole) {
    enum class Moment { rest, midTurn, signedOut, dockTip, rail };
    for (const Moment moment : {Moment::rest, Moment::midTurn, Moment::signedOut, Moment::dockTip, Moment::rail}) {
        StageRig rig(moment == Moment::rail ? QSize(800, 450) : QSize(1280, 720));
        HomeStage& stage = *rig.stage;
        if (moment == Moment::signedOut) stage.setSignedIn(false);
        rig.settle();
        if (moment == Moment::midTurn) {
            stage.pick(1);
            rig.scheduler.advance(Millis(120));
        }
        if (moment == Moment::dockTip) {
            hoverDockButton(rig, 2);
            ASSERT_GT(stage.dock()->tipOpacity(2), 0);
        }
        if (moment == Moment::rail) ASSERT_EQ(stage.dock()->axis(), Qt::Vertical);
        // Both pictures start from the same opaque black, so anything left unpainted or half
        // transparent compares equal for that reason and does not depend on old memory.
        QImage staged(stage.size(), QImage::Format_ARGB32_Premultiplied);
        staged.fill(Qt::black);
        // The stage's own paint, without its children (the top bar paints itself).
        stage.render(&staged, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        QImage whole(stage.size(), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::black);
        // The semaphore holds the test until the worker is done. The lambda refers to locals of
        // this loop round, and the stage must not change while another thread paints it.
        QSemaphore done;
        // Released once the painter has ended: the picture and the stage go when the test moves on.
        QThreadPool::globalInstance()->start([&] {
            {
                QPainter p(&whole);
                stage.paintStage(p);
            }
            // The painter's inner scope has closed by now, so it has let go of the image before
            // the waiting thread starts to read it.
            done.release();
        });
        done.acquire();
        // A band's rows lie at another offset in its own picture: the engine's fixed-point steps may round a level
        // apart, and a thin line that leaves the band is stepped from where it enters it, a little off its faint
        // antialiased edge.
        int apart = 0, largest = 0;
        // Two limits work together: at 1280 by 720 at most 2304 pixels may be more than 2 levels
        // apart, and no pixel more than 16. The first catches a shifted area, the second a small
        // but plain mistake.
        for (int y = 0; y < staged.height(); ++y)
            for (int x = 0; x < staged.width(); ++x) {
                const QRgb a = staged.pixel(x, y), b = whole.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                largest = std::max(largest, d);
                if (d > 2) ++apart;
            }
        EXPECT_LE(apart, staged.width() * staged.height() / 400) << int(moment);
        EXPECT_LE(largest, 16) << int(moment);
    }
}

}  // namespace
}  // namespace quorvalen
