/*
 * Exercises the analyzer, the engine and the engine factory against two native libraries: the one
 * built beside the executable, which answers with real defaults, and a test library at
 * KIVO_TEST_ENGINE, which answers with fixed values and keeps a text log of calls. An engine test
 * on the test library creates an engine from TestEngineLibrary's bindings, empties the log, drives
 * the engine from the test's own thread and compares the log as text. The log and the engine count
 * belong to the loaded library, so they carry over from one test to the next. Coroutine results
 * and exceptions are turned into strings, so that success and failure are compared in the same
 * way.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "support/run_task.h"
#include "screens/kivo_dj/library/music_library.h"
#include "screens/kivo_dj/services/atomic_json_file.h"
#include "screens/kivo_dj/services/kivo_audio_session.h"
#include "screens/kivo_dj/services/kivo_dj_library.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "screens/kivo_dj/services/native_kivo_engine.h"
#include "screens/kivo_dj/services/native_kivo_engine_factory.h"
#include "screens/kivo_dj/services/native_music_analyzer.h"
#include "screens/kivo_dj/state/kivo_snapshot_stream.h"
#include "sound_path_rig.h"
#include "support/fake_method_channels.h"

namespace quorvalen {
namespace {

using testing::runTask;
using testing::ScriptedAudioSession;

// The engine library the build places beside the test programs, as beside the application.
QString builtEngineLibrary() { return QDir(QCoreApplication::applicationDirPath()).filePath("libkivo_dj_engine.so"); }

// The stand-in library's own exports: the call log and the live engine count. The log lives in the
// library for the whole run, so each user starts it empty: earlier tests' engines leave lines behind.
struct TestEngineLibrary {
    // The loader gives the same image when a library file is opened twice, so the log read through
    // this handle also holds the calls made through bindings().
    TestEngineLibrary() : library(QStringLiteral(KIVO_TEST_ENGINE)) {
        EXPECT_TRUE(library.load());
        takeLog();
    }
    // Taking the log also empties it, so a call whose result is ignored serves as a reset before
    // the part under test. The C string is copied into the returned std::string.
    std::string takeLog() {
        auto take = reinterpret_cast<const char* (*)()>(library.resolve("kdj_test_take_log"));
        return take();
    }
    // Counts engines across the whole process, not those of one test. An exact expectation
    // therefore holds only if earlier tests have let their engines go.
    int liveEngines() { return reinterpret_cast<int32_t (*)()>(library.resolve("kdj_test_live_engines"))(); }
    // The bindings are shared and const, so one set can serve several engines and lives as long as
    // any holder.
    std::shared_ptr<const KivoDjEngineBindings> bindings() {
        return KivoDjEngineBindings::bind(openKivoDjLibrary(QStringLiteral(KIVO_TEST_ENGINE)));
    }
    QLibrary library;
};

// Error is the expected exception type. An exception of another type passes through and fails the
// test, so callers check the type as well as the text. A call that does not throw gives "no
// error", which matches none of the expected messages.
template <typename Error>
std::string messageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

// Waits, with events running, for a task that needs real threads.
template <typename T>
std::string awaitOutcome(QCoro::Task<T> task) {
    // Empty means the task is still running. The coroutine below fills it with "done" or with the
    // exception's message, and the wait looks at nothing else.
    std::string outcome;
    // The task and the string are passed as parameters because a coroutine keeps its parameters in
    // its own frame. Lambda captures would stay in the closure, a temporary that is gone after
    // this statement while the coroutine may still be suspended.
    detach(
        [](QCoro::Task<T> t, std::string& outcome) -> QCoro::Task<void> {
            try {
                co_await std::move(t);
                outcome = "done";
            } catch (const std::exception& e) {
                outcome = e.what();
            }
        }(std::move(task), outcome),
        "test");
    // Blocking here without running events could keep the task from resuming on this thread. The
    // limit of 5000 ms turns a task that never ends into a failed test.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !outcome.empty(); }, 5000));
    return outcome;
}

TEST(NativeMusicAnalyzer, ReadsTheFiguresOfTheLibraryAndPassesOnItsErrors) {
    // The test library's figures differ from the built one's, for example version 7 against 2 and
    // 6.5 percent against 8. A constant written into the analyzer would fail one of the two
    // halves.
    auto analyzer = NativeMusicAnalyzer::create(QStringLiteral(KIVO_TEST_ENGINE));
    EXPECT_EQ(analyzer->analysisVersion(), 7u);
    EXPECT_EQ(analyzer->manualBpmLimits(), (ManualBpmLimits{60.5, 200.25}));
    EXPECT_DOUBLE_EQ(analyzer->waveColumnsPerSecond(), 150.0);
    EXPECT_DOUBLE_EQ(analyzer->matchBpmPercent(), 6.5);
    EXPECT_EQ(analyzer->pendingJobs(), 0);
    EXPECT_EQ(awaitOutcome(analyzer->dispose()), "done");

    // Without a path: the library beside the executable.
    auto built = NativeMusicAnalyzer::create();
    EXPECT_EQ(built->analysisVersion(), 2u) << "the version of the analysis the engine runs";
    EXPECT_EQ(built->manualBpmLimits(), (ManualBpmLimits{40, 240}));
    EXPECT_DOUBLE_EQ(built->waveColumnsPerSecond(), 100.0);
    EXPECT_DOUBLE_EQ(built->matchBpmPercent(), 8.0);
    EXPECT_EQ(awaitOutcome(built->dispose()), "done");
    // This library lacks a symbol the analyzer needs. Creation itself must fail and name the
    // symbol, so the gap does not surface later at the first use of that figure.
    EXPECT_EQ(messageOf<KivoLibraryError>([] { NativeMusicAnalyzer::create(QStringLiteral(KIVO_TEST_ENGINE_PARTIAL)); }),
              "Failed to lookup symbol 'kdj_analysis_match_bpm_percent'");
    const std::string missing = messageOf<KivoLibraryError>([] { NativeMusicAnalyzer::create(QStringLiteral("/nowhere/kdj.so")); });
    // rfind with position 0 tests for a prefix. What follows the colon is the system loader's own
    // text, so it is printed on failure but not compared.
    EXPECT_EQ(missing.rfind("Failed to load /nowhere/kdj.so: ", 0), 0u) << missing;
}

TEST(NativeMusicAnalyzer, DisposeWaitsForEveryJobOnceAndPassesOnTheFirstFailure) {
    auto analyzer = NativeMusicAnalyzer::create(QStringLiteral(KIVO_TEST_ENGINE));
    // Atomic because the test thread sets the flag and reads the counter while the job runs on
    // another thread.
    std::atomic<bool> release{false};
    std::atomic<int> finished{0};
    analyzer->runInBackground([&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++finished;
    });
    // Two jobs fail, in a known starting order, so that the result shows which failure dispose
    // keeps: the message expected below is that of the one started first.
    analyzer->runInBackground([] { throw std::runtime_error("track unreadable"); });
    analyzer->runInBackground([] { throw std::runtime_error("second failure"); });

    std::string first;
    // dispose is started without waiting for its end, so the test can look at the analyzer while
    // disposal is still pending.
    detach(
        [](NativeMusicAnalyzer& a, std::string& out) -> QCoro::Task<void> {
            try {
                co_await a.dispose();
                out = "done";
            } catch (const std::exception& e) {
                out = e.what();
            }
        }(*analyzer, first),
        "test");
    // Gives a dispose that does not wait enough time and events to finish. With the first job
    // still held, the string must stay empty.
    QTest::qWait(50);
    EXPECT_TRUE(first.empty()) << "ended before the held job";
    // The held job has not been released yet, so this shows that new work is refused from the
    // moment dispose begins, not from when it ends.
    EXPECT_EQ(messageOf<KivoStateError>([&] { analyzer->runInBackground([] {}); }),
              "NativeMusicAnalyzer used after dispose");
    release = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !first.empty(); }, 5000));
    EXPECT_EQ(first, "track unreadable");
    // The held job counts itself after its release, so 1 shows that dispose waited for it although
    // another job had already failed.
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(awaitOutcome(analyzer->dispose()), "track unreadable") << "a later dispose gives the first result";
}

TEST(NativeKivoEngine, OnLinuxTheLibraryBesideTheExecutableGivesTheEngine) {
    EXPECT_EQ(kivoDjEngineLibraryPath(), builtEngineLibrary());
    NativeKivoEngine engine;
    // No command has been sent yet, so these are the starting values of a new engine.
    const KivoSnapshot snapshot = engine.readSnapshot();
    EXPECT_EQ(snapshot.sampleRate, 48000);
    EXPECT_EQ(snapshot.deckA.state, DeckState::empty);
    EXPECT_DOUBLE_EQ(snapshot.limiter.ceilingDb, -1.0);
    runTask(engine.dispose());
}

// The deck effects through the binding to the built engine: switches, divisions by beats, the
// repeat and clean come back in the effects reading.
TEST(NativeKivoEngine, EffectsReachTheBuiltEngineAndComeBackInTheReading) {
    NativeKivoEngine engine;
    KivoDeckEffects& a = engine.effects(DeckId::a);
    KivoDeckEffects& b = engine.effects(DeckId::b);
    EXPECT_EQ(a.divisions(), (QList<double>{0.25, 0.5, 0.75, 1, 2, 4}));
    a.setEffect(EffectKind::echo, true);
    a.setEffect(EffectKind::brake, true);
    // Divisions are addressed by slot: an effect's slot is its enum value, and the repeat has a
    // slot of its own, kRepeatDivisionSlot. A value counts only if it is in divisions(), so 2 is
    // taken here and 3 is ignored below without an exception.
    a.setDivision(std::size_t(EffectKind::echo), 2);
    a.setDivision(std::size_t(EffectKind::brake), 3);  // not offered: left as it is
    a.setDivision(std::size_t(EffectKind::reverb), 1);  // no beats: left as it is
    b.setDivision(kRepeatDivisionSlot, 0.25);
    b.holdRepeat();
    KivoSnapshot s = engine.readSnapshot();
    const DeckEffectsReading ra = s.deckA.effects();
    EXPECT_TRUE(ra.isOn(EffectKind::echo));
    EXPECT_TRUE(ra.isOn(EffectKind::brake));
    EXPECT_FALSE(ra.isOn(EffectKind::filter));
    EXPECT_DOUBLE_EQ(ra.divisionOf(EffectKind::echo), 2);
    // Brake still reads its starting division of 1, since 3 was ignored. Reverb reads 0 because it
    // has no beats, and filter shows its untouched 4.
    EXPECT_DOUBLE_EQ(ra.divisionOf(EffectKind::brake), 1);
    EXPECT_DOUBLE_EQ(ra.divisionOf(EffectKind::reverb), 0);
    EXPECT_DOUBLE_EQ(ra.divisionOf(EffectKind::filter), 4);
    // Deck A is not held although deck B is: the two decks keep separate effect state.
    EXPECT_FALSE(ra.repeatHeld);
    EXPECT_TRUE(s.deckB.effects().repeatHeld);
    EXPECT_DOUBLE_EQ(s.deckB.effects().divisionBeats[kRepeatDivisionSlot], 0.25);
    a.clean();
    b.releaseRepeat();
    // A snapshot is a reading of one moment, so clean and release show only in a new one.
    s = engine.readSnapshot();
    for (EffectKind kind : kEffectKinds) EXPECT_FALSE(s.deckA.effects().isOn(kind));
    EXPECT_DOUBLE_EQ(s.deckA.effects().divisionOf(EffectKind::echo), 2) << "clean keeps the divisions";
    EXPECT_FALSE(s.deckB.effects().repeatHeld);
    runTask(engine.dispose());
}

TEST(NativeKivoEngine, OffTheUiThreadItIsNotMade) {
    TestEngineLibrary lib;
    auto bindings = lib.bindings();
    std::string offThread;
    // The join comes before the comparison, so the other thread has finished writing the string
    // when it is read. The constructor must throw before it creates anything in the library, which
    // the empty log confirms.
    std::thread([&] { offThread = messageOf<KivoStateError>([&] { NativeKivoEngine engine(bindings); }); }).join();
    EXPECT_EQ(offThread, "Kivo engine ABI requires the main isolate");
    EXPECT_EQ(lib.takeLog(), "") << "nothing reached the library";

    NativeKivoEngine engine(bindings);
    // Drops whatever creating the engine logged, so that the last check concerns the play call
    // alone.
    lib.takeLog();
    std::thread([&] { offThread = messageOf<KivoStateError>([&] { engine.play(DeckId::a); }); }).join();
    EXPECT_EQ(offThread, "Kivo engine ABI requires the main isolate");
    EXPECT_EQ(lib.takeLog(), "");
}

TEST(NativeKivoEngine, RefusedArgumentsNeverReachTheLibrary) {
    TestEngineLibrary lib;
    NativeKivoEngine engine(lib.bindings());
    lib.takeLog();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One refused call, with the argument name and the value the error must carry. The value is
    // compared as text, so 1.01 is expected as "1.01" and negative infinity as "-inf".
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"volume above 1", [&] { engine.setVolume(DeckId::a, 1.01); }, "position", "1.01"},
        {"volume below 0", [&] { engine.setVolume(DeckId::b, -0.1); }, "position", "-0.1"},
        {"crossfader nan", [&] { engine.setCrossfader(nan); }, "position", "nan"},
        {"gain below -1", [&] { engine.setGain(DeckId::a, -1.5); }, "position", "-1.5"},
        {"eq infinite", [&] { engine.setEqBand(DeckId::a, EqBand::mid, inf); }, "position", "inf"},
        {"filter above 1", [&] { engine.setFilter(DeckId::b, 2); }, "position", "2"},
        {"master nan", [&] { engine.setMasterFader(nan); }, "position", "nan"},
        {"cue mix nan", [&] { engine.setCueMix(nan); }, "position", "nan"},
        {"jingle fader nan", [&] { engine.setJingleFader(nan); }, "position", "nan"},
        {"scratch rate infinite", [&] { engine.scratchRate(DeckId::a, -inf); }, "rate", "-inf"},
    };
    // ADD_FAILURE records the fault and goes on, so one accepted value does not hide the cases
    // after it.
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const KivoArgumentError& e) {
            EXPECT_EQ(e.name().toStdString(), c.name) << c.what;
            EXPECT_EQ(e.value().toStdString(), c.value) << c.what;
        }
    }
    // Checked once for the whole table: a single call that got through would leave a line here.
    EXPECT_EQ(lib.takeLog(), "");
    // Both pair numbers are 1. Unlike the bad numbers above, this refusal comes back as an outcome
    // and not as an exception.
    EXPECT_EQ(runTask(engine.setOutputMap(KivoOutputMap(OutputMode::split, SplitSide::masterLeft, 1, 1))),
              OutputMapOutcome::refusedSamePair);
    EXPECT_EQ(lib.takeLog(), "") << "a map on one pair is answered without the library";
}

TEST(NativeKivoEngine, OperationsReachTheLibraryWithTheirArguments) {
    TestEngineLibrary lib;
    {
        NativeKivoEngine engine(lib.bindings());
        EXPECT_EQ(lib.liveEngines(), 1);
        lib.takeLog();
        engine.play(DeckId::b);
        EXPECT_TRUE(engine.cueUp(DeckId::a));
        // Finite values outside the range are clamped here, not refused: 1.7 reaches the library
        // as 1, and the cue mix of -3 below as 0. NaN, which has no nearest limit, is refused in
        // the test above.
        engine.setMasterFader(1.7);
        engine.setCueMix(-3);
        engine.setEqBand(DeckId::b, EqBand::treble, -0.25);
        engine.setEqKill(DeckId::a, EqBand::mid, KillState::on);
        engine.setCue(DeckId::b, CueSwitch::on);
        engine.effects(DeckId::b).setEffect(EffectKind::reverb, true);
        engine.panicTap();
        engine.seek(DeckId::a, 123456789012);
        // The missing last argument crosses the C interface as -1, as the logged line "jingle 1
        // horn 10 -1" shows.
        engine.triggerJingle(QStringLiteral("horn"), 10, std::nullopt);
        // The accented letter checks that text reaches the library as UTF-8 without loss.
        engine.note(QStringLiteral("sound_gate"), QStringLiteral("deck á"));
        engine.pushLiveVoice({0.5f, 0.25f});
        engine.setTempo(DeckId::a, 1.08);
        // Tempo is refused outside its range, not clamped. The log below therefore holds a single
        // command 37, the one with 1.08.
        for (double refused : {0.4, 2.5, std::nan("")}) EXPECT_THROW(engine.setTempo(DeckId::a, refused), KivoArgumentError);
        EXPECT_EQ(engine.armTransition(DeckId::a).status, ArmStatus::refusedNotPlaying);
        EXPECT_EQ(engine.loopBeats(DeckId::b), (QList<double>{1, 2, 4, 8}));
        EXPECT_EQ(engine.loadJingle(QStringLiteral("horn"), QStringLiteral("/j/horn.wav")), JingleLoadOutcome::loaded(24000));
        // The refusal is the library's own answer, so this load is logged like the successful one.
        EXPECT_EQ(engine.loadJingle(QStringLiteral("missing"), QStringLiteral("/j/x.wav")).status,
                  JingleLoadStatus::refusedFile);
        EXPECT_EQ(runTask(engine.startSetRecording(QStringLiteral("/sets"), QStringLiteral("friday"))),
                  SetRecordingStart::nameTaken);
        EXPECT_EQ(runTask(engine.setOutputMap(KivoOutputMap(OutputMode::split, SplitSide::masterRight, 3, 1))),
                  OutputMapOutcome::applied);
        // The log is compared whole, so a missing, extra or reordered call fails. Calls without a
        // deck carry deck -1. Switches travel in the index with value 0: the mid kill turned on
        // arrives as 3, the cue switch as 1 and reverb as 5.
        EXPECT_EQ(lib.takeLog(),
                  "command 1 deck 1 index 0 value 0\n"
                  "command 4 deck 0 index 0 value 0\n"
                  "command 15 deck -1 index 0 value 1\n"
                  "command 16 deck -1 index 0 value 0\n"
                  "command 12 deck 1 index 2 value -0.25\n"
                  "command 14 deck 0 index 3 value 0\n"
                  "command 17 deck 1 index 1 value 0\n"
                  "command 29 deck 1 index 5 value 0\n"
                  "command 28 deck -1 index 0 value 0\n"
                  "seek deck 0 frame 123456789012\n"
                  "jingle 1 horn 10 -1\n"
                  "note sound_gate deck á\n"
                  "voice 2 first 0.5\n"
                  "command 37 deck 0 index 0 value 1.08\n"
                  "command 20 deck 0 index 0 value 0\n"
                  "loops deck 1\n"
                  "load horn /j/horn.wav\n"
                  "load missing /j/x.wav\n"
                  "record /sets friday\n"
                  "map 1 1 3 1\n");

        // The test library answers with a fixed snapshot that does not follow the commands above:
        // deck B was told to play yet reads as empty. These checks are about how the raw fields
        // are decoded, including those marked as absent.
        const KivoSnapshot s = engine.readSnapshot();
        EXPECT_EQ(s.deckA.state, DeckState::playing);
        EXPECT_EQ(s.deckA.remainingFrames, 48000);
        EXPECT_TRUE(s.deckA.effects().isOn(EffectKind::echo));
        EXPECT_EQ(s.deckFeaturesA().key.toStdString(), "8A");
        EXPECT_DOUBLE_EQ(s.deckFeaturesA().bpm, 124.5);
        EXPECT_EQ(s.deckB.state, DeckState::empty) << "an unknown state reads as empty";
        EXPECT_EQ(s.deckB.remainingFrames, 0) << "never below 0";
        EXPECT_FALSE(s.deckB.hasEffects());
        EXPECT_FALSE(s.hasDeckFeatures(DeckId::b));
        EXPECT_EQ(s.health.outputGeneration, 4);
        EXPECT_EQ(s.output.kind, OutputKind::bluetoothCall);
        EXPECT_EQ(s.output.name.toStdString(), "Caixa JBL");
        EXPECT_FALSE(s.output.latencyMs.has_value());
        EXPECT_EQ(s.mixer.channelB.zone, MeterZone::red);
        EXPECT_TRUE(s.cue.cueOnB);
        EXPECT_FALSE(s.setRecording.path.has_value());
        EXPECT_EQ(s.jingles.playing, (QStringList{"horn", "siren"}));
        EXPECT_EQ(s.transition().state, TransitionState::running);
        EXPECT_EQ(s.transition().incoming, DeckId::b);

        runTask(engine.dispose());
        EXPECT_EQ(lib.liveEngines(), 0);
        // After dispose the engine object still exists but refuses use with a state error, even
        // when a caller merely asks for a deck's effects.
        EXPECT_EQ(messageOf<KivoStateError>([&] { engine.play(DeckId::a); }), "KivoEngine used after dispose");
        EXPECT_EQ(messageOf<KivoStateError>([&] { engine.effects(DeckId::a); }), "KivoEngine used after dispose");
    }
    // The engine object has now gone out of scope after its dispose. A second destruction in its
    // destructor would have moved the count away from 0.
    EXPECT_EQ(lib.liveEngines(), 0) << "destroyed once";
    { NativeKivoEngine dropped(lib.bindings()); }
    EXPECT_EQ(lib.liveEngines(), 0) << "an engine dropped undisposed is destroyed too";
}

TEST(NativeKivoEngine, TrackLoadsReachTheLibraryWithTheirAnswer) {
    TestEngineLibrary lib;
    NativeKivoEngine engine(lib.bindings());
    lib.takeLog();
    EXPECT_EQ(engine.loadTrack(DeckId::b, QStringLiteral("/music/Canção.flac")), TrackLoadStart::started);
    // Busy is the library's answer and not a check made beforehand, so this call appears in the
    // log too.
    EXPECT_EQ(engine.loadTrack(DeckId::a, QStringLiteral("/music/busy.mp3")), TrackLoadStart::busy);
    EXPECT_EQ(lib.takeLog(), "track deck 1 /music/Canção.flac\ntrack deck 0 /music/busy.mp3\n");
    runTask(engine.dispose());
    EXPECT_EQ(messageOf<KivoStateError>([&] { engine.loadTrack(DeckId::a, QStringLiteral("/x.wav")); }),
              "KivoEngine used after dispose");
}

// A track the library loads onto a deck brings its analysed tempo (0 when it has none) right after the
// load starts; a load the engine does not start brings none.
TEST(NativeKivoEngine, ALibraryLoadHandsTheEngineTheTracksBeatGrid) {
    TestEngineLibrary lib;
    NativeKivoEngine engine(lib.bindings());
    KivoSnapshotStream stream;
    QTemporaryDir dir;
    const QDir folder(dir.filePath(QStringLiteral("kivo_dj/library")));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    // One track of the index: a file created in the folder and its entry in tracks.json, with the
    // tempo and first beat that should reach the engine.
    struct Listed {
        const char* file;
        double bpm;
        double firstBeat;
    };
    const Listed listed[] = {{"beats.wav", 128.5, 0.375}, {"unanalysed.wav", 0, 0}, {"busy.wav", 100, 0.25}};
    nlohmann::json tracks = nlohmann::json::array();
    for (const Listed& t : listed) {
        // Opening for writing is enough to create an empty file. The test library logs the path,
        // so no audio is needed.
        QFile file(folder.filePath(QString::fromLatin1(t.file)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        tracks.push_back({{"path", file.fileName().toStdString()}, {"title", t.file}, {"bpm", t.bpm},
                          {"firstBeatSeconds", t.firstBeat}, {"analysisVersion", 2}});
    }
    AtomicJsonFile index(folder.filePath(QStringLiteral("tracks.json")));
    // The index must be on disk before open(), because the tempo values expected in the log come
    // from it.
    ASSERT_EQ(awaitOutcome(index.writeJson({{"tracks", tracks}})), "done");
    MusicLibrary library{MusicLibrary::Inputs{&engine, &stream, folder.path(), folder.filePath(QStringLiteral("usb_trees.json")),
                                              nullptr, nullptr, std::make_shared<testing::FakeMethodChannels>()}};
    ASSERT_EQ(awaitOutcome(library.open()), "done");
    lib.takeLog();

    // The stand-in's deck B reads as empty; it answers busy for a path that says so.
    const auto pathOf = [&](const char* file) { return folder.filePath(QString::fromLatin1(file)); };
    EXPECT_EQ(library.loadTrack(DeckId::b, pathOf("beats.wav")), LoadOutcome::loaded);
    EXPECT_EQ(library.loadTrack(DeckId::b, pathOf("unanalysed.wav")), LoadOutcome::loaded);
    EXPECT_EQ(library.loadTrack(DeckId::b, pathOf("busy.wav")), LoadOutcome::busy);
    // A started load gives three lines in a fixed order: the track, command 35 with the tempo and
    // command 36 with the first beat. The unanalysed track sends its zeros after the 128.5 of the
    // track before it. The busy load gives one line, although the index lists 100 and 0.25 for it.
    EXPECT_EQ(lib.takeLog(), "track deck 1 " + pathOf("beats.wav").toStdString() +
                                 "\n"
                                 "command 35 deck 1 index 0 value 128.5\n"
                                 "command 36 deck 1 index 0 value 0.375\n"
                                 "track deck 1 " + pathOf("unanalysed.wav").toStdString() +
                                 "\n"
                                 "command 35 deck 1 index 0 value 0\n"
                                 "command 36 deck 1 index 0 value 0\n"
                                 "track deck 1 " + pathOf("busy.wav").toStdString() + "\n");
    // The library holds work that uses the engine, so it closes first. A disposed engine throws
    // when it is used.
    ASSERT_EQ(awaitOutcome(library.close()), "done");
    runTask(engine.dispose());
}

TEST(NativeKivoEngineFactory, PreparesTheSessionThenMakesTheLogFolderThenTheEngine) {
    QTemporaryDir support;
    ScriptedAudioSession platform;
    const QString logs = support.path() + "/kivo-dj/logs";
    // Runs the whole factory and turns its result into text, so the same call can be repeated on
    // the same platform and folder.
    auto outcome = [&] {
        try {
            runTask(createNativeKivoEngine(support.path(), SharedAudioSessionPort(platform)));
            return std::string("created");
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    };
    // Only the first attempt is refused. The second run uses the same platform object, which shows
    // that a refusal does not prevent a later start.
    platform.configureFailures = 1;
    EXPECT_EQ(outcome(), "KivoAudioSessionException: the system refused the playback session (platform said no)");
    EXPECT_FALSE(QDir(logs).exists()) << "a refused session fails before the folder";

    EXPECT_EQ(outcome(), "created");
    EXPECT_TRUE(QDir(logs).exists());
    EXPECT_EQ(platform.current->iosCategory.value_or("none").toStdString(), "playback");
    EXPECT_EQ(outcome(), "created") << "an existing folder is kept";

    TestEngineLibrary lib;
    auto bindings = lib.bindings();
    // The engine is made by the function passed in, so this run uses the test library's bindings,
    // while the session is still handled through the port.
    auto engine = runTask(openKivoNativeEngine([&] { return std::make_shared<NativeKivoEngine>(bindings); },
                                               SharedAudioSessionPort(platform)));
    ASSERT_TRUE(engine);
    runTask(engine->dispose());
}

}  // namespace
}  // namespace quorvalen
