// Tests against real audio devices: the PulseAudio server that test.sh starts, and the gateway
// library built beside this executable.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "core/storage/preference_store.h"
#include "core/time/qt_scheduler.h"
#include "support/fake_audio_plugins.h"
#include "qt_audio_player.h"
#include "qt_audio_recorder.h"
#include "services/audio_device_service.h"
#include "services/windows_exclusive_capture.h"

using namespace quorvalen;

namespace {

bool pulseAvailable() { return qgetenv("QUORVALEN_PULSE") == "1"; }

QString gatewayPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(AudioDevicesBindings::libraryFileName());
}

#define REQUIRE_PULSE()                                                                            \
    if (!pulseAvailable()) GTEST_SKIP() << "QUORVALEN_PULSE is not 1: no PulseAudio server (run ./test.sh)"

#define REQUIRE_GATEWAY()                                                                          \
    REQUIRE_PULSE();                                                                               \
    if (!QFileInfo::exists(gatewayPath()))                                                         \
    GTEST_SKIP() << "the gateway library is not built beside the test: " << gatewayPath().toStdString()

}  // namespace

TEST(PulseGateway, DeviceServiceListsDevicesThroughTheGateway) {
    REQUIRE_GATEWAY();
    QTemporaryDir dir;
    PreferenceStore prefs(dir.filePath("prefs.json"));
    // A recorder that lists nothing, so the inputs come from the gateway.
    auto recorders = std::make_shared<quorvalen::testing::FakeRecorderFactory>();
    AudioDeviceService service(recorders, &prefs);
    service.initialize();
    ASSERT_TRUE(service.isFfiInitialized());
    service.loadDevices();
    EXPECT_FALSE(service.inputDevices().isEmpty());
    ASSERT_FALSE(service.outputDevices().isEmpty());
    EXPECT_NE(service.outputDevices().front(), AudioDeviceService::placeholderOutput());
    EXPECT_TRUE(service.selectedOutputDeviceId());
    service.dispose();
}

TEST(PulseGateway, ExclusiveCaptureDeliversSamples) {
    REQUIRE_GATEWAY();
    AudioDevicesFfiService gateway;
    gateway.initialize();
    QtScheduler scheduler;
    WindowsExclusiveCapture capture(std::make_shared<FfiExclusiveCaptureDevice>(gateway), scheduler);
    const auto started = capture.start(std::nullopt, {48000, 44100});
    ASSERT_TRUE(started) << "no rate opened";
    qsizetype bytes = 0;
    QString error;
    QObject::connect(started->stream.get(), &ByteChunkStream::chunk, [&](const QByteArray& b) { bytes += b.size(); });
    QObject::connect(started->stream.get(), &ByteChunkStream::error, [&](const QString& e) { error = e; });
    const qsizetype wanted = qsizetype(started->sampleRate) / 10 * 4;  // 100 ms of stereo frames
    EXPECT_TRUE(QTest::qWaitFor([&] { return bytes >= wanted || !error.isEmpty(); }, 5000));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_GE(bytes, wanted);
    EXPECT_EQ(bytes % 4, 0);
    capture.stop();
    gateway.dispose();
}

TEST(PulseRecorder, CapturesPcm16FromTheDefaultInput) {
    REQUIRE_PULSE();
    plugins::QtAudioRecorder recorder;
    EXPECT_TRUE(recorder.hasPermission());
    const auto inputs = recorder.listInputDevices();
    ASSERT_FALSE(inputs.isEmpty()) << "no input device";
    qsizetype bytes = 0;
    int done = 0;
    platform::RecordConfig config;
    config.sampleRate = 48000;
    config.numChannels = 2;
    config.streamBufferSize = 4096;
    const auto result = recorder.startPcm16Stream(
        config, {[&](const QByteArray& b) { bytes += b.size(); }, [](const QString&) {}, [&] { ++done; }});
    ASSERT_TRUE(result.started) << result.error.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bytes >= 48000 / 10 * 4; }, 5000));
    recorder.stop();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(bytes % 2, 0);
}

TEST(PulseRecorder, DeviceServiceListsTheRecorderInputs) {
    REQUIRE_PULSE();
    QTemporaryDir dir;
    PreferenceStore prefs(dir.filePath("prefs.json"));
    class Factory : public platform::AudioRecorderFactory {
        std::unique_ptr<platform::AudioRecorder> createRecorder() override {
            return std::make_unique<plugins::QtAudioRecorder>();
        }
    };
    AudioDeviceService service(std::make_shared<Factory>(), &prefs);
    service.initialize();
    service.loadDevices();
    ASSERT_FALSE(service.inputDevices().isEmpty());
    EXPECT_TRUE(service.selectedInputDeviceId());
    EXPECT_TRUE(service.measurementRouting());
    EXPECT_EQ(prefs.getString(AudioDeviceService::kSelectedInputKey), service.selectedInputDeviceId()->toStdString());
    service.dispose();
}

TEST(PulsePlayer, PlaysTheGeneratedPinkNoiseInALoop) {
    REQUIRE_PULSE();
    plugins::preferFfmpegMediaBackend();
    plugins::QtAudioPlayerFactory factory;
    auto player = factory.createPlayer();
    player->setLoopCurrentItem(true);
    player->setVolume(0.2);
    std::optional<platform::AssetLoadResult> loaded;
    player->setAssetSource("assets/audio/pink_noise.wav", [&](platform::AssetLoadResult r) { loaded = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.has_value(); }, 5000));
    ASSERT_EQ(loaded->outcome, platform::AssetLoadOutcome::loaded) << loaded->error.toStdString();
    bool playing = false;
    player->setPlayingChangedHandler([&](bool p) { playing = p; });
    player->play();
    EXPECT_TRUE(QTest::qWaitFor([&] { return playing; }, 5000));
    EXPECT_TRUE(player->isPlaying());
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    player->release();
}

TEST(PulsePlayer, ReportsThePositionAndSeeksWithinALocalFile) {
    REQUIRE_PULSE();
    plugins::preferFfmpegMediaBackend();
    plugins::QtAudioPlayerFactory factory;
    auto player = factory.createPlayer();
    player->setLoopCurrentItem(true);
    player->setVolume(0.2);
    const QString file = QDir(QCoreApplication::applicationDirPath()).filePath("data/assets/audio/pink_noise.wav");
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    std::optional<platform::AssetLoadResult> loaded;
    player->setFileSource(file, [&](platform::AssetLoadResult r) { loaded = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.has_value(); }, 5000));
    ASSERT_EQ(loaded->outcome, platform::AssetLoadOutcome::loaded) << loaded->error.toStdString();
    EXPECT_EQ(player->positionMs(), 0);
    player->seekTo(1500);
    player->play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->isPlaying(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->positionMs() >= 1600; }, 5000)) << player->positionMs();
    player->stop();
    player->release();
    EXPECT_EQ(player->positionMs(), 0);
}
