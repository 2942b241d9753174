/*
 * Builds a piece of music with a matching loudness envelope in a temporary folder and wires meters
 * to it over a fake audio loop, so a test can predict what a meter should read. The constructor
 * registers the music with the loop and writes the envelope, and the I/O objects and meters made
 * afterwards rely on both. They also use the fixture's folder and preferences, so the fixture has
 * to outlive them. The gated I/O passes its calls on to the real one and can delay a recording
 * stop until the test completes a gate.
 */
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <random>

#include "core/assets/asset_bundle.h"
#include "core/async/shared_completion.h"
#include "core/storage/preference_store.h"
#include "screens/ai_alignment/services/music_working_volume_meter.h"
#include "screens/ai_alignment/services/sweep_audio_io.h"
#include "support/fake_audio_loop.h"
#include "utils/wav_codec.h"

namespace quorvalen::testing {

// The real audio I/O whose recording stop can be held back.
class GatedStopIo : public SweepAudioIo {
public:
    explicit GatedStopIo(std::shared_ptr<RealSweepAudioIo> real) : real_(std::move(real)) {}
    QCoro::Task<void> configureSession() override { return real_->configureSession(); }
    QCoro::Task<SweepRecordingSession> startRecording(int rate, HeldCaptureSignal s) override {
        return real_->startRecording(rate, s);
    }
    QCoro::Task<void> play(QString path, HeldCaptureSignal s, double volume) override {
        return real_->play(path, s, volume);
    }
    QCoro::Task<QString> prepareSweepFile(SweepSignal sweep) override { return real_->prepareSweepFile(std::move(sweep)); }
    QCoro::Task<void> stopPlayback() override { return real_->stopPlayback(); }
    QCoro::Task<void> stopRecording() override {
        // The coroutine holds its own copies of the real I/O and of the gate, so a waiting stop
        // survives the wrapper being destroyed or holdStops being reset. After the wait it touches
        // no member.
        auto real = real_;
        if (holdStops) {
            const SharedCompletion<void> gate = *holdStops;
            co_await gate.future();
        }
        co_await real->stopRecording();
    }
    QCoro::Task<void> dispose() override { return real_->dispose(); }
    MicSelection micSelection() const override { return real_->micSelection(); }
    void setDeviceProvider(AudioDeviceProvider* provider) override { real_->setDeviceProvider(provider); }

    // While set, every stop waits for it.
    std::optional<SharedCompletion<void>> holdStops;

private:
    std::shared_ptr<RealSweepAudioIo> real_;
};

// The working-volume music and its envelope in a temporary asset folder, and meters over a fake loop.
// The music is 60 s of noise whose level changes every second; its envelope (0.5 s blocks) is computed
// from the samples, as the asset build does.
struct WorkingVolumeAssets {
    static constexpr int kMusicRate = 48000;
    QTemporaryDir dir;
    // Has to stay below dir: its path comes from dir, and it is destroyed before the folder is
    // removed.
    PreferenceStore prefs{dir.filePath("prefs.json")};

    explicit WorkingVolumeAssets(FakeAudioLoop& loop, bool withEnvelope = true) {
        std::mt19937 random(3);
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        std::vector<float> music(std::size_t(60 * kMusicRate));
        // Even seconds peak at 0.05, odd ones at 0.3. Uniform noise has a mean square of peak
        // squared / 3, so the levels are about -30.8 and -15.2 dBFS, and a reading matched to the
        // wrong second is some 15 dB off.
        for (std::size_t i = 0; i < music.size(); ++i) music[i] = uniform(random) * ((i / kMusicRate) % 2 ? 0.3f : 0.05f);
        const auto wav = writeTempWav(*buildWavBytes(kMusicRate, music), "music.wav", dir.path());
        loop.state->assets[MusicWorkingVolumeMeter::kMusicAsset] = *wav;
        if (!withEnvelope) return;
        QString levels;
        // The inner loop has no bounds check: it relies on the 2,880,000 samples being exactly 120
        // blocks of 24,000. Two blocks fill a second, so no block mixes two levels.
        const std::size_t block = kMusicRate / 2;
        for (std::size_t b = 0; b * block < music.size(); ++b) {
            double sum = 0.0;
            for (std::size_t i = b * block; i < (b + 1) * block; ++i) {
                const double s = std::round(double(music[i]) * 32767.0) / 32767.0;
                sum += s * s;
            }
            levels += (b ? "," : "") + QString::number(10.0 * std::log10(sum / double(block)), 'g', 10);
        }
        // Opening a QFile for writing creates the file but not its folders.
        QDir(dir.path()).mkpath("assets/audio/working_volume");
        QFile json(dir.filePath(MusicWorkingVolumeMeter::kEnvelopeAsset));
        EXPECT_TRUE(json.open(QIODevice::WriteOnly));
        json.write(("{\"blockSeconds\": 0.5, \"rmsDbfs\": [" + levels + "]}").toUtf8());
    }

    std::shared_ptr<GatedStopIo> io(FakeAudioLoop& loop) {
        RealSweepAudioIo::Dependencies deps;
        deps.players = loop.players();
        deps.recorders = loop.recorders();
        deps.preferences = &prefs;
        deps.temporaryDir = dir.path();
        return std::make_shared<GatedStopIo>(std::make_shared<RealSweepAudioIo>(deps));
    }
    // A test that wants to hold back stops passes its own I/O as through and keeps the pointer;
    // otherwise the meter gets a fresh one.
    std::shared_ptr<MusicWorkingVolumeMeter> meter(Scheduler& clock, FakeAudioLoop& loop,
                                                   std::shared_ptr<SweepAudioIo> through = {}) {
        return std::make_shared<MusicWorkingVolumeMeter>(clock, through ? through : io(loop), loop.players(),
                                                         std::make_shared<AssetBundle>(QStringList{dir.path()}));
    }
};

}  // namespace quorvalen::testing
