/*
 * Checks how FakeKivoEngine answers the operations a desk calls on it. Tests act through the
 * engine and judge the outcome from readSnapshot(), which they call again after a change.
 * FakeEngineControls, built on the same engine, plays the outside world: it loads tracks, moves
 * time on, finishes recordings, ends jingles and hands back what the engine recorded. The tables
 * of refused values, transport moves, on-air states and transition aborts build a new engine per
 * row, so their rows do not depend on one another. Deck features, transitions and effects need
 * their settings passed to the constructor.
 */
#include <gtest/gtest.h>

#include "support/run_task.h"

#include <QCoro/QCoroTask>
#include <cmath>
#include <functional>
#include <limits>

#include "screens/kivo_dj/services/fake_engine_controls.h"
#include "screens/kivo_dj/services/fake_kivo_engine.h"
#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {
namespace {

// NaN fails ordered comparisons, so a range check written the wrong way round would let it
// through. The table of refused values passes it for that reason.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Turns the outcome of a call into text that one EXPECT_EQ can compare. The expected type gives
// its bare message, another std::exception gets a prefix, and a call that returns gives "no
// error", so the right words from the wrong type still fail.
template <typename Error>
QString messageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& error) {
        return QString::fromUtf8(error.what());
    } catch (const std::exception& other) {
        // This handler has to stay second, since it would otherwise take an Error that derives
        // from std::exception.
        return QStringLiteral("other error: ") + QString::fromUtf8(other.what());
    }
    return QStringLiteral("no error");
}

// Disposal is checked ahead of other reasons to refuse. This engine has no feature or effect
// settings and no jingle "j", so armTransition, effects and unloadJingle would fail anyway, yet
// the message must be the one about disposal. Nothing collects the operations by itself, so a new
// one needs its own row.
TEST(EngineDouble, EveryOperationFailsAfterDispose) {
    FakeKivoEngine engine;
    // The task is run to its end before the table starts. The first row then disposes a second
    // time and must fail like the others.
    testing::runTask(engine.dispose());
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"dispose", [&] { testing::runTask(engine.dispose()); }},
        {"panicTap", [&] { engine.panicTap(); }},
        {"readSnapshot", [&] { engine.readSnapshot(); }},
        {"note", [&] { engine.note("audio_session", "x"); }},
        {"play", [&] { engine.play(DeckId::a); }},
        {"pause", [&] { engine.pause(DeckId::a); }},
        {"cueDown", [&] { engine.cueDown(DeckId::a); }},
        {"cueUp", [&] { engine.cueUp(DeckId::a); }},
        {"scratchBegin", [&] { engine.scratchBegin(DeckId::b); }},
        {"scratchEnd", [&] { engine.scratchEnd(DeckId::b); }},
        {"scratchRate", [&] { engine.scratchRate(DeckId::b, 1); }},
        {"setJogMode", [&] { engine.setJogMode(DeckId::b, JogMode::nudge); }},
        {"seek", [&] { engine.seek(DeckId::a, 10); }},
        {"setVolume", [&] { engine.setVolume(DeckId::a, 0.5); }},
        {"setCrossfader", [&] { engine.setCrossfader(0.5); }},
        {"setGain", [&] { engine.setGain(DeckId::a, 0); }},
        {"setEqBand", [&] { engine.setEqBand(DeckId::a, EqBand::mid, 0); }},
        {"setFilter", [&] { engine.setFilter(DeckId::a, 0); }},
        {"setEqKill", [&] { engine.setEqKill(DeckId::a, EqBand::bass, KillState::on); }},
        {"setMasterFader", [&] { engine.setMasterFader(0.5); }},
        {"setCueMix", [&] { engine.setCueMix(0.5); }},
        {"setCue", [&] { engine.setCue(DeckId::a, CueSwitch::on); }},
        {"loadJingle", [&] { engine.loadJingle("j", "/x.wav"); }},
        {"unloadJingle", [&] { engine.unloadJingle("j"); }},
        {"triggerJingle", [&] { engine.triggerJingle("j", std::nullopt, std::nullopt); }},
        {"stopJingle", [&] { engine.stopJingle("j"); }},
        {"setJingleFader", [&] { engine.setJingleFader(0.5); }},
        {"startSetRecording", [&] { testing::runTask(engine.startSetRecording("/sets", "a")); }},
        {"stopSetRecording", [&] { engine.stopSetRecording(); }},
        {"armTransition", [&] { engine.armTransition(DeckId::a); }},
        {"cancelTransition", [&] { engine.cancelTransition(); }},
        {"startOutput", [&] { engine.startOutput(); }},
        {"stopOutput", [&] { engine.stopOutput(); }},
        {"setOutputMap", [&] { testing::runTask(engine.setOutputMap(KivoOutputMap())); }},
        {"setLiveVoiceActive", [&] { engine.setLiveVoiceActive(true); }},
        {"pushLiveVoice", [&] { engine.pushLiveVoice({0.1f}); }},
        {"loopBeats", [&] { engine.loopBeats(DeckId::a); }},
        {"setSync", [&] { engine.setSync(DeckId::a, true); }},
        {"setTempo", [&] { engine.setTempo(DeckId::a, 1.05); }},
        {"effects", [&] { engine.effects(DeckId::a); }},
    };
    for (const auto& [name, call] : calls)
        EXPECT_EQ(messageOf<KivoStateError>(call), "KivoEngine used after dispose") << name;
}

