// Tests against real audio devices: the PulseAudio server that test.sh starts, and the gateway
// library built beside this executable.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/storage/preference_store.h"
#include "core/time/qt_scheduler.h"
#include "ffi/audio_devices_ffi_service.h"
#include "l10n/app_localizations.h"
#include "support/fake_audio_plugins.h"
#include "qt_audio_player.h"
#include "qt_audio_recorder.h"
#include "services/audio_device_service.h"
#include "services/duplex_noise_stream.h"
#include "services/windows_exclusive_capture.h"
#include "core/assets/asset_bundle.h"
#include "screens/sound_profile/services/preference_playback_service.h"
#include "support/pulse_devices.h"
#include "support/task_tracking.h"
#include "utils/wav_codec.h"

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

// The recorder names its inputs by the server's descriptions; the interface capture must open the same input
// under that name, at the input's own rate, or else every start falls back to the recorder.
TEST(PulseGateway, TheRecordersInputOpensExclusivelyUnderItsOwnNameAtItsOwnRate) {
    REQUIRE_GATEWAY();
    plugins::QtAudioRecorder recorder;
    const auto inputs = recorder.listInputDevices();
    const auto input = std::find_if(inputs.begin(), inputs.end(), [](const auto& d) { return d.label == "Quorvalen_Input"; });
    ASSERT_NE(input, inputs.end()) << "the recorder does not list the server's input";

    AudioDevicesFfiService gateway;
    gateway.initialize();
    ASSERT_TRUE(gateway.setInputDevice(input->label));
    const auto formats = gateway.selectedInputFormats();
    ASSERT_TRUE(formats && formats->exclusive);
    EXPECT_EQ(*formats->exclusive, (InputFormat{2, 48000}));
    EXPECT_EQ(gateway.startExclusiveCapture(44100), -3) << "the server would convert 48000 Hz to 44100 Hz";

    QtScheduler scheduler;
    WindowsExclusiveCapture capture(std::make_shared<FfiExclusiveCaptureDevice>(gateway), scheduler);
    const auto started = capture.start(input->label, {44100, 48000});
    ASSERT_TRUE(started) << "the interface capture did not open the recorder's input";
    EXPECT_EQ(started->sampleRate, 48000);
    qsizetype bytes = 0;
    QObject::connect(started->stream.get(), &ByteChunkStream::chunk, [&](const QByteArray& b) { bytes += b.size(); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return bytes >= 48000 / 10 * 4; }, 5000));
    capture.stop();
    gateway.dispose();
}

namespace {

// The lag (in samples, below maxLag) at which measured best matches reference[from, from + length), and
// that match's normalised correlation.
std::pair<int, double> bestLag(const std::vector<float>& reference, const std::vector<float>& measured, int from,
                               int length, int maxLag) {
    double referenceEnergy = 0;
    for (int k = 0; k < length; ++k) referenceEnergy += double(reference[from + k]) * reference[from + k];
    double measuredEnergy = 0;  // of measured[from + lag, from + lag + length), slid along with the lag
    for (int k = 0; k < length; ++k) measuredEnergy += double(measured[from + k]) * measured[from + k];
    std::pair<int, double> best{-1, 0.0};
    for (int lag = 0; lag < maxLag; ++lag) {
        double cross = 0;
        for (int k = 0; k < length; ++k) cross += double(reference[from + k]) * measured[from + lag + k];
        const double r = measuredEnergy > 1e-12 ? cross / std::sqrt(referenceEnergy * measuredEnergy) : 0;
        if (r > best.second) best = {lag, r};
        const double leaving = measured[from + lag], entering = measured[from + lag + length];
        measuredEnergy += entering * entering - leaving * leaving;
    }
    return best;
}

}  // namespace

