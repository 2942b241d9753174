// The automatic transition through the control side and the offline render: a whole passage between
// two generated tracks, the arming's refusals and every way it stops early.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine_rig.h"

namespace kivo_engine_test {
namespace {

constexpr int kStopped = 2, kPlaying = 3;
constexpr int kArmed = 0, kRunning = 1, kAborted = 2, kIdle = 3, kFinished = 4;
constexpr int kArmOk = 0, kRefusedBusy = 1, kRefusedNoTrack = 4, kRefusedNotPlaying = 5, kRefusedOnAir = 6;
constexpr int kAutomationArmed = 1, kAutomationCancelled = 2, kAutomationRunning = 3;
enum Reason { none, userTouch, panic, outputChanged, outgoingStopped, incomingStopped };

// Deck A plays a 440 Hz tone on air (crossfader at A); deck B holds a 1 kHz tone, off air.
struct PassageRig : EngineRig {
    explicit PassageRig(double outgoingSeconds = 10, double incomingSeconds = 20) {
        load(0, tone({{440, 0.2}}, outgoingSeconds, "a.wav"));
        load(1, tone({{1000, 0.2}}, incomingSeconds, "b.wav"));
        command(KDJ_CROSSFADER, -1, 0, 0);
        command(KDJ_VOLUME, 1, 0, 0.5);
        command(KDJ_PLAY, 0);
        render(480);
    }
    int arm() { return command(KDJ_ARM_TRANSITION, 1); }
    // In the device's blocks, so that the automation moves as often as it does there.
    void renderBlocks(int frames) {
        for (; frames >= 512; frames -= 512) render(512);
        if (frames > 0) render(frames);
    }
    // Renders until the outgoing deck is within the fade of its end and a little into it.
    void renderIntoFade(double outgoingSeconds = 10) {
        render(int((outgoingSeconds - kivo_engine::Transition::kFadeSeconds) * kRate) + 4800);
    }
};

TEST(EngineTransition, APassageEndsWithTheIncomingDeckOnAirAtFullLevelAndTheOutgoingStopped) {
    PassageRig rig;
    ASSERT_EQ(rig.arm(), kArmOk);
    KdjSnapshot s = rig.snapshot();
    EXPECT_EQ(s.hasTransition, 1);
    EXPECT_EQ(s.transitionState, kArmed) << "shown at once";
    EXPECT_EQ(s.transitionIncoming, 1);
    EXPECT_EQ(s.transitionOutgoing, 0);
    EXPECT_EQ(s.automation, kAutomationArmed);

    // Armed until 8 s before the outgoing track's end (it started 480 frames in).
    rig.renderBlocks(2 * kRate - 1024);
    EXPECT_EQ(rig.snapshot().transitionState, kArmed);
    EXPECT_EQ(rig.snapshot().decks[1].state, kStopped);
    rig.renderBlocks(4 * kRate);
    s = rig.snapshot();
    EXPECT_EQ(s.transitionState, kRunning);
    EXPECT_EQ(s.automation, kAutomationRunning);
    EXPECT_EQ(s.decks[1].state, kPlaying);
    // About 4 s into the 8 s fade, within three blocks (the arming, the start, the reading).
    const double progress = s.transitionProgress;
    EXPECT_NEAR(progress, 0.5, 3 * 512.0 / (8 * kRate));
    EXPECT_DOUBLE_EQ(s.crossfader, progress) << "from A towards B";
    EXPECT_DOUBLE_EQ(s.channels[1].volume, 0.5 + 0.5 * progress) << "from 0.5 towards full";
    EXPECT_EQ(s.decks[0].onAir, 1);
    EXPECT_EQ(s.decks[1].onAir, 1);

    rig.renderBlocks(4 * kRate + 4800);
    s = rig.snapshot();
    EXPECT_EQ(s.transitionState, kFinished);
    EXPECT_EQ(s.transitionProgress, 1);
    EXPECT_EQ(s.transitionGeneration, 0) << "an abort counter";
    EXPECT_EQ(s.decks[0].state, kStopped);
    EXPECT_EQ(s.decks[0].onAir, 0);
    EXPECT_EQ(s.decks[1].state, kPlaying);
    EXPECT_EQ(s.decks[1].onAir, 1);
    EXPECT_EQ(s.crossfader, 1);
    EXPECT_EQ(s.channels[1].volume, 1);
    // Only deck B's tone, at full volume and the initial master (0.8 squared), no crossfader loss.
    const auto heard = rig.render(kRate);
    EXPECT_NEAR(rmsDb(heard, 0, kRate), sineDb(0.2 * 0.64), 0.05);

    // A user move after the end changes nothing of the finished reading.
    rig.command(KDJ_VOLUME, 1, 0, 0.9);
    EXPECT_EQ(rig.snapshot().transitionState, kFinished);
    EXPECT_EQ(rig.snapshot().channels[1].volume, 0.9);
}

TEST(EngineTransition, ArmingIsRefusedWithoutAPlayingOutgoingDeckATrackOrWhileOnAirOrBusy) {
    {
        EngineRig rig;
        rig.load(1, rig.tone({{1000, 0.2}}, 2));
        EXPECT_EQ(rig.command(KDJ_ARM_TRANSITION, 1), kRefusedNotPlaying);
    }
    {
        EngineRig rig;
        rig.playTone(0, {{440, 0.2}});
        EXPECT_EQ(rig.command(KDJ_ARM_TRANSITION, 1), kRefusedNoTrack);
    }
    {
        PassageRig rig;
        rig.command(KDJ_PLAY, 1);
        rig.command(KDJ_CROSSFADER, -1, 0, 0.5);
        rig.render(480);
        EXPECT_EQ(rig.arm(), kRefusedOnAir) << "B plays audibly with the crossfader in the middle";
    }
    {
        PassageRig rig;
        EXPECT_EQ(rig.arm(), kArmOk);
        EXPECT_EQ(rig.arm(), kRefusedBusy);
        EXPECT_EQ(rig.snapshot().transitionState, kArmed);
    }
    EngineRig rig;
    EXPECT_EQ(rig.command(KDJ_ARM_TRANSITION, 2), KDJ_REFUSED);
    EXPECT_EQ(rig.snapshot().transitionState, kIdle);
}

// Every ordinary transport command and user move aborts an armed transition; the other mixer
// settings abort nothing.
TEST(EngineTransition, UserTouchesAbortAnArmedTransition) {
    struct Case {
        std::string name;
        std::function<void(EngineRig&)> touch;
        bool aborts;
        int automationAfter;
    };
    const std::vector<Case> cases = {
        {"play", [](EngineRig& r) { r.command(KDJ_PLAY, 1); }, true, 0},
        {"pause", [](EngineRig& r) { r.command(KDJ_PAUSE, 0); }, true, 0},
        {"cueDown", [](EngineRig& r) { r.command(KDJ_CUE_DOWN, 1); }, true, 0},
        {"scratchBegin", [](EngineRig& r) { r.command(KDJ_SCRATCH_BEGIN, 0); }, true, 0},
        {"volume", [](EngineRig& r) { r.command(KDJ_VOLUME, 0, 0, 0.7); }, true, kAutomationCancelled},
        {"crossfader", [](EngineRig& r) { r.command(KDJ_CROSSFADER, -1, 0, 0.1); }, true, kAutomationCancelled},
        {"eqBand", [](EngineRig& r) { r.command(KDJ_EQ_BAND, 0, 1, 0.3); }, false, kAutomationArmed},
        {"filter", [](EngineRig& r) { r.command(KDJ_FILTER, 1, 0, -0.3); }, false, kAutomationArmed},
        {"gain", [](EngineRig& r) { r.command(KDJ_GAIN, 0, 0, 0.2); }, false, kAutomationArmed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassageRig rig;
        ASSERT_EQ(rig.arm(), kArmOk);
        c.touch(rig);
        KdjSnapshot s = rig.snapshot();
        EXPECT_EQ(s.transitionState, c.aborts ? kAborted : kArmed);
        EXPECT_EQ(s.transitionAbortReason, c.aborts ? userTouch : none);
        EXPECT_EQ(s.transitionGeneration, c.aborts ? 1 : 0);
        EXPECT_EQ(s.automation, c.automationAfter);
        // The audio side holds the same: nothing starts at the outgoing track's end.
        rig.renderIntoFade();
        s = rig.snapshot();
        EXPECT_EQ(s.transitionState, c.aborts ? kAborted : kRunning);
    }
}

TEST(EngineTransition, ARunningTransitionStopsOnATouchThePanicOrADeckThatStops) {
    struct Case {
        std::string name;
        std::function<void(PassageRig&)> cause;
        int reason;
    };
    const std::vector<Case> cases = {
        {"touch", [](PassageRig& r) { r.command(KDJ_CROSSFADER, -1, 0, 0.2); }, userTouch},
        {"panic", [](PassageRig& r) { r.command(KDJ_PANIC_TAP); }, panic},
        {"outgoing seeked to its end", [](PassageRig& r) { r.engine->seek(0, 10 * kRate); }, outgoingStopped},
        {"incoming seeked to its end", [](PassageRig& r) { r.engine->seek(1, 20 * kRate); }, incomingStopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassageRig rig;
        ASSERT_EQ(rig.arm(), kArmOk);
        rig.renderIntoFade();
        ASSERT_EQ(rig.snapshot().transitionState, kRunning);
        const double crossfader = rig.snapshot().crossfader;
        c.cause(rig);
        rig.render(480);  // the deck stops in this block, the transition sees it in the next
        rig.render(480);
        KdjSnapshot s = rig.snapshot();
        EXPECT_EQ(s.transitionState, kAborted);
        EXPECT_EQ(s.transitionAbortReason, c.reason);
        EXPECT_EQ(s.transitionGeneration, 1);
        EXPECT_EQ(s.automation, 0);
        // The automation moves nothing more.
        rig.render(kRate);
        if (c.reason != userTouch) EXPECT_NEAR(rig.snapshot().crossfader, crossfader, 0.01);
        EXPECT_EQ(rig.snapshot().transitionGeneration, 1);
    }
}

TEST(EngineTransition, ShortRemaindersGiveShortPassagesAndAnIncomingTrackMayEndOnTheWay) {
    {
        // The outgoing deck moved into its last half second while armed: the passage takes what is left.
        PassageRig rig;
        ASSERT_EQ(rig.arm(), kArmOk);
        rig.engine->seek(0, 10 * kRate - kRate / 2);
        rig.render(512);
        EXPECT_EQ(rig.snapshot().transitionState, kRunning);
        for (int i = 0; i < 50; ++i) rig.render(512);
        const KdjSnapshot s = rig.snapshot();
        EXPECT_EQ(s.transitionState, kFinished);
        EXPECT_EQ(s.decks[1].onAir, 1);
        EXPECT_EQ(s.decks[0].state, kStopped);
    }
    // An incoming track shorter than what is left of the outgoing one ends during the fade.
    PassageRig rig(10, 3);
    ASSERT_EQ(rig.arm(), kArmOk);
    rig.renderIntoFade();
    ASSERT_EQ(rig.snapshot().transitionState, kRunning);
    rig.render(3 * kRate);
    EXPECT_EQ(rig.snapshot().transitionState, kAborted);
    EXPECT_EQ(rig.snapshot().transitionAbortReason, incomingStopped);
}

TEST(EngineTransition, CancelDisarmsAndANewArmingFollowsTheNewOne) {
    PassageRig rig;
    ASSERT_EQ(rig.arm(), kArmOk);
    rig.command(KDJ_CANCEL_TRANSITION);
    KdjSnapshot s = rig.snapshot();
    EXPECT_EQ(s.transitionState, kIdle);
    EXPECT_EQ(s.transitionGeneration, 0);
    EXPECT_EQ(s.transitionIncoming, -1);
    rig.render(kRate);
    EXPECT_EQ(rig.snapshot().transitionState, kIdle);
    ASSERT_EQ(rig.arm(), kArmOk);
    rig.renderIntoFade(9);
    EXPECT_EQ(rig.snapshot().transitionState, kRunning);
}

}  // namespace
}  // namespace kivo_engine_test
