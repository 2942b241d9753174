// The built-in jingles played by the player plug-in into the PulseAudio null sink of test.sh,
// while a jingle take records the sink's monitor (the default input there).

#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>

#include "jingle_rig.h"
#include "jingle_screens_rig.h"
#include "qt_audio_player.h"
#include "qt_audio_recorder.h"
#include "screens/kivo_dj/jingles/jingle_recorder.h"
#include "screens/kivo_dj/jingles/jingle_waveform.h"

namespace quorvalen {
namespace {

using namespace testing;

// Makes a new plug-in recorder on each call and hands it to the caller, so the factory keeps no
// state between takes.
class PluginRecorders final : public platform::AudioRecorderFactory {
public:
    std::unique_ptr<platform::AudioRecorder> createRecorder() override {
        return std::make_unique<plugins::QtAudioRecorder>();
    }
};

// For each sound a take is started, the sound is played to its end, and the take is then checked
// for length and loudness. Both ends are real: the player feeds the sink and the recorder hears it
// through the monitor.
TEST(PulseJingles, EachBuiltInSoundIsHeardInATake) {
    if (qgetenv("QUORVALEN_PULSE") != "1") GTEST_SKIP() << "QUORVALEN_PULSE is not 1: no PulseAudio server (run ./test.sh)";
    // Comes before any player or recorder is made, so that the choice of backend is in place for
    // all of them.
    plugins::preferFfmpegMediaBackend();
    LibraryRig rig;
    rig.open();
    PluginRecorders recorders;
    ListenableValue<bool> setRecording{false};
    QTemporaryDir temporary;
    // Several inputs are raw pointers to locals of this test, and one is a lambda that refers to
    // the temporary directory. All of these are declared before the recorder so that they outlive
    // it.
    JingleRecorder::Inputs inputs;
    inputs.library = rig.library;
    inputs.session = &rig.sound.session();
    inputs.setRecording = &setRecording;
    inputs.snapshots = rig.sound.stream;
    inputs.routes = &rig.sound.routes;
    inputs.recorders = &recorders;
    inputs.scheduler = &rig.sound.scheduler;
    inputs.temporaryDirectory = [&temporary] { return temporary.path(); };
    auto recorder = JingleRecorder::create(std::move(inputs));
    plugins::QtAudioPlayerFactory players;

    for (const char* key : {"sirene", "buzina", "chamada"}) {
        // The take starts before the player exists, so the beginning of the sound cannot be
        // missed. An empty result means that the start reported no failure.
        ASSERT_EQ(rig.run(recorder->start()), std::nullopt) << key;
        auto player = players.createPlayer();
        player->setVolume(1.0);
        std::optional<platform::AssetLoadResult> loaded;
        player->setAssetSource(QStringLiteral("assets/kivo_dj/vinhetas/%1.wav").arg(QLatin1String(key)),
                               [&](platform::AssetLoadResult r) { loaded = r; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.has_value(); }, 5000)) << key;
        ASSERT_EQ(loaded->outcome, platform::AssetLoadOutcome::loaded) << loaded->error.toStdString();
        bool played = false;
        bool ended = false;
        // A change to playing sets played and a change to stopped sets ended. The wait below asks
        // for both, so a stop reported before the sound began does not count as its end.
        player->setPlayingChangedHandler([&](bool playing) { (playing ? played : ended) = true; });
        player->play();
        EXPECT_TRUE(QTest::qWaitFor([&] { return played && ended; }, 8000)) << key << " did not play to its end";
        // Sound still on its way through the sink and the monitor gets 300 ms to reach the
        // recorder before the take is stopped.
        QTest::qWait(300);
        player->release();
        rig.run(finished(recorder->stop()));

        ASSERT_TRUE(recorder->take()) << key;
        EXPECT_EQ(recorder->take()->sampleRate(), 48000) << key;
        EXPECT_GT(recorder->take()->durationSeconds(), 1.0) << key;
        const auto peaks = recorder->peaks();
        ASSERT_FALSE(peaks.isEmpty()) << key;
        // The length alone proves little, since a take of pure silence is just as long. One peak
        // above 0.1 shows that sound came through.
        EXPECT_GT(*std::max_element(peaks.begin(), peaks.end()), 0.1) << key << " was not heard";
        // Drops this take so that the next sound is judged by its own recording.
        rig.run(finished(recorder->discard()));
    }
    rig.run(finished(recorder->close()));
}


// The record screen over the recorder plug-in: a take of the monitor while the siren plays, its
// waveform, and the save into the library.
TEST(PulseJingleRecordScreen, RecordsTheMonitorShowsTheTakeAndSavesIt) {
    if (qgetenv("QUORVALEN_PULSE") != "1") GTEST_SKIP() << "QUORVALEN_PULSE is not 1: no PulseAudio server (run ./test.sh)";
    plugins::preferFfmpegMediaBackend();
    JingleScreensRig rig;
    PluginRecorders recorders;
    // Set before showRecorder, so that the screen is built with the real recorder.
    rig.recorderFactory = &recorders;
    auto* screen = rig.showRecorder();
    // Pumps the rig before each look at the condition. A plain qWaitFor runs only Qt's events,
    // which is enough for the player below but not for work that the rig itself drives.
    auto waitFor = [&](const std::function<bool()>& done, int ms) {
        return QTest::qWaitFor(
            [&] {
                rig.pump();
                return done();
            },
            ms);
    };

    rig.tap(QStringLiteral("jingle-record-start"));
    ASSERT_TRUE(waitFor([&] { return screen->recorder().recording(); }, 5000)) << screen->message().value_or("-").toStdString();
    ASSERT_TRUE(rig.shown(QStringLiteral("jingle-record-stop")));
    plugins::QtAudioPlayerFactory players;
    auto player = players.createPlayer();
    player->setVolume(1.0);
    std::optional<platform::AssetLoadResult> loaded;
    player->setAssetSource(QStringLiteral("assets/kivo_dj/vinhetas/sirene.wav"),
                           [&](platform::AssetLoadResult r) { loaded = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.has_value(); }, 5000));
    ASSERT_EQ(loaded->outcome, platform::AssetLoadOutcome::loaded) << loaded->error.toStdString();
    bool played = false;
    bool ended = false;
    player->setPlayingChangedHandler([&](bool playing) { (playing ? played : ended) = true; });
    player->play();
    EXPECT_TRUE(QTest::qWaitFor([&] { return played && ended; }, 8000)) << "the siren did not play to its end";
    QTest::qWait(300);
    player->release();

