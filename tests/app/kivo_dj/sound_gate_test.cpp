/*
 * Checks what the sound gate answers when a start of sound is requested, and how the gated engine
 * sends, delays or drops cue, play, scratch and arming calls around that answer. A test sets up
 * the output on a SoundPathRig, launches the request with begin, and pumps the event loop with
 * settle before it reads the recorded Outcome. Deck listeners that wait on a SharedCompletion keep
 * the gate undecided, so a test can release a cue, cancel, switch the lock on or tear the outputs
 * down in between. The gate's time limit is reached by advancing the rig's virtual scheduler.
 */
#include <gtest/gtest.h>

#include "support/run_task.h"
#include "sound_path_rig.h"

namespace quorvalen {
namespace {

using namespace testing;

class SoundGateTest : public ::testing::Test {
public:
    SoundPathRig rig;
    // Goes up before the listener first suspends, so runs that are later cancelled count too.
    int listenerRuns = 0;
    // The token of the latest run, kept after the run ends so that a test can check whether the
    // gate cancelled it.
    std::shared_ptr<SoundGateCancellation> lastCancellation;
    // Looked up when a listener starts, not when it is registered. A new value therefore affects
    // later runs only, and a hold that is already complete lets them straight through.
    std::optional<SharedCompletion<void>> hold;
    // What a listener without a hold waits for: only the end of the test, so that no listener outlives it.
    SharedCompletion<void> testEnd;

    // The listeners capture this fixture, so they have to be resumed and run to their end here,
    // while its members still exist.
    void TearDown() override {
        testEnd.complete();
        settle();
    }

