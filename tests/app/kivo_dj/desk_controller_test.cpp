/*
 * These tests check what the desk controller publishes from engine snapshots, heard positions,
 * mixer readings and the music library. The first group drives an engine double by hand: a test
 * changes the double, calls a frame and reads the controller's holders. The second group runs the
 * engine library and the real analyzer, but HeldAnalyzer keeps each analysis back until the test
 * releases it, so the state before and after can both be seen. AnalysedDeskRig ties those parts
 * together and DeskPicture shows them in widgets. The PulseDeskAnalysisTest cases also need an
 * open audio output and are skipped without it.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <map>

#include "desk_rig.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "screens/kivo_dj/deck/kivo_deck_panel.h"
#include "screens/kivo_dj/deck/loop_controls.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "screens/kivo_dj/deck/kivo_marquee_text.h"
#include "screens/kivo_dj/deck/kivo_wave_strip.h"
#include "screens/kivo_dj/library/music_library.h"
#include "screens/kivo_dj/modules/specs/tempo_key_row.h"
#include "screens/kivo_dj/recording/set_recording_reading.h"
#include "screens/kivo_dj/services/kivo_output_reading.h"
#include "screens/kivo_dj/services/kivo_previous_session_reading.h"
#include "screens/kivo_dj/services/native_kivo_engine.h"
#include "screens/kivo_dj/services/native_music_analyzer.h"
#include "screens/kivo_dj/state/kivo_controller.h"
#include "screens/kivo_dj/state/kivo_desk_parts.h"
#include "screens/kivo_dj/state/kivo_layout_state.h"
#include "screens/kivo_dj/state/kivo_outputs.h"
#include "screens/kivo_dj/state/mixer_controller.h"
#include "../../kivo_dj_engine/analysis_fixtures.h"
#include "desk_window.h"
#include "sound_path_rig.h"
#include "support/fake_method_channels.h"
#include "support/run_task.h"
#include "support/screenshots.h"
#include "utils/wav_codec.h"

namespace quorvalen {
namespace {

using testing::DeskRig;

// Counts changes from now on; the value already held is not counted, as the test below shows by
// expecting 1 after the first frame. The counter is kept by reference, so it has to outlive the
// last change.
int countChanges(ListenableValue<KivoDeckView>& holder, int& counter) {
    return holder.addListener([&counter] { ++counter; });
}

// The loaded track and the heard position are both there, yet the published values stay at their
// defaults until a frame has been read. The default view counts as playable.
TEST(DeskControllerTest, PublishesNothingOfTheDecksBeforeTheFirstFrame) {
    DeskRig rig(false);
    rig.controls().loadTrack(DeckId::a, 96000);
    rig.heard.setValue(HeardPositionReading{100, 0, {}});
    rig.jingles.pump();
    EXPECT_EQ(rig.controller->deckA.value(), KivoDeckView{});
    EXPECT_TRUE(rig.controller->deckA.value().playable);
    EXPECT_EQ(rig.controller->wavePositions.value(), (KivoWavePositions{0, 0}));
}

// Listeners rebuild regions of the desk, so a frame that changes nothing must not notify them. The
// first frame changes each deck once, and the two after it add nothing.
TEST(DeskControllerTest, IdenticalFramesRebuildNoDeckRegion) {
    DeskRig rig(false);
    rig.controls().loadTrack(DeckId::a, 96000);
    int changesA = 0, changesB = 0;
    countChanges(rig.controller->deckA, changesA);
    countChanges(rig.controller->deckB, changesB);
    rig.controller->attach();
    rig.frame();
    EXPECT_EQ(changesA, 1);
    EXPECT_EQ(changesB, 1);  // empty -> stopped without a track
    rig.frame();
    rig.frame();
    EXPECT_EQ(changesA, 1);
    EXPECT_EQ(changesB, 1);
    rig.controller->detach();
    // The move gives an attached controller something to publish, so the unchanged count shows
    // that the frame was not read.
    rig.controls().setPosition(DeckId::a, 5);
    rig.frame();
    EXPECT_EQ(changesA, 1) << "a detached controller reads no frames";
}

TEST(DeskControllerTest, DeckViewFollowsTheDeckSnapshot) {
    DeskRig rig(false);
    // The one extra frame keeps the length from being a whole number of seconds, so the rounding
    // of the remaining time is tested too.
    rig.controls().loadTrack(DeckId::a, 48000 * 75 + 1);
    rig.controls().setPosition(DeckId::a, 0);
    rig.controller->onFrame();
    KivoDeckView a = rig.controller->deckA.value();
    EXPECT_EQ(a.state, DeckState::stopped);
    EXPECT_TRUE(a.hasTrack);
    EXPECT_TRUE(a.atCuePoint);
    // (75 × 48000 + 1) frames: 75 s and 20.83 µs, rounded.
    EXPECT_EQ(a.remaining, std::chrono::microseconds(75'000'021));
    EXPECT_FALSE(rig.controller->deckB.value().hasTrack);
    EXPECT_EQ(rig.controller->deckB.value().remaining, std::nullopt);

    rig.controller->sync(DeckId::a);
    // Half a second at 48000 frames a second: 3,576,001 frames remain, which is 74.50002083 s and
    // rounds to 74,500,021 microseconds. Being off frame 0 also ends atCuePoint.
    rig.controls().setPosition(DeckId::a, 24000);
    rig.controller->onFrame();
    a = rig.controller->deckA.value();
    EXPECT_TRUE(a.syncOn);
    EXPECT_FALSE(a.atCuePoint);
    EXPECT_EQ(a.remaining, std::chrono::microseconds(74'500'021));
}

TEST(DeskControllerTest, SyncWithoutDeckFeaturesSwitchesNothing) {
    DeskRig rig(false, FakeEngineSettings{});
    rig.controls().loadTrack(DeckId::a, 96000);
    // Checks the precondition: with these settings the double's deck has no features, so a sync
    // request has nothing to switch.
    ASSERT_FALSE(rig.engine().readSnapshot().hasDeckFeatures(DeckId::a));
    // The engine double throws for a sync it cannot switch: the controller must not ask.
    EXPECT_NO_THROW(rig.controller->sync(DeckId::a));
    rig.controller->onFrame();
    EXPECT_FALSE(rig.controller->deckA.value().syncOn);
    EXPECT_EQ(rig.controller->deckA.value().tempoTrend, TempoTrend::steady);
}

// A heard position counts only while it lies within the track. Deck A's 24000 of 96000 frames
// gives 0.5 s, where its snapshot would give 0.1. Deck B's 96001 is one frame too far, so the
// snapshot's 9600 stands and gives 0.2.
TEST(DeskControllerTest, HeardPositionsBeyondTheTrackGiveWayToTheSnapshot) {
    DeskRig rig(false);
    rig.controls().loadTrack(DeckId::a, 96000);
    rig.controls().loadTrack(DeckId::b, 96000);
    rig.controls().setPosition(DeckId::a, 4800);
    rig.controls().setPosition(DeckId::b, 9600);
    rig.controller->onFrame();
    rig.heard.setValue(HeardPositionReading{24000, 96001, {}});
    rig.jingles.pump();
    EXPECT_DOUBLE_EQ(rig.controller->wavePositions.value().deckA, 0.5);
    EXPECT_DOUBLE_EQ(rig.controller->wavePositions.value().deckB, 0.2);
}

// Without a track there is nothing to resume. With both decks loaded and stopped, only deck A is
// named; once deck B plays, deck B alone is.
TEST(DeskControllerTest, DecksToResume) {
    DeskRig rig(false);
    rig.controller->onFrame();
    EXPECT_TRUE(rig.controller->decksToResume().isEmpty());
    rig.controls().loadTrack(DeckId::a, 96000);
    rig.controls().loadTrack(DeckId::b, 96000);
    rig.controller->onFrame();
    EXPECT_EQ(rig.controller->decksToResume(), QList<DeckId>{DeckId::a});
    rig.controls().setDeckState(DeckId::b, DeckState::playing);
    rig.controller->onFrame();
    EXPECT_EQ(rig.controller->decksToResume(), QList<DeckId>{DeckId::b});
}

TEST(DeskControllerTest, MasterFaderIsClampedAndRefusesNaN) {
    DeskRig rig(false);
    // Values outside 0 to 1 end at the nearer bound: 1.7 becomes 1.0 and -0.2 becomes 0.0. The 0.4
    // comes last because the checks below compare the fader with it.
    for (auto [given, expected] : {std::pair{1.7, 1.0}, std::pair{-0.2, 0.0}, std::pair{0.4, 0.4}}) {
        rig.controller->setMasterFader(given);
        EXPECT_DOUBLE_EQ(rig.engine().readSnapshot().master.faderPosition, expected) << given;
    }
    // Caught by hand and not with EXPECT_THROW, because the error's argument name and message are
    // checked as well. The fader must still be at 0.4 afterwards.
    try {
        rig.controller->setMasterFader(std::nan(""));
        FAIL() << "NaN went through";
    } catch (const KivoArgumentError& e) {
        EXPECT_EQ(e.name(), "position");
        EXPECT_EQ(e.message(), "is not a number");
    }
    EXPECT_DOUBLE_EQ(rig.engine().readSnapshot().master.faderPosition, 0.4);

    rig.controller->lowerMasterToInitial();  // no master reading yet
    EXPECT_DOUBLE_EQ(rig.engine().readSnapshot().master.faderPosition, 0.4);
    // The controller learns the initial position from a frame, so the same call that did nothing
    // above now takes the fader from 0.4 to 0.6.
    rig.controls().setInitialMaster(0.6);
    rig.controller->onFrame();
    rig.controller->lowerMasterToInitial();
    EXPECT_DOUBLE_EQ(rig.engine().readSnapshot().master.faderPosition, 0.6);
}

TEST(DeskControllerTest, JinglePadStopsAPlayingJingleAndTriggersASilentOne) {
    DeskRig rig;
    // The row is indexed at 1 below, so its size is asserted first.
    ASSERT_EQ(rig.controller->bottomRow.value().jingles.size(), 3);
    EXPECT_EQ(rig.jingles.run(rig.controller->playJingle(1)), JingleTriggerOutcome::played);
    // The new snapshot lets the controller's row show the jingle as playing. That is asserted
    // before the second press, which must then stop it and return no trigger outcome.
    rig.jingles.sound.snapshot();
    ASSERT_TRUE(rig.controller->bottomRow.value().jingles[1].playing);
    EXPECT_EQ(rig.jingles.run(rig.controller->playJingle(1)), std::nullopt);
    EXPECT_TRUE(rig.engine().readSnapshot().jingles.playing.isEmpty());
}

TEST(DeskControllerTest, UseAfterDisposeFailsAndALateLibraryIsNotTaken) {
    DeskRig rig(false);
    rig.controller->dispose();
    try {
        rig.controller->attach();
        FAIL() << "attached after dispose";
    } catch (const KivoStateError& e) {
        EXPECT_EQ(e.message(), "KivoController used after dispose");
    }

    // A second controller is built while its jingle library is still pending and is disposed
    // before the library arrives. It must neither take the late library nor fail when a pad is
    // pressed: attach() throws after dispose, but playJingle() just gives no outcome.
    SharedCompletion<std::shared_ptr<JingleLibrary>> late;
    KivoController controller(nullptr, rig.jingles.sound.gated(), late.future(), rig.library, rig.mixerReading,
                              rig.output, rig.previous, rig.recording, rig.jingles.sound.scheduler);
    controller.dispose();
    rig.jingles.open();
    late.complete(rig.jingles.library);
    rig.jingles.pump();
    EXPECT_EQ(controller.jingleLibrary(), nullptr);
    EXPECT_EQ(rig.jingles.run(controller.playJingle(0)), std::nullopt);
}

TEST(DeskControllerTest, MixerAndTopBarFollowTheirReadings) {
    DeskRig rig(false);
    rig.controller->setVolume(DeckId::b, 0.25);
    // A copy of the engine's reading, edited and set on the holder by hand. The mixer values
    // follow the holder at once, with no frame in between.
    MixerReading r = rig.engine().readSnapshot().mixer;
    r.channelB.zone = MeterZone::red;
    rig.mixerHolder.setValue(r);
    EXPECT_DOUBLE_EQ(rig.controller->mixer.value().volumeB, 0.25);
    EXPECT_EQ(rig.controller->mixer.value().meterB.zone, KivoMeterZone::red);
    EXPECT_EQ(rig.controller->meterZones.value(), (KivoMeterZones{0.9, 0.75}));
    r.masterLevel = 0.6;
    rig.mixerHolder.setValue(r);
    EXPECT_DOUBLE_EQ(rig.controller->mixer.value().masterLeft.level, 0.6) << "the OUT meter carries the master";
    // The reading has a single master level, so both sides of the meter show the same value.
    EXPECT_EQ(rig.controller->mixer.value().masterLeft, rig.controller->mixer.value().masterRight);

    // Unlike the mixer values, the limiter reaches the top bar through a frame, hence the
    // onFrame() before the checks.
    rig.controls().setLimiter(LimiterReading{6, -1, -1});
    rig.controller->onFrame();
    EXPECT_TRUE(rig.controller->topBar.value().limiterLit);
    EXPECT_GT(rig.controller->topBar.value().limiterReduction, 0.4);
}

}  // namespace
}  // namespace quorvalen

namespace quorvalen::testing {
namespace {

// The real analyzer's answers, each handed to the library only when the test releases it.
class HeldAnalyzer final : public MusicAnalyzer {
public:
    // The real analyzer is only referred to, so it has to outlive this one.
    explicit HeldAnalyzer(MusicAnalyzer& real) : real_(real) {}
    // The version, limits and rates are the real analyzer's, so the library and the tempo part
    // work with the same values as they would over it.
    std::uint32_t analysisVersion() const override { return real_.analysisVersion(); }
    ManualBpmLimits manualBpmLimits() const override { return real_.manualBpmLimits(); }
    double waveColumnsPerSecond() const override { return real_.waveColumnsPerSecond(); }
    double matchBpmPercent() const override { return real_.matchBpmPercent(); }
    // Does not analyse anything: it stores a started promise and returns its unfinished future.
    // The progress callback, the context and the cancel flag are not used, so the job ends only
    // through release() or dispose().
    QFuture<MusicTrackAnalysis> analyzeTrack(QString path, QObject*, std::function<void(double)>, AnalysisCancel) override {
        auto promise = std::make_shared<QPromise<MusicTrackAnalysis>>();
        promise->start();
        // Keyed by the bare file name, because the library analyses its imported copy, whose path
        // differs from that of the picked file. A second job for the same name takes the place of
        // the first.
        held_[QFileInfo(path).fileName()] = promise;
        return promise->future();
    }
    bool holds(const QString& name) const { return held_.count(name) > 0; }
    // The name must be held: at() throws std::out_of_range otherwise.
    void release(const QString& name, const MusicTrackAnalysis& found) {
        const auto promise = held_.at(name);
        // Taken out before the promise finishes, so code that runs on the result no longer finds
        // the name held and may start a new job for it. dispose() passes a reference to the map's
        // own key, so name must not be read after this line.
        held_.erase(name);
        promise->addResult(found);
        promise->finish();
    }
    QCoro::Task<void> dispose() override {
        // Jobs still held end with a cancelled result, so whoever waits on their futures is let
        // go. The real analyzer is not disposed here; the rig does that itself.
        MusicTrackAnalysis stopped;
        stopped.cancelled = true;
        while (!held_.empty()) release(held_.begin()->first, stopped);
        co_return;
    }

private:
    MusicAnalyzer& real_;
    std::map<QString, std::shared_ptr<QPromise<MusicTrackAnalysis>>> held_;
};

// What the analyzer over the engine library finds in the file.
MusicTrackAnalysis analysed(MusicAnalyzer& analyzer, const QString& path) {
    // Lives until the function returns, which is after the job has finished.
    QObject context;
    QFuture<MusicTrackAnalysis> job =
        analyzer.analyzeTrack(path, &context, [](double) {}, std::make_shared<std::atomic<bool>>(false));
    // Waits with the event loop running, for up to 30 s. After a time-out the test is marked as
    // failed, but result() below still blocks until the job ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return job.isFinished(); }, 30000));
    return job.result();
}

// The desk controller, the tempo part and the music library over the engine library beside the
// executable, with the analyses held until the test releases them.
struct AnalysedDeskRig {
    // The members are built in this order and many take references to earlier ones, so moving a
    // declaration can hand out an object that is not built yet.
    QTemporaryDir dir;
    VirtualScheduler scheduler;
    NativeKivoEngine engine;
    // Nothing publishes into this stream by itself in the tests; frame() puts the engine's
    // snapshots there.
    std::shared_ptr<KivoSnapshotStream> stream = std::make_shared<KivoSnapshotStream>();
    // A route service with no devices and no route changes: it lists nothing, and its watcher
    // registers nothing and returns an empty way to stop.
    AudioRouteService routes{[] { return QList<AudioSessionDevice>{}; },
                             [](std::function<void()>) { return std::function<void()>([] {}); }};
    ScriptedAudioSession platform;
    ListenableValue<bool> lock{false};
    std::shared_ptr<KivoOutputs> outputs = KivoOutputs::create(
        engine, lock, [](KivoOutputMap) -> QCoro::Task<void> { co_return; }, stream, routes, scheduler,
        SharedAudioSessionPort(platform));
    // The tests get their expected results from this analyzer directly, while the library gets the
    // held one built over it.
    std::unique_ptr<NativeMusicAnalyzer> real = NativeMusicAnalyzer::create();
    HeldAnalyzer analyzer{*real};
    // Inside the temporary directory, so each rig starts with an empty library that is removed
    // with it.
    QString folder = dir.filePath(QStringLiteral("kivo_dj/library"));
    MusicLibrary library{MusicLibrary::Inputs{&engine, stream.get(), folder, folder + QStringLiteral("/usb_trees.json"),
                                              &analyzer, nullptr, std::make_shared<FakeMethodChannels>()}};
    ListenableValue<MixerReading> mixerHolder{engine.readSnapshot().mixer};
    MixerController mixer{engine, mixerHolder};
    MixerControllerReading mixerReading{mixer, mixerHolder};
    // Set by the tests themselves, which decide what is heard on each deck.
    ListenableValue<HeardPositionReading> heard;
    KivoOutputReadingAdapter output{heard, outputs->outputService().state()};
    KivoPreviousSessionReading previous;
    SnapshotSetRecordingReading recording{*stream};
    // This desk gets no jingle library; the deck and library tests have no use for one.
    KivoController controller{nullptr, outputs->gatedEngine(), std::nullopt, library, mixerReading, output,
                              previous, recording, scheduler};
    KivoDeckFeaturesPart features{[this](auto listener) { return routes.watchActiveOutput(std::move(listener)); },
                                  engine, outputs->gatedEngine(), *stream};
    KivoTempoPart tempo{features, library, analyzer};

    // beginVoidAndSettle returns true on failure, hence the EXPECT_FALSE around a call that should
    // succeed.
    AnalysedDeskRig() { EXPECT_FALSE(beginVoidAndSettle(library.open())); }
    // The parts that listen go first and the engine, which the others refer to, goes last. The
    // library is closed before the held analyses are ended as cancelled, and the settle after that
    // lets their results run through before the real analyzer is disposed.
    ~AnalysedDeskRig() {
        controller.dispose();
        output.dispose();
        features.dispose();
        beginVoidAndSettle(library.close());
        runTask(analyzer.dispose());
        settle();
        runTask(real->dispose());
        outputs->dispose();
        settle();
        runTask(engine.dispose());
    }
    // Runs the task; true when it failed.
    static bool beginVoidAndSettle(QCoro::Task<void> task) {
        // The error is read after a single settle, so a task that is still running at that point
        // counts as not failed.
        auto finished = beginVoid(std::move(task));
        settle();
        return finished->error.has_value();
    }

    // The input holds left and right samples in turn and only the left ones are written: L0 R0 L1
    // R1 becomes L0 L1. The file is closed when the function returns, so callers can read it at
    // once.
    QString write(const QString& name, const std::vector<float>& stereo, int rate) {
        std::vector<float> left(stereo.size() / 2);
        for (std::size_t i = 0; i < left.size(); ++i) left[i] = stereo[2 * i];
        // Outside the library's folder, so that importing the file has to make a copy of it.
        const QString path = dir.filePath(QStringLiteral("picked/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*buildWavBytes(rate, left));
        return path;
    }
    QString import(const QString& picked) {
        const QString name = QFileInfo(picked).fileName();
        // The picker is replaced by a task that returns the one file straight away.
        EXPECT_FALSE(beginVoidAndSettle(library.selectAndImport(
            [picked, name]() -> QCoro::Task<QList<PickedFile>> { co_return QList<PickedFile>{{picked, name}}; }, {})));
        // The path of the library's copy, which is the one to load and to look up; value(0) gives
        // an empty path instead of failing when nothing was imported.
        return library.lastImported().value(0);
    }
    bool load(DeckId deck, const QString& path) {
        // False at once when the library refuses the load. Otherwise the wait ends with any state
        // other than loading, so true means that the load is over, not that the deck plays.
        if (library.loadTrack(deck, path) != LoadOutcome::loaded) return false;
        return QTest::qWaitFor([&] { return engine.readSnapshot().deck(deck).state != DeckState::loading; }, 5000);
    }
    // One display frame and one of the host's snapshots.
    void frame() {
        // The snapshot is published and settled before the controller's frame, so those who read
        // the stream and the controller see the same engine state.
        stream->publish(engine.readSnapshot());
        settle();
        controller.onFrame();
    }
    // Until the library has taken the analysis of the file it was given.
    bool taken(const QString& path, std::uint32_t version) {
        // Looks the track up again on each try. A failed analysis stores the version too, so this
        // tells that the library is done with the file, not that a tempo was found.
        return QTest::qWaitFor([&] {
            for (const MusicTrack& track : library.allTracks())
                if (track.path == path) return track.analysisVersion == version;
            return false;
        }, 5000);
    }
};

// The desk as the DJ sees it: both deck panels in the big form, the wave lanes and both tempo rows.
struct DeskPicture {
    // Owns the panels, the strip and the rows through its layout; the pointers below are valid
    // only as long as it lives.
    std::unique_ptr<QWidget> window = deskWindow(1100, 600);
    KivoLayoutState layout;
    KivoDeckPanel* panelA = nullptr;
    KivoDeckPanel* panelB = nullptr;
    KivoWaveStrip* strip = nullptr;
    TempoKeyRow* rowA = nullptr;
    TempoKeyRow* rowB = nullptr;

    explicit DeskPicture(AnalysedDeskRig& rig) {
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(10);
        auto* panels = new QHBoxLayout;
        panels->setSpacing(10);
        panelA = new KivoDeckPanel(inputs(rig, DeckId::a));
        panelB = new KivoDeckPanel(inputs(rig, DeckId::b));
        panels->addWidget(panelA);
        panels->addWidget(panelB);
        column->addLayout(panels, 3);
        // The waves go in as a value, so the strip shows new ones only after refresh(). The
        // positions go in as a pointer to the controller's holder.
        strip = new KivoWaveStrip({{}, std::nullopt, rig.controller.waves.value(), &rig.controller.wavePositions, 11, 8});
        column->addWidget(strip, 2);
        auto* rows = new QHBoxLayout;
        rows->setSpacing(8);
        // Walks over the addresses of the two members, so that one loop both fills them in and
        // tells by the address which deck a row belongs to.
        for (TempoKeyRow** row : {&rowA, &rowB}) {
            *row = new TempoKeyRow(rig.tempo, row == &rowA ? DeckId::a : DeckId::b);
            (*row)->setFixedSize(372, 48);
            rows->addWidget(*row);
        }
        rows->addStretch(1);
        column->addLayout(rows);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Copies the controller's view and wave as they are now, so a panel stays as it was until it
    // is given new inputs.
    KivoDeckPanel::Inputs inputs(AnalysedDeskRig& rig, DeckId deck) {
        KivoDeckPanel::Inputs in;
        in.deck = deck;
        in.form = KivoDeckPanelForm::big;
        in.view = rig.controller.deck(deck).value();
        in.wave = deck == DeckId::a ? rig.controller.waves.value().deckA : rig.controller.waves.value().deckB;
        in.positions = &rig.controller.wavePositions;
        in.layout = &layout;
        in.scheduler = &rig.scheduler;
        return in;
    }
    // The desk's values as the controller now publishes them.
    void refresh(AnalysedDeskRig& rig) {
        // The existing panels get new inputs instead of being rebuilt. The tempo rows get nothing
        // here, because they work on the rig's tempo part directly.
        panelA->setInputs(inputs(rig, DeckId::a));
        panelB->setInputs(inputs(rig, DeckId::b));
        strip->setView(rig.controller.waves.value());
        settle();
    }
    // Matches the start of the object name, so names that go on after it are found too. A missing
    // label gives "(none)", which differs from the dash of an unknown value and so fails the
    // comparison.
    static QString textOf(TempoKeyRow* row, const char* name) {
        const QList<QLabel*> labels = row->findChildren<QLabel*>();
        for (QLabel* label : labels)
            if (label->objectName().startsWith(QLatin1String(name))) return label->text();
        return QStringLiteral("(none)");
    }
    static QString bpmOf(TempoKeyRow* row) { return textOf(row, "kivoTempoBpm"); }
    static QString keyOf(TempoKeyRow* row) { return textOf(row, "kivoTempoKeyText"); }
};

// A track on a deck shows nothing of its analysis until the analysis ends; then the deck's wave is
// the track's stored columns, read once, and its tempo and key are the analysed ones. A track whose
// analysis fails keeps "—" and a flat lane.
TEST(DeskAnalysisTest, TheDecksShowTheAnalysisOfTheirTracksOnceItEnds) {
    AnalysedDeskRig rig;
    using namespace kivo_engine_test;
    const QString drums = rig.write(QStringLiteral("Night Drive.wav"), beatFixture(128, BeatSound::drums, Intro::pad, 20, 44100).stereo, 44100);
    const QString chords = rig.write(QStringLiteral("Chords.wav"), chordProgression(12 + 9, 12, 48000), 48000);
    // The picked file is analysed for real up front, and the result is handed over later for the
    // library's copy of it.
    const MusicTrackAnalysis drumsFound = analysed(*rig.real, drums);
    ASSERT_TRUE(drumsFound.analysed);
    ASSERT_NEAR(drumsFound.bpm, 128, 0.5);

    const QString drumsCopy = rig.import(drums);
    ASSERT_TRUE(rig.analyzer.holds(QStringLiteral("Night Drive.wav")));
    ASSERT_TRUE(rig.load(DeckId::a, drumsCopy));
    // Heard positions count frames at 48000 a second even though this file has 44100, so 8 x 48000
    // is expected as 8.0 s.
    rig.heard.setValue(HeardPositionReading{8 * 48000.0, 0, {}});
    int waveChanges = 0;
    rig.controller.waves.addListener([&] { ++waveChanges; });
    rig.frame();
    KivoDeckView a = rig.controller.deckA.value();
    EXPECT_TRUE(a.hasTrack);
    EXPECT_EQ(a.title, std::optional<QString>(QStringLiteral("Night Drive")));
    EXPECT_EQ(a.bpm, std::nullopt) << "no tempo before the analysis";
    EXPECT_EQ(a.key, std::nullopt);
    EXPECT_EQ(rig.controller.waves.value(), KivoWaveView{}) << "no wave before the analysis";
    EXPECT_DOUBLE_EQ(rig.controller.wavePositions.value().deckA, 8.0);

    DeskPicture desk(rig);
    const QString dash = QStringLiteral("—");
    EXPECT_EQ(DeskPicture::bpmOf(desk.rowA), dash);
    EXPECT_EQ(DeskPicture::keyOf(desk.rowA), dash);
    EXPECT_TRUE(desk.panelA->bpmAndKey()->accessibleName().isEmpty()) << "an empty BPM and key group";
    EXPECT_TRUE(saveScreenshot(desk.window.get(), QStringLiteral("kivo_desk_analysis_pending")));

    rig.analyzer.release(QStringLiteral("Night Drive.wav"), drumsFound);
    // The library has to have stored the analysis before the frame, because the controller takes
    // the tempo, key and wave from the library.
    ASSERT_TRUE(rig.taken(drumsCopy, rig.real->analysisVersion()));
    rig.frame();
    a = rig.controller.deckA.value();
    ASSERT_TRUE(a.bpm.has_value());
    EXPECT_NEAR(*a.bpm, 128, 0.5);
    EXPECT_EQ(a.key, std::optional<QString>(drumsFound.key));
    // A copy to compare with after more frames and after the load on deck B.
    const KivoDeckWave waveA = rig.controller.waves.value().deckA;
    ASSERT_TRUE(waveA.waveform.has_value());
    EXPECT_EQ(waveA.waveform, rig.library.waveformOf(drumsCopy)) << "the stored columns";
    EXPECT_EQ(waveA.columns, 2000) << "20 s at 100 columns a second";
    EXPECT_EQ(waveA.waveform->columnsPerSecond, 100);
    EXPECT_EQ(rig.controller.waves.value().deckB, KivoDeckWave{}) << "deck B holds nothing";
    const int changes = waveChanges;
    for (int i = 0; i < 5; ++i) rig.frame();
    EXPECT_EQ(waveChanges, changes) << "frames of the same track publish no new wave";
    // Compares addresses and not contents: a second read of the file would give equal peaks in
    // another buffer.
    EXPECT_EQ(rig.controller.waves.value().deckA.waveform->peaks.constData(), waveA.waveform->peaks.constData())
        << "the wave file is read once per track";

    // The second track's analysis cannot read it: the deck keeps its dashes and a flat lane.
    const QString chordsCopy = rig.import(chords);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.analyzer.holds(QStringLiteral("Chords.wav")); }, 5000));
    // An empty result stands for an analysis that failed, as its analysed flag is not set.
    rig.analyzer.release(QStringLiteral("Chords.wav"), MusicTrackAnalysis{});
    ASSERT_TRUE(rig.taken(chordsCopy, rig.real->analysisVersion()));
    // Here the analysis is over before the load, the reverse of deck A's order.
    ASSERT_TRUE(rig.load(DeckId::b, chordsCopy));
    // The heard positions arrive before the next frame: the controller reads its snapshot from before the
    // load, which must not count as a load that failed.
    rig.heard.setValue(HeardPositionReading{8 * 48000.0, 3 * 48000.0, {}});
    rig.frame();
    const KivoDeckView b = rig.controller.deckB.value();
    EXPECT_TRUE(b.hasTrack);
    EXPECT_EQ(b.title, std::optional<QString>(QStringLiteral("Chords")));
    EXPECT_EQ(b.bpm, std::nullopt);
    EXPECT_EQ(b.key, std::nullopt);
    EXPECT_EQ(rig.controller.waves.value().deckB, KivoDeckWave{});
    EXPECT_EQ(rig.controller.waves.value().deckA, waveA) << "deck A keeps its wave";

    desk.refresh(rig);
    EXPECT_NEAR(DeskPicture::bpmOf(desk.rowA).toDouble(), 128, 0.5);
    EXPECT_EQ(DeskPicture::keyOf(desk.rowA), drumsFound.key);
    EXPECT_EQ(DeskPicture::bpmOf(desk.rowB), dash);
    EXPECT_EQ(DeskPicture::keyOf(desk.rowB), dash);
    EXPECT_TRUE(desk.panelA->bpmAndKey()->accessibleName().contains(QStringLiteral(" BPM")));
    EXPECT_TRUE(desk.panelB->bpmAndKey()->accessibleName().isEmpty());
    EXPECT_EQ(desk.panelB->title()->text(), QStringLiteral("Chords"));
    EXPECT_GT(desk.panelB->title()->width(), 40) << "the title has room beside the icon";
    EXPECT_TRUE(saveScreenshot(desk.window.get(), QStringLiteral("kivo_desk_analysis_shown")));

    // The lane's wave is the track's: loud where the drums are, against the lane of the failed track.
    const QImage lanes = desk.strip->grab().toImage();
    const QWidget* laneA = desk.strip->painterOf(DeckId::a);
    const QWidget* laneB = desk.strip->painterOf(DeckId::b);
    // Counts clearly coloured pixels along one line of the lane, looking at every second one. A
    // lane 800 wide has 400 samples, and deck A needs more than 100 of them. Widget coordinates
    // serve as image pixels, which holds at a device pixel ratio of 1.
    const auto coloured = [&](const QWidget* lane) {
        int count = 0;
        const QPoint origin = lane->mapTo(desk.strip, QPoint(0, 0));
        for (int x = 0; x < lane->width(); x += 2) {
            const QColor c = lanes.pixelColor(origin + QPoint(x, lane->height() / 2 - 4));
            if (c.saturation() > 60) ++count;
        }
        return count;
    };
    EXPECT_GT(coloured(laneA), laneA->width() / 8) << "deck A's lane shows its wave";
    EXPECT_EQ(coloured(laneB), 0) << "deck B's lane is flat";
}

// Both desk analysis tests over a real output: the output open, then a track of drums at 128 BPM (44.1 kHz) and
// one of clicks at 100 BPM analysed by the real analyzer.
class PulseDeskAnalysisTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The rig is a member and is built before this check, so a skipped test still creates and
        // tears down the engine and the library.
        if (qEnvironmentVariable("QUORVALEN_PULSE") != QLatin1String("1"))
            GTEST_SKIP() << "needs the PulseAudio server of test.sh (QUORVALEN_PULSE=1)";
        rig.engine.startOutput();
        // The tests load tracks and press buttons that act on the running engine, so the output
        // must be open first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.engine.readSnapshot().health.outputOpen; }, 10000));
        using namespace kivo_engine_test;
        // The two tracks differ in tempo and also in sample rate, 44100 against 48000.
        drums = rig.write(QStringLiteral("Drums.wav"), beatFixture(128, BeatSound::drums, Intro::pad, 20, 44100).stereo, 44100);
        clicks = rig.write(QStringLiteral("Clicks.wav"), beatFixture(100, BeatSound::clicks, Intro::none, 20, 48000).stereo, 48000);
        drumsFound = analysed(*rig.real, drums);
        clicksFound = analysed(*rig.real, clicks);
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on both
        // results.
        ASSERT_TRUE(drumsFound.analysed && clicksFound.analysed);
    }

    AnalysedDeskRig rig;
    QString drums, clicks;
    MusicTrackAnalysis drumsFound, clicksFound;
};

// Over a real output: tracks loaded before their analysis ends give the engine no grid, so the loop and
// sync buttons do nothing; once the analysis ends, the deck whose latest load the track is takes its tempo
// and first beat, and the buttons loop it and sync the other deck to it. A deck loaded since with another
// track keeps waiting for that one's.
TEST_F(PulseDeskAnalysisTest, AnAnalysisEndingAfterTheLoadGivesTheDeckItsGridForLoopAndSync) {
    ASSERT_NEAR(drumsFound.bpm, 128, 0.5);
    ASSERT_NEAR(clicksFound.bpm, 100, 0.5);
    const QString drumsCopy = rig.import(drums);
    const QString clicksCopy = rig.import(clicks);
    ASSERT_TRUE(rig.analyzer.holds(QStringLiteral("Drums.wav")));

    // Deck A holds the drums; deck B held them too but has taken the clicks since.
    ASSERT_TRUE(rig.load(DeckId::a, drumsCopy));
    ASSERT_TRUE(rig.load(DeckId::b, drumsCopy));
    ASSERT_TRUE(rig.load(DeckId::b, clicksCopy));
    // Reads a new snapshot at each call, so it can be polled while the engine works.
    const auto features = [&](DeckId deck) { return rig.engine.readSnapshot().deckFeatures(deck); };
    const auto until = [](const std::function<bool()>& done) { return QTest::qWaitFor(done, 10000); };

    auto window = deskWindow(760, 120);
    auto* column = new QVBoxLayout(window.get());
    auto* rows = new QHBoxLayout;
    auto* loops = new QHBoxLayout;
    for (DeckId deck : {DeckId::a, DeckId::b}) {
        auto* row = new TempoKeyRow(rig.tempo, deck);
        row->setFixedSize(372, 48);
        rows->addWidget(row);
        auto* loop = new LoopButtons(rig.features.loop(deck));
        loop->setFixedSize(372, 48);
        loops->addWidget(loop);
    }
    column->addLayout(rows);
    column->addLayout(loops);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Clicks a button by its object name and settles, so that the work the click began can run.
    // The ASSERT leaves only this lambda, so a missing button does not end the test.
    const auto tap = [&](const char* key) {
        auto* button = window->findChild<KivoPressable*>(QString::fromLatin1(key));
        ASSERT_NE(button, nullptr) << key;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        settle();
    };

    // Without a grid a loop has no beats to stand on.
    rig.frame();
    EXPECT_DOUBLE_EQ(features(DeckId::a).bpm, 0);
    tap("kivoLoopToggle-a");
    // Something that must not happen cannot be polled for, so the engine gets a fixed time to do
    // it before the check.
    QTest::qWait(200);
    EXPECT_FALSE(features(DeckId::a).loopActive) << "a loop without a grid";

    rig.analyzer.release(QStringLiteral("Drums.wav"), drumsFound);
    ASSERT_TRUE(rig.taken(drumsCopy, rig.real->analysisVersion()));
    EXPECT_TRUE(until([&] { return features(DeckId::a).bpm > 0; })) << "deck A never took the analysed tempo";
    // The deck takes the analysed tempo itself, not the rounded text that the row shows, hence the
    // tiny tolerance.
    EXPECT_NEAR(features(DeckId::a).bpm, drumsFound.bpm, 1e-9);
    EXPECT_DOUBLE_EQ(features(DeckId::b).bpm, 0) << "deck B's latest load is the clicks";
    rig.frame();
    EXPECT_TRUE(saveScreenshot(window.get(), QStringLiteral("kivo_deck_features_grid_on_a")));

    tap("kivoLoopToggle-a");
    EXPECT_TRUE(until([&] { return features(DeckId::a).loopActive; })) << "the loop button loops the deck";
    const int chosen = features(DeckId::a).selectedLoopIndex;
    // Makes sure that there is a longer loop to step to; at the end of the list the press below
    // could not change the index.
    ASSERT_LT(chosen + 1, rig.features.loop(DeckId::a).beats().size());
    // Brings the running loop to the buttons before the next press.
    rig.frame();
    tap("kivoLoopLonger-a");
    EXPECT_TRUE(until([&] { return features(DeckId::a).selectedLoopIndex == chosen + 1; }));
    EXPECT_TRUE(features(DeckId::a).loopActive) << "a longer loop goes on looping";
    tap("kivoTempoSyncb");
    QTest::qWait(200);
    EXPECT_FALSE(features(DeckId::b).synced) << "sync needs deck B's grid too";

    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.analyzer.holds(QStringLiteral("Clicks.wav")); }, 5000));
    rig.analyzer.release(QStringLiteral("Clicks.wav"), clicksFound);
    ASSERT_TRUE(rig.taken(clicksCopy, rig.real->analysisVersion()));
    // The tempo itself is compared, as any tempo above 0 could also be that of the drums the deck
    // held before.
    EXPECT_TRUE(until([&] { return std::abs(features(DeckId::b).bpm - clicksFound.bpm) < 1e-9; }));
    tap("kivoTempoSyncb");
    EXPECT_TRUE(until([&] { return features(DeckId::b).synced; })) << "the sync button syncs deck B";
    // Deck B goes from about 100 to about 128 BPM, a factor near 1.28, so its trend must be
    // rising.
    EXPECT_TRUE(until([&] { return std::abs(features(DeckId::b).bpm - drumsFound.bpm) < 0.01; }))
        << "deck B plays at deck A's tempo, " << features(DeckId::b).bpm;
    EXPECT_EQ(features(DeckId::b).trend, TempoTrend::rising);
    // The buttons show the published snapshot and not the press, so a frame has to come before
    // isChecked().
    rig.frame();
    EXPECT_TRUE(window->findChild<KivoPressable*>(QStringLiteral("kivoTempoSyncb"))->isChecked());
    EXPECT_TRUE(window->findChild<KivoPressable*>(QStringLiteral("kivoLoopToggle-a"))->isChecked());
    EXPECT_TRUE(saveScreenshot(window.get(), QStringLiteral("kivo_deck_features_loop_and_sync")));

    // Pressing the same buttons again must undo both, which shows that they toggle.
    tap("kivoTempoSyncb");
    tap("kivoLoopToggle-a");
    EXPECT_TRUE(until([&] { return !features(DeckId::b).synced && !features(DeckId::a).loopActive; }));
}

// Over a real output: the row's tempo steps hand the engine factors on the steps of the track's own tempo,
// the BPM figure brings it back, and a step takes the deck out of sync. Nothing to drive before the analysis.
TEST_F(PulseDeskAnalysisTest, TheTempoRowStepsTheDecksTempoAndBringsItBack) {
    const QString drumsCopy = rig.import(drums);
    ASSERT_TRUE(rig.load(DeckId::a, drumsCopy));
    const auto features = [&](DeckId deck) { return rig.engine.readSnapshot().deckFeatures(deck); };
    const auto until = [](const std::function<bool()>& done) { return QTest::qWaitFor(done, 10000); };

    auto window = deskWindow(392, 68);
    auto* column = new QVBoxLayout(window.get());
    auto* row = new TempoKeyRow(rig.tempo, DeckId::a);
    row->setFixedSize(372, 48);
    column->addWidget(row);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const auto button = [&](const char* key) { return window->findChild<KivoPressable*>(QString::fromLatin1(key)); };
    const auto tap = [&](const char* key) {
        KivoPressable* pressed = button(key);
        ASSERT_NE(pressed, nullptr) << key;
        QTest::mouseClick(pressed, Qt::LeftButton, {}, pressed->rect().center());
        settle();
    };
    // The playing tempo as a multiple of the analysed one: 128.64 BPM on a track of 128 is 1.005.
    const auto factor = [&] { return features(DeckId::a).bpm / drumsFound.bpm; };
    // Until the engine plays the factor and the row shows its BPM.
    const auto playsAt = [&](double expected) {
        // The result is kept before the frame, and the frame runs even after a time-out, so the
        // row's text is up to date for the check that follows.
        const bool reached = until([&] { return std::abs(factor() - expected) < 1e-9; });
        rig.frame();
        return reached;
    };

    rig.frame();
    // All three are disabled and not hidden, so the tap below still finds its button and shows
    // that the press has no effect.
    for (const char* key : {"kivoTempoSlowera", "kivoTempoFastera", "kivoTempoReseta"})
        EXPECT_FALSE(button(key)->pressableEnabled()) << key << ": no analysed tempo yet";
    tap("kivoTempoFastera");
    QTest::qWait(200);
    EXPECT_DOUBLE_EQ(features(DeckId::a).bpm, 0) << "a disabled step does nothing";
    EXPECT_TRUE(saveScreenshot(window.get(), QStringLiteral("kivo_tempo_row_no_tempo")));

    rig.analyzer.release(QStringLiteral("Drums.wav"), drumsFound);
    ASSERT_TRUE(rig.taken(drumsCopy, rig.real->analysisVersion()));
    // The track starts at its own tempo, which is the base of the factors below.
    ASSERT_TRUE(playsAt(1));
    for (const char* key : {"kivoTempoSlowera", "kivoTempoFastera", "kivoTempoReseta"})
        EXPECT_TRUE(button(key)->pressableEnabled()) << key;
    EXPECT_EQ(DeskPicture::bpmOf(row), TempoKeyRow::bpmText(drumsFound.bpm));

    struct Press {
        const char* key;
        double factor;
    };
    // The steps are added to the factor, not multiplied: two steps give 1.01, while 1.005 x 1.005
    // would be 1.010025 and miss the tolerance. The walk goes above and below 1, resets, and ends
    // one step up so that the trend after it is rising.
    for (const Press& press : {Press{"kivoTempoFastera", 1.005}, Press{"kivoTempoFastera", 1.01},
                               Press{"kivoTempoSlowera", 1.005}, Press{"kivoTempoSlowera", 1},
                               Press{"kivoTempoSlowera", 0.995}, Press{"kivoTempoReseta", 1},
                               Press{"kivoTempoFastera", 1.005}}) {
        tap(press.key);
        EXPECT_TRUE(playsAt(press.factor)) << press.key << " gave " << factor() << ", not " << press.factor;
        EXPECT_EQ(DeskPicture::bpmOf(row), TempoKeyRow::bpmText(drumsFound.bpm * press.factor)) << press.key;
    }
    EXPECT_EQ(features(DeckId::a).trend, TempoTrend::rising);
    EXPECT_TRUE(saveScreenshot(window.get(), QStringLiteral("kivo_tempo_row_faster")));

    // Synced to deck B's clicks, deck A plays at their tempo, off the steps: a step goes to the next one
    // above and switches sync off.
    const QString clicksCopy = rig.import(clicks);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.analyzer.holds(QStringLiteral("Clicks.wav")); }, 5000));
    rig.analyzer.release(QStringLiteral("Clicks.wav"), clicksFound);
    ASSERT_TRUE(rig.taken(clicksCopy, rig.real->analysisVersion()));
    ASSERT_TRUE(rig.load(DeckId::b, clicksCopy));
    // Deck A can only follow a deck that has a tempo, so deck B's must be there before sync is
    // pressed.
    ASSERT_TRUE(until([&] { return features(DeckId::b).bpm > 0; }));
    tap("kivoTempoSynca");
    ASSERT_TRUE(until([&] { return features(DeckId::a).synced; }));
    // With 100 and 128 BPM this is 0.78125, which lies between two steps.
    ASSERT_TRUE(playsAt(clicksFound.bpm / drumsFound.bpm));
    EXPECT_TRUE(button("kivoTempoSynca")->isChecked());
    const double synced = factor();
    // From 0.78125 the next step up is 0.785. That is nearer than a whole step, so the checks
    // below allow any distance above zero up to one step.
    const double above = KivoTempoPart::steppedTempo(synced, 1);
    EXPECT_GT(above, synced);
    EXPECT_LE(above - synced, KivoTempoPart::kTempoStep + 1e-9);
    tap("kivoTempoFastera");
    // The step starts from the synced tempo, so deck A does not jump back to the factor it had
    // before sync.
    EXPECT_TRUE(playsAt(above)) << factor();
    EXPECT_FALSE(features(DeckId::a).synced) << "a step switches sync off";
    EXPECT_FALSE(button("kivoTempoSynca")->isChecked()) << "and the row shows it";
    EXPECT_TRUE(saveScreenshot(window.get(), QStringLiteral("kivo_tempo_row_stepped_out_of_sync")));
}

// The tempo and key the desk shows: the engine's playing tempo while it reports one, else the
// analysed one; the analysed key, else the engine's.
TEST(DeskAnalysisTest, TheShownTempoAndKey) {
    // Builds a reading with only the tempo and key set; the other fields keep their defaults.
    const auto features = [](double bpm, const char* key) {
        DeckFeaturesReading reading;
        reading.bpm = bpm;
        reading.key = QString::fromLatin1(key);
        return std::optional(reading);
    };
    const auto track = [](double bpm, const char* key) {
        MusicTrack t;
        t.bpm = bpm;
        t.key = QString::fromLatin1(key);
        return std::optional(t);
    };
    // One row of the table: what the engine reports, what the library knows, and what must be
    // shown. An absent reading or track is a case of its own, apart from one that holds no values.
    struct Case {
        const char* what;
        std::optional<DeckFeaturesReading> features;
        std::optional<MusicTrack> track;
        DeckTempoKey shown;
    };
    // The two orders run opposite ways. For the tempo the engine wins, 126.5 over 124, but a
    // reported 0 gives way to the analysis. For the key the engine's 5A shows only where the track
    // has none. A tempo of 0 or NaN on both sides shows nothing.
    const Case cases[] = {
        {"nothing known", std::nullopt, std::nullopt, {}},
        {"the analysis alone", features(0, ""), track(124, "8A"), {124.0, QStringLiteral("8A")}},
        {"the engine plays a tempo", features(126.5, ""), track(124, "8A"), {126.5, QStringLiteral("8A")}},
        {"no deck features", std::nullopt, track(124, "3B"), {124.0, QStringLiteral("3B")}},
        {"an analysis that found nothing", features(0, ""), track(0, ""), {}},
        {"the engine's key where the analysis has none", features(0, "5A"), track(0, ""), {std::nullopt, QStringLiteral("5A")}},
        {"a tempo that is no number", features(std::nan(""), ""), track(std::nan(""), ""), {}},
        {"a track from elsewhere", features(0, ""), std::nullopt, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(deckTempoKeyOf(c.features, c.track), c.shown) << c.what;
}

}  // namespace
}  // namespace quorvalen::testing