// The what field labels a row in failures, while name, value and message are the parts expected
// from KivoArgumentError. The value is text, so NaN can be compared as "nan"; as a number it would
// not equal itself.
struct RangeCase {
    const char* what;
    std::function<void(KivoEngine&)> call;
    QString name;
    QString value;
    QString message;
};

TEST(EngineDouble, RefusedValuesNameTheArgumentAndChangeNothing) {
    const QString zeroToOne = "must be a number from 0.0 to 1.0";
    const QString minusOneToOne = "must be a number from -1.0 to 1.0";
    const RangeCase cases[] = {
        {"volume above 1", [](KivoEngine& e) { e.setVolume(DeckId::a, 1.5); }, "position", "1.5", zeroToOne},
        {"volume nan", [](KivoEngine& e) { e.setVolume(DeckId::a, kNaN); }, "position", "nan", zeroToOne},
        {"crossfader below 0", [](KivoEngine& e) { e.setCrossfader(-0.1); }, "position", "-0.1", zeroToOne},
        {"gain below -1", [](KivoEngine& e) { e.setGain(DeckId::b, -2); }, "offsetPosition", "-2", minusOneToOne},
        {"eq above 1", [](KivoEngine& e) { e.setEqBand(DeckId::a, EqBand::treble, 1.01); }, "position", "1.01",
         minusOneToOne},
        {"filter nan", [](KivoEngine& e) { e.setFilter(DeckId::b, kNaN); }, "position", "nan", minusOneToOne},
        {"master nan", [](KivoEngine& e) { e.setMasterFader(kNaN); }, "position", "nan", "is not a number"},
        {"cue mix nan", [](KivoEngine& e) { e.setCueMix(kNaN); }, "position", "nan", "is not a number"},
        {"jingle fader nan", [](KivoEngine& e) { e.setJingleFader(kNaN); }, "position", "nan", "is not a number"},
        {"infinite scratch rate", [](KivoEngine& e) { e.scratchRate(DeckId::a, kInf); }, "rate", "inf",
         "must be finite"},
    };
    for (const RangeCase& c : cases) {
        FakeKivoEngine engine;
        // Taken ahead of the refused call, so the last check can show that the argument is tested
        // before anything is stored.
        const KivoSnapshot before = engine.readSnapshot();
        try {
            c.call(engine);
            // Reached when the call returns without throwing; the snapshot comparison below still
            // runs. An error of another type is not caught here and ends the test as a failure.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const KivoArgumentError& error) {
            EXPECT_EQ(error.name(), c.name) << c.what;
            EXPECT_EQ(error.value(), c.value) << c.what;
            EXPECT_EQ(error.message(), c.message) << c.what;
        }
        EXPECT_EQ(engine.readSnapshot(), before) << c.what;
    }
}