    rig.tap(QStringLiteral("jingle-record-stop"));
    // Waits for the screen to be idle as well as for the take, because the waveform is read
    // straight after.
    ASSERT_TRUE(waitFor([&] { return screen->recorder().take().has_value() && !screen->busy(); }, 5000));
    auto* wave = rig.find<JingleWaveform>(QStringLiteral("jingle-waveform"));
    ASSERT_TRUE(wave && wave->isVisible());
    const QList<double> peaks = wave->values().peaks;
    ASSERT_FALSE(peaks.isEmpty());
    EXPECT_GT(*std::max_element(peaks.begin(), peaks.end()), 0.1) << "the siren was not heard";
    EXPECT_GT(wave->values().duration, 1.0);
    EXPECT_TRUE(wave->values().onCut);

    // Seconds become whole frames at 48000 per second, so a take of 2.5 s gives 120000. The rig is
    // told this length and the file's name before the save is tapped.
    const auto frames = std::int64_t(screen->recorder().take()->durationSeconds() * 48000);
    rig.jingles.loads(QStringLiteral("user/recorded-") + rig.jingles.idOf(1) + QStringLiteral(".wav"), frames);
    rig.tap(QStringLiteral("jingle-record-save"));
    ASSERT_TRUE(waitFor([&] { return !screen->busy(); }, 5000));
    EXPECT_EQ(rig.textOf(QStringLiteral("jingle-record-notice")), QStringLiteral("Recording saved: Call 2"));
    const auto saved = rig.jingles.library->snapshot().jingles().last();
    EXPECT_EQ(saved.name(), QStringLiteral("Call 2"));
    EXPECT_EQ(saved.origin(), JingleOrigin::recorded);
    EXPECT_GT(QFileInfo(rig.jingles.path(saved.file())).size(), 48000) << "the kept cut is on disk";
}

}  // namespace
}  // namespace quorvalen