    // A deck listener that waits until the test releases it (or until the test ends).
    EngineSoundGate::DeckListenerHandle holdingListener() {
        return std::make_shared<EngineSoundGate::DeckListener>(
            [this](DeckId, std::shared_ptr<SoundGateCancellation> cancellation) -> QCoro::Task<void> {
                ++listenerRuns;
                lastCancellation = cancellation;
                // The copy lives in the coroutine frame, so a test may reset or replace hold while
                // this run is still waiting on the earlier completion.
                SharedCompletion<void> waiting = hold ? *hold : testEnd;
                co_await waiting.future();
            });
    }
    // setOutput changes only the engine double; the snapshot is what carries the new output to the
    // output service. On a cable the gate asks for no confirmation, so tests about other rules
    // start here.
    void onCable() {
        rig.controls.setOutput(OutputKind::cable, "Line", 2);
        rig.snapshot();
    }
    std::shared_ptr<Outcome<SoundGateOutcome>> start(SoundStart sound) {
        return begin(rig.gate().beforeSound(sound));
    }
};

TEST_F(SoundGateTest, AListenerThatNeverEndsHoldsTheStartForAtMostTheLimit) {
    onCable();
    auto listener = holdingListener();
    rig.gate().registerBeforeDeckSound(listener);
    auto started = start(DeckSoundStart{DeckId::a});
    settle();
    // 499 ms leaves the start waiting and one more reaches the limit of 500 ms. The gate then
    // gives up on the listener, not on the sound: it cancels the token, notes the deck and answers
    // allowed.
    rig.scheduler.advance(Millis(499));
    EXPECT_FALSE(started->done());
    rig.scheduler.advance(Millis(1));
    settle();
    EXPECT_EQ(started->value, SoundGateOutcome::allowed);
    ASSERT_TRUE(lastCancellation);
    EXPECT_TRUE(lastCancellation->isCancelled());
    EXPECT_TRUE(rig.controls.notes().contains(EngineNote{"sound_gate_listener_cancelled", "deck a"}));

    // A jingle start runs no deck listeners.
    auto jingle = start(JingleSoundStart{});
    settle();
    EXPECT_EQ(jingle->value, SoundGateOutcome::allowed);
    EXPECT_EQ(listenerRuns, 1);
}

TEST_F(SoundGateTest, AFailingListenerIsNotedAndDoesNotHoldTheSound) {
    onCable();
    auto failing = std::make_shared<EngineSoundGate::DeckListener>(
        [](DeckId, std::shared_ptr<SoundGateCancellation>) -> QCoro::Task<void> {
            // The co_return is not reached, but it makes the lambda a coroutine. The exception is
            // then stored in the task and comes out where the task is awaited, not from the call
            // itself.
            throw std::runtime_error("take still open");
            co_return;
        });
    rig.gate().registerBeforeDeckSound(failing);
    auto started = start(DeckSoundStart{DeckId::b});
    settle();
    EXPECT_EQ(started->value, SoundGateOutcome::allowed);
    // The detail of the note is the exception's own text.
    EXPECT_TRUE(rig.controls.notes().contains(EngineNote{"sound_gate_listener_failed", "take still open"}));
}

TEST_F(SoundGateTest, TheMeasurementLockBlocksEveryStart) {
    rig.gate().registerBeforeDeckSound(holdingListener());
    rig.lock.setValue(true);
    auto started = start(DeckSoundStart{DeckId::a});
    settle();
    EXPECT_EQ(started->value, SoundGateOutcome::blockedByMeasurement);
    EXPECT_EQ(listenerRuns, 0);
    // An empty call log shows that the lock is checked before the audio session is touched, just
    // as the zero runs show that it comes before the listeners.
    EXPECT_TRUE(rig.platform.calls.isEmpty());
}

TEST_F(SoundGateTest, TheLockComingOnStopsTheWaitAtOnce) {
    onCable();
    rig.gate().registerBeforeDeckSound(holdingListener());
    auto started = start(DeckSoundStart{DeckId::a});
    settle();
    ASSERT_FALSE(started->done());
    // No virtual time passes in this test, so the answer can only come from the lock changing, not
    // from the 500 ms limit.
    rig.lock.setValue(true);
    settle();
    EXPECT_EQ(started->value, SoundGateOutcome::blockedByMeasurement);
    EXPECT_TRUE(lastCancellation->isCancelled());
}

TEST_F(SoundGateTest, ThePhoneSpeakerNeedsConfirmationUntilAnotherOutputCameInBetween) {
    rig.snapshot();
    auto started = start(JingleSoundStart{});
    settle();
    EXPECT_EQ(started->value, SoundGateOutcome::needsConfirmation);
    ASSERT_EQ(rig.reopened.size(), 1);  // the double starts with its output closed
    // The reopen is asked for with a default output map.
    EXPECT_EQ(rig.reopened[0], KivoOutputMap());

    // Confirming after the reopen counts for the next start. That start finds the output open, so
    // the number of reopens stays at 1.
    rig.gate().confirmSpeakerRehearsal();
    started = start(JingleSoundStart{});
    settle();
    EXPECT_EQ(started->value, SoundGateOutcome::allowed);
    EXPECT_EQ(rig.reopened.size(), 1);

    // Both changes are published. It is the cable seen in between that ends the confirmation,
    // although the speaker that comes back has the same name and channels as before.
    onCable();
    rig.controls.setOutput(OutputKind::speaker, "Phone", 2);
    rig.snapshot();
    started = start(JingleSoundStart{});
    settle();
    EXPECT_EQ(started->value, SoundGateOutcome::needsConfirmation);
}

TEST_F(SoundGateTest, ARisenDropCountBlocksTheSpeaker) {
    rig.snapshot();
    auto started = start(VoiceSoundStart{});
    settle();
    EXPECT_EQ(started->value, SoundGateOutcome::needsConfirmation);
    rig.gate().confirmSpeakerRehearsal();
    // The confirmation was given at 0 drops. No snapshot is published after the count goes to 1,
    // so the start itself has to pick up the new count, and the confirmation does not outweigh it.
    rig.controls.setOutputDrops(1);
    started = start(VoiceSoundStart{});
    settle();
    EXPECT_EQ(started->value, SoundGateOutcome::blockedAfterDrop);
}

TEST_F(SoundGateTest, AClosedOutputIsReopenedAndTheConfirmationDropped) {
    rig.snapshot();
    // Confirmed while the output is still closed, unlike in the test of the phone speaker. The
    // start reopens the output, which discards the confirmation, so the answer is
    // needsConfirmation all the same.
    rig.gate().confirmSpeakerRehearsal();
    auto started = start(JingleSoundStart{});
    settle();
    EXPECT_EQ(started->value, SoundGateOutcome::needsConfirmation);
    EXPECT_FALSE(rig.gate().speakerConfirmed());
}

TEST_F(SoundGateTest, ARefusedSessionOrADisposedGateGivesSessionFailed) {
    onCable();
    rig.platform.activates = false;
    auto started = start(JingleSoundStart{});
    settle();
    EXPECT_EQ(started->value, SoundGateOutcome::sessionFailed);

    // Activation works again, so the second failure can only come from the disposal.
    rig.platform.activates = true;
    rig.gate().dispose();
    started = start(JingleSoundStart{});
    settle();
    EXPECT_EQ(started->value, SoundGateOutcome::sessionFailed);
}

// Starts each test on a cable with a track on deck a and a listener that holds the gate. Calls to
// the gated engine stay pending until letGateAnswer, unless a test resets hold or the gate is not
// asked.
class GatedEngineTest : public SoundGateTest {
public:
    void SetUp() override {
        onCable();
        rig.controls.loadTrack(DeckId::a, 480000);
        hold = SharedCompletion<void>();
        rig.gate().registerBeforeDeckSound(holdingListener());
    }
    // Needs a hold that is set. The hold stays complete afterwards, so later starts pass the
    // listener at once until a test assigns a new one.
    void letGateAnswer() {
        hold->complete();
        settle();
    }
    GatedKivoEngine& gated() { return rig.gated(); }
};

TEST_F(GatedEngineTest, ACueReleasedWhileTheGateDecidesFollowsThePress) {
    auto first = begin(gated().cueDown(DeckId::a));
    auto second = begin(gated().cueDown(DeckId::a));
    settle();
    // The release comes before anything has reached the engine, so it has to be remembered. Two
    // presses and one release end as a single gate request, one press and then one release.
    gated().cueUp(DeckId::a);
    EXPECT_EQ(rig.controls.cuePresses(DeckId::a), 0);
    letGateAnswer();
    EXPECT_EQ(first->value, SoundGateOutcome::allowed);
    EXPECT_EQ(second->value, SoundGateOutcome::allowed);
    EXPECT_EQ(listenerRuns, 1);
    EXPECT_EQ(rig.controls.cuePresses(DeckId::a), 1);
    EXPECT_EQ(rig.controls.cueReleases(DeckId::a), 1);
}

TEST_F(GatedEngineTest, ARefusedCueSendsNothingOnRelease) {
    // Without a hold the listener waits for the end of the test, so the 500 ms advanced below are
    // what ends its wait.
    hold.reset();
    rig.controls.setOutput(OutputKind::speaker, "Phone", 2);
    rig.snapshot();
    auto pressed = begin(gated().cueDown(DeckId::a));
    settle();
    rig.scheduler.advance(Millis(500));
    settle();
    EXPECT_EQ(pressed->value, SoundGateOutcome::needsConfirmation);
    gated().cueUp(DeckId::a);
    EXPECT_EQ(rig.controls.cuePresses(DeckId::a), 0);
    EXPECT_EQ(rig.controls.cueReleases(DeckId::a), 0);
}

TEST_F(GatedEngineTest, ACueOnAPlayingDeckSkipsTheGate) {
    rig.engine.play(DeckId::a);
    // The lock would refuse a start that asks the gate, so allowed here means that the gate was
    // not asked. The deck was started on the engine directly for the same reason.
    rig.lock.setValue(true);
    auto pressed = begin(gated().cueDown(DeckId::a));
    settle();
    EXPECT_EQ(pressed->value, SoundGateOutcome::allowed);
    EXPECT_EQ(rig.controls.cuePresses(DeckId::a), 1);
    EXPECT_EQ(listenerRuns, 0);
}

TEST_F(GatedEngineTest, ACancelledPlayIsDroppedButAnswersTheGate) {
    auto played = begin(gated().play(DeckId::a));
    settle();
    gated().cancelPendingPlay(DeckId::a);
    letGateAnswer();
    EXPECT_EQ(played->value, SoundGateOutcome::allowed);
    EXPECT_EQ(rig.engine.readSnapshot().deckA.state, DeckState::stopped);

    // The cancel applied only to the play that was pending. This one goes through without
    // letGateAnswer because the hold is already complete.
    played = begin(gated().play(DeckId::a));
    settle();
    EXPECT_EQ(played->value, SoundGateOutcome::allowed);
    EXPECT_EQ(rig.engine.readSnapshot().deckA.state, DeckState::playing);
}

TEST_F(GatedEngineTest, ArmingEndsCancelledAfterAPanicTapOrACancel) {
    auto armed = begin(gated().armTransition(DeckId::a, [] { return true; }));
    settle();
    rig.engine.panicTap();
    letGateAnswer();
    EXPECT_EQ(armed->value, ArmOutcome::refusedCancelled());

    // The first hold is used up, so the second round needs a fresh one to keep the gate undecided
    // while the transition is cancelled.
    hold = SharedCompletion<void>();
    armed = begin(gated().armTransition(DeckId::a, [] { return true; }));
    settle();
    gated().cancelTransition();
    letGateAnswer();
    EXPECT_EQ(armed->value, ArmOutcome::refusedCancelled());
}

TEST_F(GatedEngineTest, APressWhoseGateFailsHoldsNothing) {
    hold.reset();
    // A closed output forces the gate to reopen it, and the scripted error then leaves through the
    // cueDown task instead of becoming an answer.
    rig.engine.stopOutput();
    rig.reopenError = "device gone";
    auto pressed = begin(gated().cueDown(DeckId::a));
    settle();
    rig.scheduler.advance(Millis(500));
    settle();
    ASSERT_TRUE(pressed->error);
    EXPECT_EQ(*pressed->error, "device gone");
    gated().cueUp(DeckId::a);
    // A refused press swallows its release, but a failed one leaves nothing behind, so this cueUp
    // reaches the engine.
    EXPECT_EQ(rig.controls.cueReleases(DeckId::a), 1);

    rig.reopenError.reset();
    pressed = begin(gated().cueDown(DeckId::a));
    settle();
    rig.scheduler.advance(Millis(500));
    settle();
    EXPECT_EQ(pressed->value, SoundGateOutcome::allowed);
    // The count covers both attempts, so the failed one sent no press.
    EXPECT_EQ(rig.controls.cuePresses(DeckId::a), 1);
}

// The host tears the outputs part down while a start still waits on a slow deck listener (a take
// that is still stopping): each start ends with the disposed gate's answer and sends nothing.
TEST(SoundGateTeardownTest, AStartWaitingWhenTheOutputsPartIsDestroyedEndsWithoutSound) {
    using Answered = std::function<bool()>;
    struct Case {
        const char* name;
        std::function<Answered(SoundPathRig&)> start;
    };
    const auto sessionFailed = [](std::shared_ptr<Outcome<SoundGateOutcome>> outcome) -> Answered {
        // An empty optional differs from any value, so the check is false while the start still
        // waits. Capturing the shared outcome keeps it alive after the start function has
        // returned.
        return [outcome] { return outcome->value == SoundGateOutcome::sessionFailed; };
    };
    const Case cases[] = {
        {"the gate asked directly",
         [&](SoundPathRig& rig) { return sessionFailed(begin(rig.gate().beforeSound(DeckSoundStart{DeckId::a}))); }},
        {"play", [&](SoundPathRig& rig) { return sessionFailed(begin(rig.gated().play(DeckId::a))); }},
        {"a cue released while the gate decides",
         [&](SoundPathRig& rig) {
             auto pressed = begin(rig.gated().cueDown(DeckId::a));
             settle();
             rig.gated().cueUp(DeckId::a);
             return sessionFailed(pressed);
         }},
        {"scratch", [&](SoundPathRig& rig) { return sessionFailed(begin(rig.gated().scratchBegin(DeckId::a))); }},
        {"arming",
         [](SoundPathRig& rig) -> Answered {
             auto armed = begin(rig.gated().armTransition(DeckId::a, [] { return true; }));
             return [armed] { return armed->value == ArmOutcome::refusedCancelled(); };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundPathRig rig;
        rig.controls.setOutput(OutputKind::cable, "Line", 2);
        rig.snapshot();
        rig.controls.loadTrack(DeckId::a, 480000);
        SharedCompletion<void> takeStopped;
        auto listener = std::make_shared<EngineSoundGate::DeckListener>(
            [takeStopped](DeckId, std::shared_ptr<SoundGateCancellation>) -> QCoro::Task<void> {
                // Captures belong to the lambda object, not to the coroutine frame. Copying before
                // the first suspension keeps the wait independent of the listener object.
                SharedCompletion<void> waiting = takeStopped;
                co_await waiting.future();
            });
        rig.gate().registerBeforeDeckSound(listener);
        const Answered answered = c.start(rig);
        settle();
        ASSERT_FALSE(answered());

        // The dispose and the release of the rig's reference both come before settle, so the
        // waiting starts resume with the rig no longer holding the outputs part.
        rig.outputs->dispose();
        rig.outputs.reset();
        settle();
        EXPECT_TRUE(answered());
        EXPECT_EQ(rig.engine.readSnapshot().deckA.state, DeckState::stopped);
        EXPECT_EQ(rig.controls.cuePresses(DeckId::a), 0);
        // Ends the slow listener only after the checks, and before the rig goes away, so that no
        // coroutine is left suspended.
        takeStopped.complete();
        settle();
    }
}

}  // namespace
}  // namespace quorvalen