// These three setters pull a number that is out of range back to the nearest end, where setVolume
// and setCrossfader throw: 7 becomes 1 and -3 becomes 0. NaN has no nearest end and is refused, as
// the table above shows.
TEST(EngineDouble, MasterCueMixAndJingleFaderAreClamped) {
    FakeKivoEngine engine;
    engine.setMasterFader(7);
    EXPECT_EQ(engine.readSnapshot().master.faderPosition, 1);
    engine.setMasterFader(-3);
    EXPECT_EQ(engine.readSnapshot().master.faderPosition, 0);
    engine.setCueMix(2);
    engine.setJingleFader(-1);
    EXPECT_EQ(engine.readSnapshot().cue.cueMix, 1);
    EXPECT_EQ(engine.readSnapshot().jingles.fader, 0);
}

TEST(EngineDouble, PanicTapCountRisesBeforeTheEngineSeesTheTap) {
    FakeKivoEngine engine;
    FakeEngineControls controls(engine);
    // Starts at -1, so a listener that did not run can't be mistaken for one that saw 0 taps.
    int seenByEngine = -1;
    QObject::connect(&engine.panicTapCount(), &KivoTapCount::changed, [&](int) { seenByEngine = controls.panicTaps(); });
    // The signal is delivered while panicTap() is still running, so the listener reads 0 and the
    // count of 1 is there once the call returns. A listener must expect the engine's panic count
    // to be one behind.
    engine.panicTap();
    EXPECT_EQ(engine.panicTapCount().value(), 1);
    EXPECT_EQ(seenByEngine, 0) << "listeners run before the engine's panic counts the tap";
    EXPECT_EQ(controls.panicTaps(), 1);
}

// Compares state and position of deck A after one action. The setUp step gets the engine and its
// controls, act gets the engine alone, which keeps the arranged situation apart from the move
// under test. Positions may be negative, ahead of the track, or lie past its end while a scratch
// holds the deck.
TEST(EngineDouble, TransportOfADeck) {
    struct Case {
        const char* what;
        std::function<void(FakeKivoEngine&, FakeEngineControls&)> setUp;
        std::function<void(FakeKivoEngine&)> act;
        DeckState state;
        std::int64_t position;
    };
    // In the first row play is accepted, but without a track the deck is at its end at once and
    // reads as stopped at 0. Empty and loading decks keep their state instead.
    const Case cases[] = {
        {"play on a stopped deck without a track stops at the end", [](auto&, auto&) {},
         [](auto& e) { e.play(DeckId::a); }, DeckState::stopped, 0},
        {"play on an empty deck changes nothing", [](auto&, auto& c) { c.setDeckState(DeckId::a, DeckState::empty); },
         [](auto& e) { e.play(DeckId::a); }, DeckState::empty, 0},
        {"play on a loading deck changes nothing",
         [](auto&, auto& c) { c.setDeckState(DeckId::a, DeckState::loading); }, [](auto& e) { e.play(DeckId::a); },
         DeckState::loading, 0},
        {"play with a track stays playing", [](auto&, auto& c) { c.loadTrack(DeckId::a, 48000); },
         [](auto& e) { e.play(DeckId::a); }, DeckState::playing, 0},
        {"pause on a stopped deck changes nothing", [](auto&, auto& c) { c.loadTrack(DeckId::a, 48000); },
         [](auto& e) { e.pause(DeckId::a); }, DeckState::stopped, 0},
        {"pause halts a playing deck at its position",
         [](auto& e, auto& c) {
             c.loadTrack(DeckId::a, 48000);
             e.play(DeckId::a);
             // The snapshot drops the fraction: 1000.7 reads as 1000, not 1001.
             c.advance(1000.7);
         },
         [](auto& e) { e.pause(DeckId::a); }, DeckState::stopped, 1000},
        {"a lead-in plays towards the track",
         [](auto&, auto& c) {
             c.loadTrack(DeckId::a, 480);
             // This is 96 frames ahead of the track's start. The deck is not at its end, so it
             // goes on playing, and the position stays put because no time is advanced.
             c.setPosition(DeckId::a, -96);
         },
         [](auto& e) { e.play(DeckId::a); }, DeckState::playing, -96},
        {"a scratching deck past its end keeps playing",
         [](auto& e, auto& c) {
             c.loadTrack(DeckId::a, 480);
             e.play(DeckId::a);
             e.scratchBegin(DeckId::a);
             // This is 20 frames past a track of 480. The stop at the end does not take place
             // while the scratch lasts, so 500 is reported as it is.
             c.setPosition(DeckId::a, 500);
         },
         [](auto&) {}, DeckState::playing, 500},
        {"the scratch ending past the end settles the deck at its end",
         [](auto& e, auto& c) {
             c.loadTrack(DeckId::a, 480);
             e.play(DeckId::a);
             e.scratchBegin(DeckId::a);
             // Same start as the row above, but here the scratch ends: the deck stops and its
             // position is pulled back from 500 to 480.
             c.setPosition(DeckId::a, 500);
         },
         [](auto& e) { e.scratchEnd(DeckId::a); }, DeckState::stopped, 480},
    };
    for (const Case& c : cases) {
        FakeKivoEngine engine;
        FakeEngineControls controls(engine);
        c.setUp(engine, controls);
        c.act(engine);
        const DeckSnapshot deck = engine.readSnapshot().deckA;
        EXPECT_EQ(deck.state, c.state) << c.what;
        EXPECT_EQ(deck.positionFrames, c.position) << c.what;
        // No row acts on deck B, so a change there would mean that an operation reached the wrong
        // deck.
        EXPECT_EQ(engine.readSnapshot().deckB.state, DeckState::stopped) << c.what << ": deck b untouched";
    }
}

