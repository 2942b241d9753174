/*
 * Drives the deck controllers over an engine double and a virtual clock: seeking and scratching,
 * loop length, effects with their held repeat, and the automatic passage from one deck to the
 * other. The rigs bring the double into a starting state; the tests then call a controller and
 * read back its state or what the double recorded. Loop, effects and passage take engine changes
 * from snapshots, so tests publish one after a change that should be noticed. Coroutines and
 * timers move on when a test settles or pumps, which lets it act while a gate or a load is still
 * waiting.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QSignalSpy>

#include "screens/kivo_dj/deck/auto_transition_controller.h"
#include "screens/kivo_dj/deck/deck_controls_controller.h"
#include "screens/kivo_dj/deck/deck_seek_controller.h"
#include "screens/kivo_dj/deck/loop_controls.h"
#include "screens/kivo_dj/deck/scratch_controller.h"
#include "screens/kivo_dj/fx/effects_controller.h"
#include "screens/kivo_dj/services/fake_deck_effects.h"
#include "l10n/app_localizations.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "sound_path_rig.h"

namespace quorvalen {
namespace {

using testing::SoundPathRig;
using testing::settle;

ActiveAudioOutput outputOf(OutputKind kind) { return ActiveAudioOutput{kind, QStringLiteral("out"), 2}; }

// One deck's scratch and seek controllers over the engine double behind its sound gate.
struct DeckRig {
    // Declared first because the holder below reads its engine and the controllers keep using it.
    // Members are destroyed in reverse order, so it also goes last.
    SoundPathRig sound;
    int gateAsks = 0;
    // Answers the gate at once and counts the questions, so a test can tell how often a touch
    // asked.
    EngineSoundGate::DeckListenerHandle listener = std::make_shared<EngineSoundGate::DeckListener>(
        [this](DeckId, std::shared_ptr<SoundGateCancellation>) -> QCoro::Task<void> {
            ++gateAsks;
            co_return;
        });
    ListenableValue<KivoSnapshot> holder{sound.engine.readSnapshot()};
    std::unique_ptr<ScratchController> scratch;
    std::unique_ptr<DeckSeekController> seek;

    DeckRig() {
        // Scratch can be armed on a cable, so the rig starts on one. The listener is registered
        // before a touch can ask the gate, and the settle at the end delivers the published route
        // before the test begins.
        sound.controls.setOutput(OutputKind::cable, "Line", 2);
        sound.snapshot();
        sound.gate().registerBeforeDeckSound(listener);
        sound.routes.publishFromEngine(outputOf(OutputKind::cable));
        scratch = std::make_unique<ScratchController>(DeckId::a, sound.gated(), [this](auto listener) {
            return sound.routes.watchActiveOutput(std::move(listener));
        });
        // The raw pointer stays valid for the seek controller's whole life: scratch is declared
        // before seek and so destroyed after it.
        ScratchController* s = scratch.get();
        seek = std::make_unique<DeckSeekController>(DeckId::a, sound.engine, holder, *scratch, [s] { return s->armed(); });
        settle();
    }
    ~DeckRig() {
        scratch->dispose();
        sound.gate().unregisterBeforeDeckSound(listener);
    }
    QList<std::int64_t> seeks() const { return sound.controls.seeks(DeckId::a); }
    // Settling resumes coroutines, which may schedule tasks, and a due task may in turn resume a
    // coroutine. The two therefore alternate, for a bounded number of rounds.
    void pump() {
        for (int i = 0; i < 20; ++i) {
            settle();
            sound.scheduler.runDue();
        }
    }
};

TEST(DeckSeekTest, LaneDragSeeksFromItsOriginWithinTheTrack) {
    DeckRig rig;
    rig.sound.controls.loadTrack(DeckId::a, 480000);
    rig.sound.controls.setPosition(DeckId::a, 96000);
    rig.seek->dragStart();
    ASSERT_EQ(rig.seek->dragOrigin(), 96000);
    // Drags count in seconds at 48000 frames each, from the origin and not from the previous seek:
    // 96000 + 48000 = 144000, then 96000 - 24000 = 72000. Targets outside the track are clamped to
    // 0 and 480000, and a NaN sends no seek, which leaves four.
    rig.seek->dragBy(1.0);
    rig.seek->dragBy(-0.5);
    rig.seek->dragBy(-10);  // past the start
    rig.seek->dragBy(100);  // past the end
    rig.seek->dragBy(std::nan(""));
    EXPECT_EQ(rig.seeks(), (QList<std::int64_t>{144000, 72000, 0, 480000}));

    // Playing ends the drag for good: stopping again does not revive it, and a drag started on a
    // playing deck does not begin. The count of four from above must not grow.
    rig.sound.controls.setDeckState(DeckId::a, DeckState::playing);
    rig.seek->dragBy(0.1);
    EXPECT_EQ(rig.seek->dragOrigin(), std::nullopt) << "a deck that started playing ends the drag";
    rig.sound.controls.setDeckState(DeckId::a, DeckState::stopped);
    rig.seek->dragBy(0.1);
    rig.sound.controls.setDeckState(DeckId::a, DeckState::playing);
    rig.seek->dragStart();
    rig.seek->dragBy(0.1);
    EXPECT_EQ(rig.seeks().size(), 4);
}

TEST(DeckSeekTest, OverviewTapsJumpOnAStoppedDeckAndLongPressesAlsoOnAPlayingOne) {
    DeckRig rig;
    rig.seek->touchOverview(0.5);
    rig.seek->holdOverview(0.5);
    EXPECT_TRUE(rig.seeks().isEmpty()) << "no track, nothing to seek in";
    EXPECT_EQ(rig.seek->durationSeconds(), 0);

    rig.sound.controls.loadTrack(DeckId::a, 480000);
    EXPECT_DOUBLE_EQ(rig.seek->durationSeconds(), 10);
    // Fractions of 480000 frames: 0.25 is 120000, and 1.5 is clamped to the end. While the deck
    // plays, the tap at 0.5 is ignored but the long press at 0.75 goes to 360000.
    rig.seek->touchOverview(0.25);
    rig.seek->touchOverview(1.5);
    rig.sound.controls.setDeckState(DeckId::a, DeckState::playing);
    rig.seek->touchOverview(0.5);
    rig.seek->holdOverview(0.75);
    EXPECT_EQ(rig.seeks(), (QList<std::int64_t>{120000, 480000, 360000}));

    // Arming blocks the long press on a playing deck, and the tap and the drag on a stopped one,
    // all of which would be accepted otherwise.
    ASSERT_TRUE(rig.scratch->setArmed(true));
    rig.seek->holdOverview(0.1);
    rig.sound.controls.setDeckState(DeckId::a, DeckState::stopped);
    rig.seek->touchOverview(0.1);
    rig.seek->dragStart();
    EXPECT_EQ(rig.seek->dragOrigin(), std::nullopt);
    EXPECT_EQ(rig.seeks().size(), 3) << "nothing moves while scratch is armed";
}

TEST(ScratchTest, ArmsOnlyOnCableOrInterfaceAndAsksTheGateOncePerTouch) {
    DeckRig rig;
    EXPECT_EQ(rig.sound.controls.jogMode(DeckId::a), JogMode::nudge);
    // The route reaches the controller through its subscription, so each change is settled before
    // arming is tried; otherwise the answer could still be the one for the cable.
    rig.sound.routes.publishFromEngine(outputOf(OutputKind::bluetoothMusic));
    settle();
    EXPECT_FALSE(rig.scratch->setArmed(true));
    rig.sound.routes.publishFromEngine(outputOf(OutputKind::usbInterface));
    settle();
    // Created after the route changes so that it counts the arming alone.
    QSignalSpy spy(rig.scratch.get(), &ScratchController::changed);
    ASSERT_TRUE(rig.scratch->setArmed(true));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(rig.sound.controls.jogMode(DeckId::a), JogMode::scratch);

    rig.scratch->rate(2.0);  // before any touch: dropped
    // Both begins are made before the pump and count as one touch: the second must join the first
    // and not ask the gate again. The returned handles stay in scope until the end of the test.
    auto first = testing::beginVoid(rig.scratch->begin());
    auto second = testing::beginVoid(rig.scratch->begin());
    rig.pump();
    EXPECT_EQ(rig.gateAsks, 1);
    EXPECT_TRUE(rig.scratch->held());
    EXPECT_TRUE(rig.scratch->allowed());
    // A rate has to be finite even while the touch is held. The error does not end the scratch;
    // end still has both flags to clear.
    EXPECT_THROW(rig.scratch->rate(std::numeric_limits<double>::infinity()), KivoArgumentError);
    rig.scratch->end();
    EXPECT_FALSE(rig.scratch->held());
    EXPECT_FALSE(rig.scratch->allowed());
}

TEST(ScratchTest, ABluetoothOutputMidScratchDisarmsEndsAndNudges) {
    DeckRig rig;
    ASSERT_TRUE(rig.scratch->setArmed(true));
    rig.sound.controls.loadTrack(DeckId::a, 480000);
    auto begun = testing::beginVoid(rig.scratch->begin());
    rig.pump();
    ASSERT_TRUE(rig.scratch->allowed());
    ASSERT_TRUE(rig.sound.engine.readSnapshot().deckA.state != DeckState::empty);
    // The route change is the sole trigger here. Neither setArmed nor end is called, so the
    // controller must undo the arming, the hold and the jog mode by itself.
    rig.sound.routes.publishFromEngine(outputOf(OutputKind::bluetoothLe));
    settle();
    EXPECT_FALSE(rig.scratch->armed());
    EXPECT_FALSE(rig.scratch->held());
    EXPECT_EQ(rig.sound.controls.jogMode(DeckId::a), JogMode::nudge);
}

TEST(ScratchTest, ALateGateAnswerAfterDisposeChangesNothing) {
    DeckRig rig;
    ASSERT_TRUE(rig.scratch->setArmed(true));
    // The listener below captures a copy that shares this completion's state, so completing it
    // here wakes the waiting coroutine.
    SharedCompletion<void> hold;
    // The rig's own listener answers at once, so it makes room for one that waits.
    rig.sound.gate().unregisterBeforeDeckSound(rig.listener);
    auto holding = std::make_shared<EngineSoundGate::DeckListener>(
        [hold](DeckId, std::shared_ptr<SoundGateCancellation>) -> QCoro::Task<void> { co_await hold.future(); });
    rig.sound.gate().registerBeforeDeckSound(holding);
    auto begun = testing::beginVoid(rig.scratch->begin());
    // Lets begin run as far as the gate's open question, so that the answer after dispose really
    // is a late one.
    settle();
    rig.scratch->dispose();
    hold.complete();
    rig.pump();
    EXPECT_FALSE(rig.scratch->allowed());
    EXPECT_EQ(rig.sound.controls.jogMode(DeckId::a), JogMode::nudge);
    // The rig's destructor will dispose the scratch a second time and unregister its own listener
    // again, so both calls have to bear repetition.
    rig.sound.gate().unregisterBeforeDeckSound(holding);
}

TEST(LoopControlsTest, NotifiesWhenTheDecksFeaturesChange) {
    SoundPathRig sound;
    ListenableValue<KivoSnapshot> holder{sound.engine.readSnapshot()};
    DeckControlsController loop(DeckId::b, sound.engine, holder);
    QSignalSpy spy(&loop, &DeckControlsController::featuresChanged);
    EXPECT_EQ(loop.beats(), (QList<double>{1, 2, 4, 8, 16}));
    EXPECT_EQ(loop.selectedBeats(), 1);
    // The argument is an index into beats, not a number of beats: index 3 of 1, 2, 4, 8, 16 is 8.
    loop.chooseLength(3);
    // The controller compares features when a snapshot arrives in the holder, so the choice is
    // signalled once this value is set.
    holder.setValue(sound.engine.readSnapshot());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(loop.selectedBeats(), 8);
    sound.controls.setPosition(DeckId::b, 100);
    holder.setValue(sound.engine.readSnapshot());
    EXPECT_EQ(spy.count(), 1) << "a position is not a feature";
    loop.toggleLoop();
    holder.setValue(sound.engine.readSnapshot());
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(loop.reading().loopActive);
}

struct EffectsRig {
    // The order matters: the holder takes its first value from the engine, and the controller is
    // built from both.
    FakeKivoEngine engine{FakeEngineSettings{FakeEffectsSettings{}, std::nullopt}};
    ListenableValue<KivoSnapshot> holder{engine.readSnapshot()};
    EffectsController effects{engine, holder};
    // Asks the engine directly, so the answer does not wait for a snapshot in the holder.
    bool held(DeckId deck) { return engine.readSnapshot().deck(deck).effects().repeatHeld; }
};

TEST(EffectsTest, SwitchingDecksReleasesAHeldRepeatOnTheOldDeckFirst) {
    EffectsRig rig;
    QSignalSpy spy(&rig.effects, &EffectsController::changed);
    // Deck A is selected from the start, so choosing it again is no change and gives no signal.
    rig.effects.selectDeck(DeckId::a);
    EXPECT_EQ(spy.count(), 0);
    rig.effects.holdRepeat();
    ASSERT_TRUE(rig.held(DeckId::a));
    // The release has to reach A as part of the switch, or A would go on repeating after the
    // controls have moved to B. Hold and switch together signal once.
    rig.effects.selectDeck(DeckId::b);
    EXPECT_FALSE(rig.held(DeckId::a));
    EXPECT_EQ(rig.effects.selectedDeck(), DeckId::b);
    EXPECT_EQ(rig.effects.repeatDeck(), std::nullopt);
    EXPECT_EQ(spy.count(), 1);
}

TEST(EffectsTest, LeavingTheForegroundOrDisposingReleasesBothDecks) {
    for (AppLifecycleState state : {AppLifecycleState::inactive, AppLifecycleState::paused, AppLifecycleState::detached}) {
        EffectsRig rig;
        // The switch to B already releases A's repeat, so at the state change B is the deck still
        // held. resumed comes first to show that it releases nothing.
        rig.effects.holdRepeat();
        rig.effects.selectDeck(DeckId::b);
        rig.effects.holdRepeat();
        rig.effects.onLifecycle(AppLifecycleState::resumed);
        EXPECT_TRUE(rig.held(DeckId::b));
        rig.effects.onLifecycle(state);
        EXPECT_FALSE(rig.held(DeckId::a));
        EXPECT_FALSE(rig.held(DeckId::b));
    }
    EffectsRig rig;
    rig.effects.holdRepeat();
    // No lifecycle event comes here; dispose alone must let go of the repeat.
    rig.effects.dispose();
    EXPECT_FALSE(rig.held(DeckId::a));
}

TEST(EffectsTest, EffectsAndTailsShowUntilCleaned) {
    FakeKivoEngine engine{FakeEngineSettings{FakeEffectsSettings{true}, std::nullopt}};
    ListenableValue<KivoSnapshot> holder{engine.readSnapshot()};
    EffectsController effects{engine, holder};
    QSignalSpy spy(&effects, &EffectsController::changed);
    effects.toggleEffect(EffectKind::echo);
    holder.setValue(engine.readSnapshot());  // runs the follow-up
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(effects.reading().isOn(EffectKind::echo));
    // Switching echo off leaves its tail, so cleanActive stays true until clean is called. On, off
    // and clean arrive as three snapshots and give three signals.
    effects.toggleEffect(EffectKind::echo);
    holder.setValue(engine.readSnapshot());
    EXPECT_TRUE(effects.cleanActive()) << "the echo's tail";
    effects.clean();
    holder.setValue(engine.readSnapshot());
    EXPECT_EQ(spy.count(), 3);
    EXPECT_FALSE(effects.cleanActive());
}

// The passage over the double's transition, with a load hook the test answers.
struct PassageRig {
    SoundPathRig sound;
    // Holds the completion of the latest load and stays empty until the passage asks for one.
    std::optional<SharedCompletion<LoadOutcome>> loading;
    QList<DeckId> loads;
    std::unique_ptr<AutoTransitionController> passage;

    PassageRig() {
        sound.controls.setOutput(OutputKind::cable, "Line", 2);
        passage = std::make_unique<AutoTransitionController>(
            sound.gated(),
            [this](DeckId deck) -> QCoro::Task<LoadOutcome> {
                loads.append(deck);
                loading.emplace();
                // Waits on its own copy: a later load replaces the member, and this coroutine must
                // still get the answer meant for it.
                SharedCompletion<LoadOutcome> pending = *loading;
                co_return co_await pending.future();
            },
            *sound.stream, sound.scheduler);
        // Puts deck A on air with a track, full volume, the crossfader at 0 and the deck playing,
        // while B gets no track. The final snapshot tells the passage, which was built before this
        // state existed.
        sound.controls.loadTrack(DeckId::a, 480000);
        sound.engine.setVolume(DeckId::a, 1);
        sound.engine.setCrossfader(0);
        sound.controls.setDeckState(DeckId::a, DeckState::playing);
        sound.snapshot();
    }
    ~PassageRig() { passage->dispose(); }
    // Needs a load that has been asked for, since it dereferences loading without a check. The
    // pump then carries the answer through the passage.
    void answer(LoadOutcome outcome) {
        loading->complete(outcome);
        pump();
    }
    void pump() {
        for (int i = 0; i < 20; ++i) {
            settle();
            sound.scheduler.runDue();
        }
    }
    QString reason() {
        auto text = autoTransitionReason(lookupAppLocalizations(AppLocale::english()), *passage);
        return text.value_or(QStringLiteral("<none>"));
    }
};

TEST(PassageTest, ALoadedTrackIsArmedThroughTheGate) {
    PassageRig rig;
    rig.sound.controls.loadTrack(DeckId::b, 480000);
    rig.passage->setEnabled(true);
    // The load hook is reached within setEnabled, before a pump, and is asked for the deck that is
    // not on air.
    ASSERT_EQ(rig.loads, QList<DeckId>{DeckId::b});
    rig.answer(LoadOutcome::loaded);
    EXPECT_TRUE(rig.passage->armed());
    EXPECT_TRUE(rig.passage->active());
    EXPECT_EQ(rig.sound.engine.readSnapshot().transition().state, TransitionState::armed);

    // The abort happens in the engine, so the passage hears of it through the snapshot that
    // follows.
    rig.sound.controls.setTransition(TransitionState::aborted, TransitionAbortReason::userTouch);
    rig.sound.snapshot();
    EXPECT_FALSE(rig.passage->armed());
    EXPECT_EQ(rig.passage->abortReason(), TransitionAbortReason::userTouch);
    EXPECT_EQ(rig.reason(), "Transition stopped by a touch of yours");
}

TEST(PassageTest, ABusyLoadKeepsThePassageOnSilently) {
    PassageRig rig;
    rig.passage->setEnabled(true);
    rig.answer(LoadOutcome::busy);
    EXPECT_TRUE(rig.passage->enabled());
    EXPECT_FALSE(rig.passage->preparing());
    EXPECT_FALSE(rig.passage->armed());
    EXPECT_EQ(rig.reason(), "<none>");
}

TEST(PassageTest, NoNextTrackForADeckThatHeldOneEndsThePassageWithATwoSecondNotice) {
    PassageRig rig;
    rig.sound.controls.loadTrack(DeckId::b, 480000);
    // The passage has to see B's track before it is switched on: a missing next track ends it for
    // a deck that held one, but not for an empty deck.
    rig.sound.snapshot();
    rig.passage->setEnabled(true);
    rig.answer(LoadOutcome::noTrack);
    EXPECT_FALSE(rig.passage->enabled());
    EXPECT_TRUE(rig.passage->lackNotice());
    // The notice lasts 2000 ms: still there at 1999, gone one millisecond later.
    rig.sound.scheduler.advance(Millis(1999));
    EXPECT_TRUE(rig.passage->lackNotice());
    rig.sound.scheduler.advance(Millis(1));
    EXPECT_FALSE(rig.passage->lackNotice());

    // An empty deck without a next track only ends the preparation.
    PassageRig empty;
    empty.passage->setEnabled(true);
    empty.answer(LoadOutcome::noTrack);
    EXPECT_TRUE(empty.passage->enabled());
    EXPECT_FALSE(empty.passage->lackNotice());
}

TEST(PassageTest, SwitchingOffAndOnDuringALoadDropsTheOldPreparation) {
    PassageRig rig;
    rig.passage->setEnabled(true);
    // Shares its state with the completion the load is waiting on, so the test can answer that
    // load after the switching.
    SharedCompletion<LoadOutcome> first = *rig.loading;
    rig.passage->setEnabled(false);
    rig.passage->setEnabled(true);
    EXPECT_EQ(rig.loads.size(), 1) << "still preparing: no second load";
    // This answer belongs to the preparation dropped at switching off, so it must not arm anything
    // although the passage is on again.
    first.complete(LoadOutcome::loaded);
    rig.pump();
    EXPECT_FALSE(rig.passage->armed());
    EXPECT_TRUE(rig.passage->enabled());
    EXPECT_FALSE(rig.passage->lackNotice());
}

TEST(PassageTest, ARefusalStaysUntilThePassageIsSwitchedAndNothingIsPreparedWithoutOneDeckOnAir) {
    PassageRig rig;
    rig.sound.controls.loadTrack(DeckId::b, 480000);
    rig.sound.controls.setPosition(DeckId::b, -100);  // before its start: armed without loading
    rig.sound.snapshot();
    rig.passage->setEnabled(true);
    rig.pump();
    EXPECT_TRUE(rig.loads.isEmpty());
    EXPECT_TRUE(rig.passage->armed());

    // With A stopped no deck is on air, so there is nothing to pass from and no load is asked for.
    PassageRig none;
    none.sound.controls.setDeckState(DeckId::a, DeckState::stopped);
    none.sound.snapshot();
    none.passage->setEnabled(true);
    none.pump();
    EXPECT_TRUE(none.loads.isEmpty());
    EXPECT_FALSE(none.passage->preparing());
}

TEST(PassageTest, ReasonTexts) {
    PassageRig rig;
    rig.sound.controls.loadTrack(DeckId::b, 480000);
    // A position before the start lets the passage arm without a load, so it meets the busy engine
    // directly.
    rig.sound.controls.setPosition(DeckId::b, -1);
    rig.sound.snapshot();
    rig.sound.engine.armTransition(DeckId::a);  // the engine is busy, the last snapshot does not say so
    rig.passage->setEnabled(true);
    rig.pump();
    EXPECT_EQ(rig.passage->refusal(), (ArmOutcome{ArmStatus::refusedBusy, std::nullopt}));
    EXPECT_EQ(rig.reason(), "A transition is already armed");
    // The refusal is kept as an outcome and turned into text on request, so the same passage reads
    // in either language. Switching off clears it.
    EXPECT_EQ(autoTransitionReason(lookupAppLocalizations(AppLocale::portuguese()), *rig.passage),
              QStringLiteral("Já há uma passagem armada"));
    rig.passage->setEnabled(false);
    EXPECT_EQ(rig.reason(), "<none>");
}

}  // namespace
}  // namespace quorvalen

namespace quorvalen {
namespace {

// An engine without deck features or effects (the engine library before its analysis and effects): the
// loop controls read neutral values and send nothing, the effects see nothing to clean, and nothing throws
// out of a click.
TEST(DeskWithoutFeaturesTest, LoopControlsAndEffectsReadNeutralValues) {
    // Built without settings, which leaves out the deck features. The assertion below makes sure
    // of that, as the rest would otherwise prove nothing about their absence.
    FakeKivoEngine engine;
    ListenableValue<KivoSnapshot> holder{engine.readSnapshot()};
    ASSERT_FALSE(holder.value().hasDeckFeatures(DeckId::a));
    DeckControlsController loop(DeckId::a, engine, holder);
    // -1 means that no length is selected; selectedBeats gives an absent value for it and not a
    // number.
    EXPECT_EQ(loop.reading().selectedLoopIndex, -1);
    EXPECT_FALSE(loop.reading().loopActive);
    EXPECT_TRUE(loop.beats().isEmpty());
    EXPECT_EQ(loop.selectedBeats(), std::nullopt);
    EXPECT_NO_THROW(loop.toggleLoop());
    EXPECT_NO_THROW(loop.chooseLength(1));

    LoopButtons buttons(loop);
    const QList<QAbstractButton*> pressables = buttons.findChildren<QAbstractButton*>();
    EXPECT_EQ(pressables.size(), 3);
    // Real clicks run the path from button to loop controller, which has to take them without
    // features. Disabled buttons are passed over.
    for (QAbstractButton* button : pressables)
        if (button->isEnabled()) EXPECT_NO_THROW(button->click()) << button->objectName().toStdString();

    EffectsController effects(engine, holder);
    EXPECT_FALSE(effects.cleanActive());
}

}  // namespace
}  // namespace quorvalen
