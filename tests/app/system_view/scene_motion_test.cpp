/*
 * Checks how the scene moves between states: springs, the staggered entrance, dragging, the rings
 * that mark a changed setting, and the idle sway. A motion takes targets from the model and the
 * pointed way through retarget, moves towards them in advance, and hands out the current poses
 * through frame. Calling settle jumps to the targets, which lets a test look at final values
 * without running time. Box 0 is the bottom one, and durations are in seconds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "scene_ways.h"
#include "screens/system_view/scene/scene_motion.h"

namespace quorvalen::testing {
namespace {

SystemViewModel threeWays() {
    SystemViewModel model;
    model.vias = {cones("low", 15, 2, 0), cones("mid", 8, 2, 1),
                  wayOf("high", "tweeter", TransducerFamily::tweeter, 1, 1, 2)};
    return model;
}

// The members are initialised in the order they are declared, and each uses the ones above it, so
// the order matters. Tests edit the model and then call retarget to pass the change on.
struct Motion {
    SystemViewModel model = threeWays();
    SpeakerStack stack = SpeakerStack::of(model.vias);
    SceneMotion motion{model, std::nullopt, stack};

    void run(double seconds, double step = 1.0 / 60) {
        // The last step is shortened so that the total is exact: 0.17 s is ten steps of 1/60 and
        // one of about 0.0033. The small tolerance prevents an extra sliver of a step from
        // rounding.
        for (double t = 0; t < seconds - 1e-9; t += step) motion.advance(std::min(step, seconds - t));
    }
    BoxPose pose(int box, bool ambient = false) const { return motion.frame(ambient).poses[box]; }
};

TEST(SceneSprings, StepsAndRest) {
    Spring spring = Spring::at(0, 300, 35);
    spring.target = 1;
    // The return value is the number of inner steps, here 0.1 / 0.004.
    EXPECT_EQ(spring.advance(0.1), 25) << "0.1 s is integrated in steps of at most 4 ms";
    EXPECT_GT(spring.value, 0.5);
    spring.advance(5);
    EXPECT_EQ(spring.value, 1.0) << "a spring at rest snaps to its target";
    EXPECT_EQ(spring.velocity, 0.0);
    EXPECT_EQ(spring.advance(1), 0) << "a spring at rest does not step";

    // The step does not depend on the frame rate.
    Spring a = Spring::at(0, 260, 22), b = Spring::at(0, 260, 22);
    a.target = b.target = 9;
    a.advance(0.2);
    // Fifty calls of 4 ms cover the same 0.2 s as the single call above, with the same inner
    // steps.
    for (int i = 0; i < 50; ++i) b.advance(0.004);
    EXPECT_NEAR(a.value, b.value, 1e-9);
}

TEST(SceneMotionStates, ANewMotionStandsStillInItsFinalState) {
    Motion m;
    m.model.vias[1].delayMs = 2.0;
    m.model.vias[2].delayMs = 1.0;
    // A second motion is built here because the fixture's own was constructed before the delays
    // were set.
    SceneMotion motion(m.model, QStringLiteral("mid"), m.stack);
    EXPECT_FALSE(motion.isMoving());
    const SceneFrame frame = motion.frame(false);
    EXPECT_DOUBLE_EQ(frame.turn, -0.52);
    EXPECT_DOUBLE_EQ(frame.poses[0].presence, 1.0);
    EXPECT_DOUBLE_EQ(frame.poses[0].lift, 0.0);
    EXPECT_FALSE(frame.poses[1].change) << "the first follow starts no ring";
    EXPECT_DOUBLE_EQ(frame.poses[1].setBack, 5.0) << "the longest delay stands back 5 units";
    // Set-back is in proportion to the longest delay: 1 ms of 2 ms gives half of 5.
    EXPECT_DOUBLE_EQ(frame.poses[2].setBack, 2.5);
    EXPECT_DOUBLE_EQ(frame.poses[0].setBack, 0.0);
    EXPECT_DOUBLE_EQ(frame.poses[1].pointed, 1.0);
    EXPECT_DOUBLE_EQ(frame.poses[1].emphasis, 2.0);
    for (int box : {0, 2}) {
        EXPECT_DOUBLE_EQ(frame.poses[box].dimmed, 1.0);
        EXPECT_DOUBLE_EQ(frame.poses[box].emphasis, 0.15);
    }
}

TEST(SceneMotionStates, TargetsFollowTheModelAndThePointedWay) {
    Motion m;
    m.model.vias[0].allMuted = true;
    m.model.vias[2].polarityInverted = true;
    m.motion.retarget(m.model, QStringLiteral("low"));
    m.motion.settle();
    EXPECT_DOUBLE_EQ(m.pose(0).muted, 1.0);
    EXPECT_DOUBLE_EQ(m.pose(2).flip, 1.0);
    EXPECT_DOUBLE_EQ(m.pose(0).pointed, 1.0);
    m.model.vias[2].polarityInverted.reset();  // outputs that disagree count as not inverted
    m.motion.retarget(m.model, std::nullopt);
    m.motion.settle();
    for (int box = 0; box < 3; ++box) {
        EXPECT_DOUBLE_EQ(m.pose(box).emphasis, 1.0);
        EXPECT_DOUBLE_EQ(m.pose(box).dimmed, 0.0);
    }
    EXPECT_DOUBLE_EQ(m.pose(2).flip, 0.0);

    // A way no longer in the model keeps its last targets.
    SystemViewModel without = m.model;
    // Boxes keep their indexes although the model now has one way fewer. Box 0 keeps the emphasis
    // of 1 from the previous retarget and does not drop to 0.15 like an ordinary way that is not
    // pointed at.
    without.vias.removeFirst();
    m.motion.retarget(without, QStringLiteral("mid"));
    m.motion.settle();
    EXPECT_DOUBLE_EQ(m.pose(0).muted, 1.0);
    EXPECT_DOUBLE_EQ(m.pose(0).emphasis, 1.0);
    EXPECT_DOUBLE_EQ(m.pose(1).emphasis, 2.0);
}

TEST(SceneMotionStates, EntranceStaggersTheBoxes) {
    Motion m;
    m.motion.stageEntrance();
    EXPECT_TRUE(m.motion.isMoving());
    // The stack enters half a radian away from its resting turn of -0.52.
    EXPECT_DOUBLE_EQ(m.motion.frame(false).turn, -1.02);
    m.run(0.17);
    EXPECT_DOUBLE_EQ(m.pose(2).presence, 0.0) << "the top box waits 0.18 s";
    EXPECT_DOUBLE_EQ(m.pose(2).lift, 9.0);
    EXPECT_LT(m.pose(0).lift, 9.0) << "the bottom box is already falling";
    EXPECT_GT(m.pose(0).presence, 0.0);
    m.run(0.02);
    EXPECT_LT(m.pose(2).lift, 9.0);
    m.run(4);
    EXPECT_FALSE(m.motion.isMoving());
    EXPECT_DOUBLE_EQ(m.pose(2).presence, 1.0);
    EXPECT_DOUBLE_EQ(m.motion.frame(false).turn, -0.52);
}

TEST(SceneMotionStates, ABoxStartingWithinAStepMovesOnlyForItsShare) {
    Motion m;
    m.motion.stageEntrance();
    // Starts are 0.09 s apart. If a box took the whole step in which it starts, its fall would
    // depend on the frame rate. The 4 ms that follow must match a lone spring falling from 9 for
    // one inner step.
    m.motion.advance(0.09);  // box 1 starts exactly now: it has not moved yet
    EXPECT_DOUBLE_EQ(m.pose(1).lift, 9.0);
    m.motion.advance(0.004);
    Spring alone = Spring::at(9, 260, 22);
    alone.target = 0;
    alone.advance(0.004);
    EXPECT_NEAR(m.pose(1).lift, alone.value, 1e-12);
}

TEST(SceneMotionStates, DragHoldsAndReleaseSpringsBack) {
    Motion m;
    m.motion.turnBy(2.0);
    // The turn is limited to 1.15 either side of -0.52, so 1.48 is cut to 0.63 and the large
    // negative drag stops at -1.67. The later drag of 2.3 crosses the whole range, back to 0.63.
    EXPECT_NEAR(m.motion.frame(false).turn, 0.63, 1e-9);
    m.motion.turnBy(-10.0);
    EXPECT_NEAR(m.motion.frame(false).turn, -1.67, 1e-9);
    m.motion.turnBy(2.3);
    EXPECT_FALSE(m.motion.isMoving()) << "a held turn does not move";
    m.motion.releaseTurn();
    EXPECT_TRUE(m.motion.isMoving());
    m.run(4);
    EXPECT_DOUBLE_EQ(m.motion.frame(false).turn, -0.52);
}

TEST(SceneMotionStates, ChangeRingsOnTheChangedBoxOnly) {
    Motion m;
    m.model.vias[1].gainDb = -3.0;
    m.motion.retarget(m.model, std::nullopt);
    EXPECT_TRUE(m.motion.isMoving());
    m.run(0.35);
    // The ring's progress runs from 0 to 1 in 0.7 s, so 0.35 s is halfway. After 0.71 s the value
    // is empty again, not held at 1.
    EXPECT_NEAR(*m.pose(1).change, 0.5, 1e-6);
    EXPECT_FALSE(m.pose(0).change);
    EXPECT_FALSE(m.pose(2).change);
    m.run(0.36);
    EXPECT_FALSE(m.pose(1).change);
    EXPECT_FALSE(m.motion.isMoving());

    m.model.vias[1].gainDb = -6.0;
    m.motion.retarget(m.model, std::nullopt);
    m.motion.settle();
    EXPECT_FALSE(m.pose(1).change) << "settle ends a running ring";

    struct Case {
        const char* name;
        std::function<void(SystemVia&)> change;
        bool differs;
    } cases[] = {
        {"gain", [](SystemVia& v) { v.gainDb = 1.0; }, true},
        {"high-pass", [](SystemVia& v) { v.highPass = SystemViaFilter{80, "LR 24", 24}; }, true},
        {"low-pass", [](SystemVia& v) { v.lowPass = SystemViaFilter{80, "LR 24", 24}; }, true},
        {"delay", [](SystemVia& v) { v.delayMs = 0.5; }, true},
        {"polarity", [](SystemVia& v) { v.polarityInverted.reset(); }, true},
        {"mute", [](SystemVia& v) { v.allMuted = true; }, true},
        {"label", [](SystemVia& v) { v.label = "other"; }, false},
        {"outputs", [](SystemVia& v) { v.outputs = {4, 5}; }, false},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy with one field changed, so a result belongs to that
        // field alone. Clearing the polarity counts as a change even though the flip treats an
        // unset polarity as not inverted.
        SystemVia changed = m.model.vias[0];
        c.change(changed);
        EXPECT_EQ(BoxMotion::settingsDiffer(m.model.vias[0], changed), c.differs) << c.name;
    }
}

TEST(SceneMotionStates, AmbientSwayBreathAndWobble) {
    Motion m;
    m.motion.retarget(m.model, QStringLiteral("low"));
    m.motion.settle();
    // The idle clock runs on although the springs are at rest, and settle has not moved it, so it
    // reads exactly 2.25 s. The sway is then at its peak of 0.035, and the wobble is 3.15 cycles
    // in, about 0.81.
    m.motion.advance(9.0 / 4);  // a quarter of the sway period
    const SceneFrame ambient = m.motion.frame(true);
    EXPECT_NEAR(ambient.turn, -0.52 + 0.035, 1e-9);
    EXPECT_NEAR(ambient.ambientPhase, std::sin(2 * std::numbers::pi * 2.25 / 3.2), 1e-9);
    EXPECT_NEAR(ambient.poses[0].wobble, std::sin(2 * std::numbers::pi * 2.25 * 1.4), 1e-9) << "1.4 Hz on the bottom box";
    EXPECT_DOUBLE_EQ(ambient.poses[1].wobble, 0.0) << "only the pointed way wobbles";
    const SceneFrame plain = m.motion.frame(false);
    EXPECT_DOUBLE_EQ(plain.turn, -0.52);
    EXPECT_DOUBLE_EQ(plain.ambientPhase, 0.0);
    EXPECT_DOUBLE_EQ(plain.poses[0].wobble, 0.0);

    // The clock still reads 2.25 s, where the wobble was about 0.81 before, so the zero comes from
    // the mute and not from the phase.
    m.model.vias[0].allMuted = true;
    m.motion.retarget(m.model, QStringLiteral("low"));
    m.motion.settle();
    EXPECT_DOUBLE_EQ(m.motion.frame(true).poses[0].wobble, 0.0) << "a muted way does not wobble";
}

}  // namespace
}  // namespace quorvalen::testing