// Both decks hold 1000 frames and deck A alone plays. The first 600 leave 400; the second 600
// would reach 1200, but the deck stops at 1000 with nothing left. Deck B stays at 0 although it is
// loaded.
TEST(EngineDouble, AdvancingMovesOnlyPlayingDecksAndStopsThemAtTheEnd) {
    FakeKivoEngine engine;
    FakeEngineControls controls(engine);
    controls.loadTrack(DeckId::a, 1000);
    controls.loadTrack(DeckId::b, 1000);
    engine.play(DeckId::a);
    controls.advance(600);
    KivoSnapshot s = engine.readSnapshot();
    EXPECT_EQ(s.deckA.positionFrames, 600);
    EXPECT_EQ(s.deckA.remainingFrames, 400);
    EXPECT_EQ(s.deckB.positionFrames, 0);
    controls.advance(600);
    s = engine.readSnapshot();
    EXPECT_EQ(s.deckA.state, DeckState::stopped);
    EXPECT_EQ(s.deckA.positionFrames, 1000);
    EXPECT_EQ(s.deckA.remainingFrames, 0);
}

// A position beyond the end is accepted, so the plain difference would be 100 - 250 = -150; the
// snapshot reports 0.
TEST(EngineDouble, RemainingFramesNeverGoBelowZero) {
    FakeKivoEngine engine;
    FakeEngineControls controls(engine);
    controls.loadTrack(DeckId::b, 100);
    controls.setPosition(DeckId::b, 250);
    EXPECT_EQ(engine.readSnapshot().deckB.remainingFrames, 0);
}

// A deck is on air when it plays, its volume is above 0 and the crossfader is not fully on the
// other side. The ends are exact: at 1 deck A drops out, at 0.999 it still counts, and at 0 deck B
// drops out.
TEST(EngineDouble, OnAirFollowsStateVolumeAndCrossfader) {
    struct Case {
        double crossfader;
        double volumeA;
        bool aOnAir;
        bool bOnAir;
    };
    const Case cases[] = {{0.5, 1, true, true}, {1, 1, false, true}, {0, 1, true, false},
                          {0.999, 1, true, true}, {0.5, 0, false, true}};
    for (const Case& c : cases) {
        FakeKivoEngine engine;
        FakeEngineControls controls(engine);
        // Both decks are loaded and playing in each row, which leaves the crossfader and the
        // volume as the reasons for one to drop out.
        controls.loadTrack(DeckId::a, 48000);
        controls.loadTrack(DeckId::b, 48000);
        engine.play(DeckId::a);
        engine.play(DeckId::b);
        engine.setCrossfader(c.crossfader);
        engine.setVolume(DeckId::a, c.volumeA);
        const KivoSnapshot s = engine.readSnapshot();
        EXPECT_EQ(s.deckA.onAir, c.aOnAir) << c.crossfader << " / " << c.volumeA;
        EXPECT_EQ(s.deckB.onAir, c.bOnAir) << c.crossfader << " / " << c.volumeA;
    }
    FakeKivoEngine stopped;
    EXPECT_FALSE(stopped.readSnapshot().deckA.onAir) << "a stopped deck is never on air";
}

