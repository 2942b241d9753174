/*
 * Tests the Qt audio plugins without needing a sound device: what registration fills in, how asset
 * keys map to files, and how the player reports a missing asset or output device. The last test
 * checks the pink noise asset itself, first its WAV header, then the level and channels of the PCM
 * that the reference service makes of it. Qt's view of the devices is shared by the whole process,
 * so the test without an output skips itself if a device is already visible.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QTest>

#include "audio_player_plugin.h"
#include "audio_recorder_plugin.h"
#include "core/assets/asset_bundle.h"
#include "platform/audio_player.h"
#include "platform/audio_recorder.h"
#include "platform/plugin_registry.h"
#include "qt_audio_player.h"
#include "services/audio_reference_service.h"
#include "support/virtual_scheduler.h"
#include "utils/wav_codec.h"

using namespace quorvalen;

namespace {
// Keeps the registry as a plain member so a test can look at the slots after the plugins have
// filled them.
struct Registrar : platform::PluginRegistrar {
    platform::PluginRegistry entries;
    platform::PluginRegistry& registry() override { return entries; }
};
}  // namespace

TEST(AudioPlugins, RegistrationFillsTheirSlots) {
    Registrar registrar;
    registerAudioRecorderPlugin(registrar);
    registerAudioPlayerPlugin(registrar);
    ASSERT_TRUE(registrar.entries.audioRecorder);
    ASSERT_TRUE(registrar.entries.audioPlayer);
    EXPECT_TRUE(registrar.entries.audioRecorder->createRecorder());
    // A slot that belongs to neither audio plugin must stay empty.
    EXPECT_FALSE(registrar.entries.cloudAuth);
}

TEST(AssetFileCache, FindsFilesUnderTheRootsAndRefusesEscapes) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("assets/audio");
    QFile file(QDir(dir.path()).filePath("assets/audio/a.wav"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    // The root is the folder above "assets", because the keys themselves begin with "assets/".
    plugins::AssetFileCache cache({dir.path()});
    EXPECT_EQ(cache.fileFor("assets/audio/a.wav"), QDir(dir.path()).filePath("assets/audio/a.wav"));
    EXPECT_TRUE(cache.fileFor("assets/audio/missing.wav").isEmpty());
    // A key that climbs out of the root and an empty key both give an empty path, the same answer
    // as for a missing file.
    EXPECT_TRUE(cache.fileFor("../a.wav").isEmpty());
    EXPECT_TRUE(cache.fileFor("").isEmpty());
}

TEST(AudioPlugins, MissingAssetFailsTheLoad) {
    // Comes before any player exists, since Qt Multimedia chooses its backend once, on first use.
    plugins::preferFfmpegMediaBackend();
    QTemporaryDir dir;
    plugins::QtAudioPlayerFactory factory({dir.path()});
    auto player = factory.createPlayer();
    std::optional<platform::AssetLoadResult> result;
    player->setAssetSource("assets/audio/none.wav", [&](platform::AssetLoadResult r) { result = r; });
    // No event loop runs in between, so the failure has to be reported from within setAssetSource.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, platform::AssetLoadOutcome::failed);
    player->release();
}

// On a machine without any output device the player reports an error instead of starting, which in
// Qt's FFmpeg backend would render into a missing sink and crash.
TEST(AudioPlugins, WithoutAnOutputDevicePlayingFailsInsteadOfStarting) {
    // A sound server that is not there, before anything in this process asks for the devices.
    qputenv("PULSE_SERVER", "unix:/nonexistent/quorvalen-no-sound-server");
    if (!QMediaDevices::audioOutputs().isEmpty()) GTEST_SKIP() << "this process already sees an output device";
    plugins::preferFfmpegMediaBackend();
    plugins::QtAudioPlayerFactory factory(AssetBundle::defaultRoots());
    auto player = factory.createPlayer();
    std::optional<platform::AssetLoadResult> loaded;
    player->setAssetSource("assets/audio/pink_noise.wav", [&](platform::AssetLoadResult r) { loaded = r; });
    // Unlike the missing file above, a real one may finish loading later through the event loop,
    // so the test waits for up to ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.has_value(); }, 10000));
    ASSERT_EQ(loaded->outcome, platform::AssetLoadOutcome::loaded) << loaded->error.toStdString();
    std::optional<platform::PlayerError> error;
    player->setErrorHandler([&](const platform::PlayerError& e) { error = e; });
    player->play();
    // The error must arrive during play() itself, as nothing has run the event loop since.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->failure, platform::PlayerFailure::noDevice);
    EXPECT_EQ(error->detail, "No audio output device");
    // Lets the event loop run a little, so that a delayed start would show in the next check.
    QTest::qWait(300);
    EXPECT_FALSE(player->isPlaying());
    player->release();
}

// The asset the build generates is what the reference stream and the generator need.
TEST(PinkNoiseAsset, IsFortyEightKilohertzStereoPcmAndFeedsTheReference) {
    AssetBundle assets(AssetBundle::defaultRoots());
    const auto bytes = assets.load(AudioReferenceService::kAssetKey);
    ASSERT_TRUE(bytes) << "pink_noise.wav missing under " << AssetBundle::defaultRoots().join(",").toStdString();
    const auto format = readWavFormat(*bytes);
    ASSERT_TRUE(format.format);
    EXPECT_EQ(format.format->sampleRate, 48000);
    EXPECT_EQ(format.format->channels, 2);
    EXPECT_EQ(format.format->bitsPerSample, 16);
    quorvalen::testing::VirtualScheduler scheduler;
    AudioReferenceService reference(scheduler, assets);
    reference.start();
    const QByteArray& pcm = reference.pcmData();
    // 48000 frames of 4 bytes each (two channels of 16 bits) are 192000 bytes.
    ASSERT_GE(pcm.size(), 48000 * 4);  // at least a second
    // Loud enough to measure with, never clipped.
    double sum = 0;
    int peak = 0;
    const auto* s = reinterpret_cast<const std::int16_t*>(pcm.constData());
    // Counts samples of both channels, two bytes each.
    const qsizetype n = pcm.size() / 2;
    for (qsizetype i = 0; i < n; ++i) {
        sum += double(s[i]) * s[i];
        // Taken as int, so that -32768 becomes 32768 and also fails the clipping limit.
        peak = std::max(peak, std::abs(int(s[i])));
    }
    // The mean is already a square, hence 10 and not 20 before the logarithm. Full scale is 32768,
    // so -20 dB is an RMS of about 3277.
    const double rmsDb = 10 * std::log10(sum / double(n) / (32768.0 * 32768.0));
    EXPECT_GT(rmsDb, -20);
    EXPECT_LT(peak, 32767);
    // The same noise on both channels.
    for (qsizetype i = 0; i < 2000; i += 2) ASSERT_EQ(s[i], s[i + 1]);
}