// The duplex noise goes to both channels of the null sink and comes back on its monitor: the two inputs read
// in step are equal sample for sample, and the sent noise read beside them is found in them a little later.
// How much later is not asserted to stay put: on this server the lag grows for the first seconds of a run, and
// under load an underrun adds to it. So several windows are searched over a second of lags each, and most of
// them must find the noise (a jump inside a window can hide it there).
TEST(PulseGateway, DuplexKeepsTheSentNoiseInStepWithTheInputs) {
    REQUIRE_GATEWAY();
    AudioDevicesFfiService gateway;
    gateway.initialize();
    ASSERT_TRUE(gateway.setDuplexVolume(0.5));
    ASSERT_EQ(gateway.startDuplex(48000, 512), 0);
    constexpr int wanted = 120000, window = 2048, maxLag = 48000, windows = 6, spacing = 9600;
    std::vector<float> left, right, reference;
    std::vector<float> l(4800), r(4800), ref(4800);
    const auto drain = [&] {
        for (int got; (got = gateway.readDuplex(l.data(), r.data(), ref.data(), 4800)) > 0;) {
            left.insert(left.end(), l.begin(), l.begin() + got);
            right.insert(right.end(), r.begin(), r.begin() + got);
            reference.insert(reference.end(), ref.begin(), ref.begin() + got);
        }
        return int(left.size()) >= wanted;
    };
    // On a busy server PortAudio's device thread can fail at the start (its poll of the capture) and the
    // stream then never delivers: the analyser restarts such a stream once, and so does this test.
    if (!QTest::qWaitFor([&] { drain(); return !left.empty(); }, int(DuplexNoiseStream::kStartRestart.count()))) {
        ASSERT_TRUE(gateway.stopDuplex());
        ASSERT_EQ(gateway.startDuplex(48000, 512), 0);
    }
    EXPECT_TRUE(QTest::qWaitFor(drain, 15000));
    EXPECT_TRUE(gateway.stopDuplex());
    gateway.dispose();
    ASSERT_GE(int(left.size()), wanted);
    ASSERT_EQ(left.size(), reference.size());
    EXPECT_TRUE(left == right) << "the inputs are out of step";
    int found = 0;
    std::string seen;
    for (int w = 1; w <= windows; ++w) {
        const auto [lag, correlation] = bestLag(reference, left, w * spacing, window, maxLag);
        if (correlation > 0.5 && lag > 0) ++found;
        seen += " " + std::to_string(lag) + "@" + std::to_string(correlation);
    }
    EXPECT_GE(found, windows / 2) << "lag@correlation per window:" << seen;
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

// An item that is not looped plays to its end and stops on its own (a mono 44.1 kHz file, as clips come),
// and playing it again starts it from its start.
TEST(PulsePlayer, AnItemThatIsNotLoopedStopsAtItsEndAndPlaysAgainFromItsStart) {
    REQUIRE_PULSE();
    plugins::preferFfmpegMediaBackend();
    QTemporaryDir dir;
    std::vector<float> tone(44100 / 2);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = float(0.1 * std::sin(2 * M_PI * 440.0 * double(i) / 44100));
    const QString file = dir.filePath("short.wav");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(*buildWavBytes(44100, tone)) > 0);
    }
    plugins::QtAudioPlayerFactory factory;
    auto player = factory.createPlayer();
    std::optional<platform::AssetLoadResult> loaded;
    player->setFileSource(file, [&](platform::AssetLoadResult r) { loaded = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.has_value(); }, 5000));
    ASSERT_EQ(loaded->outcome, platform::AssetLoadOutcome::loaded) << loaded->error.toStdString();
    std::vector<bool> changes;
    player->setPlayingChangedHandler([&](bool p) { changes.push_back(p); });
    for (int round = 0; round < 2; ++round) {
        changes.clear();
        player->play();
        ASSERT_TRUE(player->isPlaying());
        EXPECT_LT(player->positionMs(), 100) << "round " << round;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !player->isPlaying(); }, 5000)) << "round " << round;
        EXPECT_EQ(changes, (std::vector<bool>{true, false})) << "round " << round;
        // Half a second, give or take the frame or two that the decoder's resampling to 48 kHz takes.
        EXPECT_NEAR(player->positionMs(), 500, 2) << "round " << round;
    }
    player->release();
}

namespace {

// Passes every call to a real player and keeps the positions it was sent to.
class SeekRecordingPlayer : public platform::AudioPlayer {
public:
    SeekRecordingPlayer(std::unique_ptr<platform::AudioPlayer> inner, std::vector<qint64>& seeks)
        : inner_(std::move(inner)), seeks_(seeks) {}
    void setVolume(double v) override { inner_->setVolume(v); }
    void setLoopCurrentItem(bool loop) override { inner_->setLoopCurrentItem(loop); }
    void setAssetSource(const QString& k, std::function<void(platform::AssetLoadResult)> d) override {
        inner_->setAssetSource(k, std::move(d));
    }
    void setFileSource(const QString& p, std::function<void(platform::AssetLoadResult)> d) override {
        inner_->setFileSource(p, std::move(d));
    }
    void seekToStart() override { inner_->seekToStart(); }
    void seekTo(qint64 ms) override {
        seeks_.push_back(ms);
        inner_->seekTo(ms);
    }
    qint64 positionMs() const override { return inner_->positionMs(); }
    void setPositionHandler(std::function<void(qint64)> handler) override { inner_->setPositionHandler(std::move(handler)); }
    void play() override { inner_->play(); }
    void stop() override { inner_->stop(); }
    bool isPlaying() const override { return inner_->isPlaying(); }
    std::int64_t outputDrops() const override { return inner_->outputDrops(); }
    void setPlayingChangedHandler(std::function<void(bool)> h) override { inner_->setPlayingChangedHandler(std::move(h)); }
    void setErrorHandler(std::function<void(const platform::PlayerError&)> h) override { inner_->setErrorHandler(std::move(h)); }
    void release() override { inner_->release(); }

private:
    std::unique_ptr<platform::AudioPlayer> inner_;
    std::vector<qint64>& seeks_;
};

class SeekRecordingFactory : public platform::AudioPlayerFactory {
public:
    std::unique_ptr<platform::AudioPlayer> createPlayer() override {
        auto player = std::make_unique<SeekRecordingPlayer>(real.createPlayer(), seeks);
        latest = player.get();
        return player;
    }
    void clearAssetCache() override { real.clearAssetCache(); }
    plugins::QtAudioPlayerFactory real;
    std::vector<qint64> seeks;
    platform::AudioPlayer* latest = nullptr;
};

}  // namespace