// Transport, volume and crossfader moves end an armed transition, while equalizer, filter and gain
// leave it armed. An abort raises the generation from 0 to 1. Volume and crossfader also cancel
// the automation and raise its counter; the transport moves return it to idle.
TEST(EngineDouble, UserMovesAbortAnArmedTransitionOthersDoNot) {
    struct Case {
        const char* what;
        std::function<void(KivoEngine&)> act;
        bool aborts;
        bool cancelsAutomation;
    };
    const Case cases[] = {
        {"play", [](KivoEngine& e) { e.play(DeckId::a); }, true, false},
        {"pause", [](KivoEngine& e) { e.pause(DeckId::b); }, true, false},
        {"cueDown", [](KivoEngine& e) { e.cueDown(DeckId::a); }, true, false},
        {"scratchBegin", [](KivoEngine& e) { e.scratchBegin(DeckId::a); }, true, false},
        {"setVolume", [](KivoEngine& e) { e.setVolume(DeckId::a, 0.4); }, true, true},
        {"setCrossfader", [](KivoEngine& e) { e.setCrossfader(0.7); }, true, true},
        {"setEqBand", [](KivoEngine& e) { e.setEqBand(DeckId::a, EqBand::mid, 0.2); }, false, false},
        {"setFilter", [](KivoEngine& e) { e.setFilter(DeckId::a, 0.2); }, false, false},
        {"setGain", [](KivoEngine& e) { e.setGain(DeckId::a, 0.2); }, false, false},
        {"a refused crossfader", [](KivoEngine& e) {
             // The error is caught inside the row so that the checks after act still run. A
             // crossfader of 2 is out of range, and a refused value must leave the transition
             // armed at generation 0.
             try {
                 e.setCrossfader(2);
             } catch (const KivoArgumentError&) {
             }
         }, false, false},
    };
    for (const Case& c : cases) {
        // Effects are left out, but the feature settings are required, because armTransition
        // throws without them.
        FakeKivoEngine engine(FakeEngineSettings{std::nullopt, FakeDeckFeaturesSettings{}});
        FakeEngineControls controls(engine);
        // Asserted first, since rows that expect no abort would prove nothing if the transition
        // had not been armed.
        ASSERT_EQ(engine.armTransition(DeckId::b).status, ArmStatus::armed);
        ASSERT_EQ(engine.readSnapshot().mixer.automation, AutomationState::armed);
        c.act(engine);
        const KivoSnapshot s = engine.readSnapshot();
        EXPECT_EQ(s.transition().state, c.aborts ? TransitionState::aborted : TransitionState::armed) << c.what;
        EXPECT_EQ(s.transition().generation, c.aborts ? 1 : 0) << c.what;
        // The cancelled case is tested first because those rows abort as well: setVolume has both
        // flags and expects cancelled, while pause has aborts alone and expects idle.
        const AutomationState automation = c.cancelsAutomation ? AutomationState::cancelled
                                           : c.aborts          ? AutomationState::idle
                                                               : AutomationState::armed;
        EXPECT_EQ(s.mixer.automation, automation) << c.what;
        EXPECT_EQ(controls.automationCounter(), c.cancelsAutomation ? 1 : 0) << c.what;
    }
}

