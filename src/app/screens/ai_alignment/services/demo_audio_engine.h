/*
 * Offers the common engine interface with fixed device answers and a timer in place of captured
 * audio. A caller loads a target and sets the kind, then calls startMeasurement(), which reads the
 * kind once to choose the tick method. The target is read on each tick, so replacing it affects a
 * run already under way.
 */
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <random>

#include "core/async/held_capture_signal.h"
#include "core/time/scheduler.h"
#include "screens/ai_alignment/models/alignment_engine_kind.h"
#include "screens/ai_alignment/services/alignment_audio_engine.h"

namespace quorvalen {

class AudioPlaybackService;
namespace platform {
class AudioPlayer;
class AudioPlayerFactory;
}  // namespace platform

// Runs an alignment without microphone or interface: plays a sound and publishes frames that
// converge on a loaded target, as the interface or the sweep engine would.
class DemoAudioEngine : public StagedEngine {
    Q_OBJECT
public:
    static constexpr const char* kSweepFileName = "demo_sweep.wav";
    static constexpr double kVolume = 0.35;
    // The progress steps in the .cpp file assume these 0.15 seconds; at 300 ms the 3 second
    // interface run would take 6.
    static constexpr Millis kFramePeriod{150};

    DemoAudioEngine(Scheduler& scheduler, std::shared_ptr<platform::AudioPlayerFactory> players, QString temporaryDir,
                    QObject* parent = nullptr);
    // Defined in the .cpp file, where the forward-declared classes are complete, as the unique_ptr
    // members require.
    ~DemoAudioEngine() override;

    void loadDemoTarget(std::optional<AlignmentTfFrame> target) { demoTarget_ = std::move(target); }
    // Takes effect at the next startMeasurement(); a running timer keeps its tick method.
    void setKind(AlignmentEngineKind kind) { kind_ = kind; }
    AlignmentEngineKind kind() const { return kind_; }
    double progress() const { return progress_; }
    const std::optional<QString>& sweepFilePath() const { return sweepFilePath_; }

    QCoro::Task<void> initialize(AudioDeviceProvider*) override { co_return; }
    QCoro::Task<void> startMeasurement(const CaptureSignal& signal) override;
    QCoro::Task<void> stopMeasurement() override;
    int sampleRate() const override { return 48000; }
    QString referenceSource() const override { return QStringLiteral("inputRight"); }
    bool inputLooksInternal() const override { return false; }
    QCoro::Task<void> dispose() override;

private:
    // Takes the signal by value, so the coroutine frame owns it across suspensions.
    QCoro::Task<void> startSweepDemo(HeldCaptureSignal signal);
    void writeSweepFile();
    void startTimer(void (DemoAudioEngine::*tick)());
    void interfaceFrame();
    void sweepFrame();
    void emitDemoLevel();
    void stopSweepPlayer();

    Scheduler& scheduler_;
    std::shared_ptr<platform::AudioPlayerFactory> players_;
    QString temporaryDir_;
    std::unique_ptr<AudioPlaybackService> playback_;
    AlignmentEngineKind kind_ = AlignmentEngineKind::interface;
    std::unique_ptr<platform::AudioPlayer> sweepPlayer_;
    // Empty until a sweep file has been written successfully.
    std::optional<QString> sweepFilePath_;
    std::mt19937 random_;
    std::optional<AlignmentTfFrame> demoTarget_;
    TimerHandle frameTimer_;
    // Runs from 0 to 1 and goes back to 0 at each start.
    double progress_ = 0.0;
};

}  // namespace quorvalen
