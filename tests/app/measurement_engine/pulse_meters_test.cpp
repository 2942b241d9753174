// The level-setup engine and the working-volume meter against the PulseAudio server of test.sh: the
// media player plays into the null sink and the recorder records its monitor.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "core/assets/asset_bundle.h"
#include "core/storage/preference_store.h"
#include "core/time/qt_scheduler.h"
#include "qt_audio_player.h"
#include "qt_recorders.h"
#include "screens/ai_alignment/services/level_setup_engine.h"
#include "screens/ai_alignment/services/music_working_volume_meter.h"
#include "screens/ai_alignment/services/sweep_audio_io.h"
#include "support/task_tracking.h"
#include "utils/wav_codec.h"

using namespace quorvalen;
using namespace quorvalen::testing;

namespace {

// The real audio I/O over the Qt recorder and player.
struct PulseRig {
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath("prefs.json")};
    QtScheduler scheduler;
    std::shared_ptr<plugins::QtAudioPlayerFactory> players;
    std::shared_ptr<RealSweepAudioIo> io;

    explicit PulseRig(QStringList assetRoots = {}) {
        plugins::preferFfmpegMediaBackend();
        players = std::make_shared<plugins::QtAudioPlayerFactory>(assetRoots);
        RealSweepAudioIo::Dependencies deps;
        deps.players = players;
        deps.recorders = std::make_shared<QtRecorders>();
        deps.preferences = &prefs;
        deps.temporaryDir = dir.path();
        io = std::make_shared<RealSweepAudioIo>(deps);
    }
    // A looped silent file keeps the sink running before the music, as a microphone always hears the room.
    std::unique_ptr<platform::AudioPlayer> keepSinkAwake() {
        const std::vector<float> silence(48000, 0.0f);
        const auto path = writeTempWav(*buildWavBytes(48000, silence, true), "silence.wav", dir.path());
        auto player = players->createPlayer();
        bool loaded = false;
        player->setFileSource(*path, [&](platform::AssetLoadResult r) { loaded = r.outcome == platform::AssetLoadOutcome::loaded; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return loaded; }, 5000));
        player->setLoopCurrentItem(true);
        player->play();
        QTest::qWait(500);
        return player;
    }
    static bool await(const std::shared_ptr<TaskResult>& task, int ms) {
        return QTest::qWaitFor([&] { return task->done; }, ms);
    }
};

}  // namespace

TEST(PulseMeters, LevelSetupMeasuresTheSilentSinkThenReadsItsPinkNoiseWellAboveIt) {
    if (qgetenv("QUORVALEN_PULSE") != "1") GTEST_SKIP() << "QUORVALEN_PULSE is not 1: no PulseAudio server (run ./test.sh)";
    PulseRig rig;
    LevelSetupEngine engine(rig.io, rig.players);
    std::vector<LevelSetupReading> readings;
    QObject::connect(&engine, &LevelSetupEngine::readings, [&](const LevelSetupReading& r) { readings.push_back(r); });
    auto started = track(engine.start());
    ASSERT_TRUE(PulseRig::await(started, 15000));
    ASSERT_FALSE(started->error) << *started->error;
    ASSERT_TRUE(QTest::qWaitFor([&] { return readings.size() >= 12; }, 15000)) << readings.size() << " readings";
    ASSERT_TRUE(engine.noiseFloorDbfs());
    const double floor = *engine.noiseFloorDbfs();
    EXPECT_LT(floor, -70.0);
    // The first readings may still hold the player's start; the later ones read the noise.
    for (std::size_t i = 6; i < readings.size(); ++i) {
        EXPECT_GT(readings[i].levelDbfs, floor + 40.0) << i;
        EXPECT_GT(readings[i].levelDbfs, -30.0) << i;
        EXPECT_FALSE(readings[i].clipped) << i;
    }
    auto disposed = track(engine.dispose());
    ASSERT_TRUE(PulseRig::await(disposed, 10000));
}

TEST(PulseMeters, TheWorkingVolumeMusicReadsASteadyGainAgainstItsEnvelope) {
    if (qgetenv("QUORVALEN_PULSE") != "1") GTEST_SKIP() << "QUORVALEN_PULSE is not 1: no PulseAudio server (run ./test.sh)";
    const QStringList roots{QDir(QCoreApplication::applicationDirPath()).filePath("data")};
    PulseRig rig(roots);
    auto awake = rig.keepSinkAwake();
    auto meter = std::make_shared<MusicWorkingVolumeMeter>(rig.scheduler, rig.io, rig.players,
                                                           std::make_shared<AssetBundle>(roots));
    std::vector<WorkingVolumeReading> readings;
    std::vector<QString> failures;
    QObject::connect(meter.get(), &MusicWorkingVolumeMeter::reading, [&](const WorkingVolumeReading& r) { readings.push_back(r); });
    QObject::connect(meter.get(), &MusicWorkingVolumeMeter::failed, [&](const QString& e) { failures.push_back(e); });
    auto started = track(meter->start());
    ASSERT_TRUE(PulseRig::await(started, 15000));
    ASSERT_FALSE(started->error) << *started->error;
    ASSERT_TRUE(QTest::qWaitFor([&] { return readings.size() >= 70 || !failures.empty(); }, 30000))
        << readings.size() << " readings";
    ASSERT_TRUE(failures.empty()) << failures.front().toStdString();

    // The gain of every window of 20 readings after the first 20 (as the tracker judges) stays within
    // 2 dB of the others: the music's own swings cancel against the envelope (a loaded machine adds
    // up to about 1.7 dB of jitter through the real sink).
    std::vector<double> gains;
    for (std::size_t end = 40; end <= readings.size(); ++end) {
        double heard = 0.0, program = 0.0;
        for (std::size_t i = end - 20; i < end; ++i) {
            heard += readings[i].microphoneEnergy - readings[i].floorEnergy;
            program += readings[i].programEnergy;
        }
        ASSERT_GT(heard, 0.0);
        ASSERT_GT(program, 0.0);
        gains.push_back(10.0 * std::log10(heard / program));
    }
    const auto [low, high] = std::minmax_element(gains.begin(), gains.end());
    EXPECT_LT(*high - *low, 2.0) << "from " << *low << " to " << *high << " dB";
    EXPECT_GT(*low, -20.0);  // the monitor hears the sink at about its own level
    auto disposed = track(meter->dispose());
    ASSERT_TRUE(PulseRig::await(disposed, 10000));
    awake->release();
}