// Reading the snapshot succeeds without settings; the refusal comes when features, transition or
// effects are asked of it. On the engine, effects() throws KivoStateError and the feature calls
// throw KivoUnsupportedError, so a caller that catches one type misses the other.
TEST(EngineDouble, WithoutTestSettingsFeaturesAndEffectsAreRefused) {
    FakeKivoEngine engine;
    const KivoSnapshot s = engine.readSnapshot();
    EXPECT_EQ(messageOf<KivoUnsupportedError>([&] { s.deckFeatures(DeckId::a); }),
              "Native KivoSnapshot.deckFeaturesA requires its native feature implementation");
    EXPECT_EQ(messageOf<KivoUnsupportedError>([&] { s.deckFeatures(DeckId::b); }),
              "Native KivoSnapshot.deckFeaturesB requires its native feature implementation");
    EXPECT_EQ(messageOf<KivoUnsupportedError>([&] { s.transition(); }),
              "Native KivoSnapshot.transition requires its native feature implementation");
    EXPECT_EQ(messageOf<KivoUnsupportedError>([&] { s.deckA.effects(); }), "Native deck effects require effects/T9");
    const QString features = "Fake deck features require test settings";
    EXPECT_EQ(messageOf<KivoUnsupportedError>([&] { engine.cancelTransition(); }), features);
    EXPECT_EQ(messageOf<KivoUnsupportedError>([&] { engine.armTransition(DeckId::a); }), features);
    EXPECT_EQ(messageOf<KivoUnsupportedError>([&] { engine.loopBeats(DeckId::a); }), features);
    EXPECT_EQ(messageOf<KivoUnsupportedError>([&] { engine.setSync(DeckId::b, true); }), features);
    EXPECT_EQ(messageOf<KivoUnsupportedError>([&] { engine.setTempo(DeckId::b, 1.05); }), features);
    EXPECT_EQ(messageOf<KivoStateError>([&] { engine.effects(DeckId::b); }),
              "Pass FakeEffectsSettings to exercise effects");
}

// One engine goes through effects, loops, tempo and a transition. Later steps build on earlier
// ones, so their order counts.
TEST(EngineDouble, TestSettingsFillFeaturesEffectsAndTransition) {
    FakeEffectsSettings effects;
    effects.tailsAfterOff = true;
    FakeDeckFeaturesSettings features;
    features.bpm = 124;
    features.loopBeats = {2, 4};
    FakeKivoEngine engine(FakeEngineSettings{effects, features});
    engine.effects(DeckId::b).setEffect(EffectKind::echo, true);
    // The argument is an index into loopBeats {2, 4}, not a length in beats: 1 selects the second
    // entry, and 2 is past the end, so it throws further down.
    engine.setLoopLength(DeckId::a, 1);
    engine.toggleLoop(DeckId::a);
    KivoSnapshot s = engine.readSnapshot();
    EXPECT_TRUE(s.deckB.effects().isOn(EffectKind::echo));
    EXPECT_FALSE(s.deckA.effects().isOn(EffectKind::echo));
    EXPECT_EQ(s.deckFeatures(DeckId::a).bpm, 124);
    EXPECT_EQ(s.deckFeatures(DeckId::a).selectedLoopIndex, 1);
    EXPECT_TRUE(s.deckFeatures(DeckId::a).loopActive);
    EXPECT_EQ(engine.loopBeats(DeckId::b), (QList<double>{2, 4}));
    EXPECT_THROW(engine.setLoopLength(DeckId::a, 2), KivoArgumentError);
    EXPECT_EQ(s.transition().state, TransitionState::idle);
    // Sync goes on first so that setTempo has something to end. The tempo is a factor on the bpm
    // from the settings: 124 * 1.05 = 130.2.
    engine.setSync(DeckId::b, true);
    engine.setTempo(DeckId::b, 1.05);
    const DeckFeaturesReading faster = engine.readSnapshot().deckFeatures(DeckId::b);
    EXPECT_DOUBLE_EQ(faster.bpm, 124 * 1.05);
    EXPECT_EQ(faster.trend, TempoTrend::rising);
    EXPECT_FALSE(faster.synced) << "a tempo of its own ends the deck's sync";

    engine.effects(DeckId::b).setEffect(EffectKind::echo, false);
    EXPECT_TRUE(engine.readSnapshot().deckB.effects().tailsSounding) << "the tail sounds after the effect is off";
    engine.effects(DeckId::b).setDivision(std::size_t(EffectKind::echo), 2);
    engine.effects(DeckId::b).clean();
    // The expected reading is a default one with the initial divisions, echo's entry replaced by
    // 2. Comparing it whole shows that clean() resets the other fields too, including the tail.
    DeckEffectsReading cleaned;
    cleaned.divisionBeats = effects.initialDivisions;
    cleaned.divisionBeats[std::size_t(EffectKind::echo)] = 2;
    EXPECT_EQ(engine.readSnapshot().deckB.effects(), cleaned) << "clean keeps the divisions";

    EXPECT_EQ(engine.armTransition(DeckId::a).status, ArmStatus::armed);
    // An armed transition is not replaced, even when the same deck is asked for again.
    EXPECT_EQ(engine.armTransition(DeckId::a).status, ArmStatus::refusedBusy);
    EXPECT_EQ(engine.readSnapshot().transition().incoming, DeckId::a);
    engine.cancelTransition();
    s = engine.readSnapshot();
    EXPECT_EQ(s.transition().state, TransitionState::idle);
    EXPECT_EQ(s.transition().generation, 0) << "a cancel is not an abort";
    EXPECT_EQ(s.mixer.automation, AutomationState::idle);
}