namespace {

// Waits for a playback service's task: the player decodes a clip in the background before it plays.
void awaitTask(QCoro::Task<void> task) {
    const auto result = quorvalen::testing::track(std::move(task));
    ASSERT_TRUE(QTest::qWaitFor([&] { return result->done; }, 10000)) << "the task did not end";
    ASSERT_FALSE(result->error) << *result->error;
}

// A ten-second tone stands in for a comparison clip in the bundle folder; the player reads the content, not the name.
bool writeToneClip(const QTemporaryDir& bundleDir, const QString& clip, double hz) {
    std::vector<float> tone(48000 * 10);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = float(0.1 * std::sin(2 * M_PI * hz * double(i) / 48000));
    const QString path = bundleDir.filePath(clip);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(*buildWavBytes(48000, tone)) > 0;
}

}  // namespace

TEST(PulsePlayer, ComparisonClipSwitchedWhilePlayingStartsAtThePlaceReached) {
    REQUIRE_PULSE();
    plugins::preferFfmpegMediaBackend();
    QTemporaryDir bundleDir, tempDir;
    const QString clipA = "assets/audio/music/jazz/bass__plus_6.mp3";
    const QString clipB = "assets/audio/music/jazz/bass__minus_6.mp3";
    ASSERT_TRUE(writeToneClip(bundleDir, clipA, 440.0));
    ASSERT_TRUE(writeToneClip(bundleDir, clipB, 660.0));
    AssetBundle bundle({bundleDir.path()});
    auto players = std::make_shared<SeekRecordingFactory>();
    PreferencePlaybackService service(players, bundle, tempDir.path());
    awaitTask(service.playAsset(clipA));
    ASSERT_TRUE(QTest::qWaitFor([&] { return players->latest->positionMs() >= 1200; }, 5000))
        << players->latest->positionMs();
    const qint64 reachedA = players->latest->positionMs();
    awaitTask(service.playAsset(clipB));
    EXPECT_EQ(service.loadedAsset(), clipB);
    ASSERT_EQ(players->seeks.size(), 2u);
    EXPECT_EQ(players->seeks.front(), 0);
    EXPECT_GE(players->seeks.back(), reachedA);
    EXPECT_LT(players->seeks.back(), reachedA + 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return players->latest->isPlaying(); }, 5000));
    // B plays on from there, not from its start.
    EXPECT_TRUE(QTest::qWaitFor([&] { return players->latest->positionMs() >= players->seeks.back() + 100; }, 5000));
    EXPECT_GE(players->latest->positionMs(), reachedA);
    awaitTask(service.stop());
    service.dispose();
}

// The sink a comparison clip plays into goes away: the playback stops with the loss told in the user's language,
// the service forgets the clip (so the next play loads it anew), and once the sink is back the clip plays into it
// again.
TEST(PulsePlayer, AComparisonClipWhoseSinkGoesAwayStopsAndPlaysAgainOnceTheSinkIsBack) {
    REQUIRE_PULSE();
    syncActiveLocale(AppLocale::spanish());
    quorvalen::testing::PulseDevicesRestored restored;
    plugins::preferFfmpegMediaBackend();
    QTemporaryDir bundleDir, tempDir;
    const QString clip = "assets/audio/music/jazz/bass__plus_6.mp3";
    ASSERT_TRUE(writeToneClip(bundleDir, clip, 440.0));
    AssetBundle bundle({bundleDir.path()});
    auto players = std::make_shared<SeekRecordingFactory>();
    PreferencePlaybackService service(players, bundle, tempDir.path());
    awaitTask(service.playAsset(clip));
    ASSERT_TRUE(QTest::qWaitFor([&] { return players->latest->positionMs() >= 500; }, 5000));

    QStringList failures;
    QObject::connect(&service, &PreferencePlaybackService::playbackFailed, [&](const QString& e) { failures << e; });
    ASSERT_TRUE(quorvalen::testing::PulseDevices::unloadSink());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !service.loadedAsset(); }, 10000)) << "no playback error reported";
    EXPECT_EQ(failures, QStringList{QString::fromUtf8("El dispositivo de salida de audio se desconectó")});

    ASSERT_TRUE(quorvalen::testing::PulseDevices::restore());
    awaitTask(service.playAsset(clip));
    EXPECT_EQ(service.loadedAsset(), clip);
    ASSERT_TRUE(QTest::qWaitFor([&] { return players->latest->isPlaying() && players->latest->positionMs() >= 300; }, 10000));
    // The tone at -20 dBFS, less whatever the sink's resampling takes off.
    EXPECT_GT(quorvalen::testing::PulseDevices::rmsDbOf(quorvalen::testing::PulseDevices::recordMonitor(0.5)), -30);
    awaitTask(service.stop());
    service.dispose();
    clearActiveLocaleCache();
}