// Only a start that succeeded uses up a name. The name "two" is turned away twice while the
// recorder is busy and can still be started at the end, whereas "one" stays taken after its
// recording has finished.
TEST(EngineDouble, SetRecorderRemembersEveryPathItStarted) {
    FakeKivoEngine engine;
    FakeEngineControls controls(engine);
    EXPECT_EQ(testing::runTask(engine.startSetRecording("/sets", "one")), SetRecordingStart::started);
    EXPECT_EQ(engine.readSnapshot().setRecording.path, QString("/sets/one.wav"));
    EXPECT_EQ(testing::runTask(engine.startSetRecording("/sets", "two")), SetRecordingStart::alreadyRecording);
    // Stopping takes two steps: this call leaves the recorder in stopping, which still counts as
    // busy, and finishSetStopping() brings it to idle and clears the path.
    engine.stopSetRecording();
    EXPECT_EQ(engine.readSnapshot().setRecording.state, SetRecordingState::stopping);
    EXPECT_EQ(testing::runTask(engine.startSetRecording("/sets", "two")), SetRecordingStart::alreadyRecording);
    controls.finishSetStopping();
    EXPECT_EQ(engine.readSnapshot().setRecording.state, SetRecordingState::idle);
    EXPECT_EQ(engine.readSnapshot().setRecording.path, std::nullopt);
    EXPECT_EQ(testing::runTask(engine.startSetRecording("/sets", "one")), SetRecordingStart::nameTaken);
    EXPECT_EQ(testing::runTask(engine.startSetRecording("/sets", "two")), SetRecordingStart::started);
}

// The outcome of loadJingle is the one registered for the path with setJingleFile, or missingFile
// when there is none. The same path therefore fails at first and loads later.
TEST(EngineDouble, JinglesLoadOnlyFilesTheTestProvides) {
    FakeKivoEngine engine;
    FakeEngineControls controls(engine);
    EXPECT_EQ(engine.loadJingle("siren", "/j/siren.wav"), JingleLoadOutcome::missingFile());
    // An id that is not loaded is met in two ways: triggering does nothing, unloading throws.
    engine.triggerJingle("siren", std::nullopt, std::nullopt);
    EXPECT_TRUE(engine.readSnapshot().jingles.playing.isEmpty());
    EXPECT_THROW(engine.unloadJingle("siren"), KivoArgumentError);

    controls.setJingleFile("/j/siren.wav", JingleLoadOutcome::loaded(96000));
    controls.setJingleFile("/j/long.wav", JingleLoadOutcome::refused(JingleLoadStatus::refusedTooLong));
    EXPECT_EQ(engine.loadJingle("siren", "/j/siren.wav"), JingleLoadOutcome::loaded(96000));
    EXPECT_EQ(engine.loadJingle("long", "/j/long.wav").status, JingleLoadStatus::refusedTooLong);
    engine.triggerJingle("siren", 0, 4800);
    EXPECT_EQ(engine.readSnapshot().jingles.playing, QStringList{"siren"});
    controls.endJingle("siren");
    EXPECT_TRUE(engine.readSnapshot().jingles.playing.isEmpty());

    // The jingle is unloaded while it sounds. From then on stopJingle does nothing for that id and
    // does not throw, and the playing list keeps the entry until the controls end it.
    engine.triggerJingle("siren", std::nullopt, std::nullopt);
    engine.unloadJingle("siren");
    EXPECT_EQ(engine.readSnapshot().jingles.playing, QStringList{"siren"}) << "an unloaded jingle sounds to its end";
    engine.stopJingle("siren");
    EXPECT_EQ(engine.readSnapshot().jingles.playing, QStringList{"siren"}) << "its id no longer reaches it";
    controls.endJingle("siren");
    EXPECT_TRUE(engine.readSnapshot().jingles.playing.isEmpty());
}

// Notes, voice samples, cue presses and jog mode are read back through the controls; cue switches,
// output and meters through the snapshot. The first half sees the output closed with its default
// description, the second opens it and changes the device.
TEST(EngineDouble, NotesVoiceCueAndOutputAreRecorded) {
    FakeKivoEngine engine;
    FakeEngineControls controls(engine);
    engine.note("audio_session", "playback; before=a; after=b");
    engine.pushLiveVoice({0.5f, -0.25f});
    engine.setCue(DeckId::b, CueSwitch::on);
    engine.cueDown(DeckId::a);
    engine.setJogMode(DeckId::a, JogMode::scratch);
    EXPECT_EQ(controls.notes(), (QList<EngineNote>{{"audio_session", "playback; before=a; after=b"}}));
    EXPECT_EQ(controls.liveVoice(), (QList<QVector<float>>{{0.5f, -0.25f}}));
    EXPECT_EQ(controls.cuePresses(DeckId::a), 1);
    EXPECT_EQ(controls.jogMode(DeckId::a), JogMode::scratch);
    // Deck A has no track loaded, and cueUp() answers false even though a cueDown() came before
    // it.
    EXPECT_FALSE(engine.cueUp(DeckId::a));
    KivoSnapshot s = engine.readSnapshot();
    EXPECT_TRUE(s.cue.cueOnB);
    EXPECT_FALSE(s.cue.cueOnA);
    EXPECT_FALSE(s.health.outputOpen);
    EXPECT_EQ(s.output.name, "Fake output");
    EXPECT_EQ(s.output.kind, OutputKind::speaker);
    EXPECT_EQ(s.output.channels, 2);

    engine.startOutput();
    controls.setOutput(OutputKind::usbInterface, "Interface 4x4", 4);
    controls.setOutputDrops(2);
    // The levels are for master, channel A and channel B in that order. Yellow includes its upper
    // bound, so 0.9 is yellow and 0.9001 is already red.
    controls.setMeters(0.9, 0.75, 0.9001);
    s = engine.readSnapshot();
    EXPECT_TRUE(s.health.outputOpen);
    EXPECT_EQ(s.health.outputDrops, 2);
    EXPECT_EQ(s.mixer.masterZone, MeterZone::yellow) << "0.9 is still yellow";
    EXPECT_EQ(s.mixer.channelA.zone, MeterZone::yellow);
    EXPECT_EQ(s.mixer.channelB.zone, MeterZone::red);
    // Kind, name and channel count are carried over from the snapshot, and the fourth field stays
    // empty.
    const ActiveAudioOutput active = AudioRouteService::fromEngine(s.output);
    EXPECT_EQ(active, (ActiveAudioOutput{OutputKind::usbInterface, QString("Interface 4x4"), 4, std::nullopt}));
}

// A map is checked in two places. The constructor throws for a pair number it does not accept,
// while equal pairs pass it and are refused by setOutputMap(), which returns an outcome instead of
// throwing.
TEST(EngineDouble, OutputMapWithTheSamePairIsRefused) {
    FakeKivoEngine engine;
    FakeEngineControls controls(engine);
    EXPECT_EQ(testing::runTask(engine.setOutputMap(KivoOutputMap(OutputMode::multi, SplitSide::masterLeft, 3, 3))),
              OutputMapOutcome::refusedSamePair);
    // A refused map is not kept, so the controls still report none.
    EXPECT_EQ(controls.outputMap(), std::nullopt);
    const KivoOutputMap map(OutputMode::multi, SplitSide::masterLeft, 1, 3);
    EXPECT_EQ(testing::runTask(engine.setOutputMap(map)), OutputMapOutcome::applied);
    EXPECT_EQ(controls.outputMap(), map);
    // The master pair is held at a valid 1, so the error must name cuePair. The values 0, 2 and -1
    // throw, while 3 was accepted above.
    for (int pair : {0, 2, -1}) {
        try {
            KivoOutputMap(OutputMode::multi, SplitSide::masterLeft, 1, pair);
            ADD_FAILURE() << pair;
        } catch (const KivoArgumentError& error) {
            EXPECT_EQ(error.name(), "cuePair");
            EXPECT_EQ(error.value(), QString::number(pair));
        }
    }
}

}  // namespace
}  // namespace quorvalen
