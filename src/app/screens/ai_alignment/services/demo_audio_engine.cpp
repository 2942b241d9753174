/*
 * Simulates a measurement by playing a sound and emitting frames made from the loaded target on a
 * repeating timer. startMeasurement() branches on kind_: the interface path emits scattered frames
 * that converge on the target, while the sweep path plays a WAV file and emits progress stages,
 * then one finished frame. Both share progress_ and frameTimer_. Sound failures are logged and the
 * frames still run, whereas cancellation is passed on to the caller. Without a target the ticks
 * emit nothing.
 */
#include "screens/ai_alignment/services/demo_audio_engine.h"

#include <QDebug>
#include <QPointer>
#include <algorithm>
#include <vector>

#include "core/async/held_capture_signal.h"
#include "core/async/shared_completion.h"
#include "platform/audio_player.h"
#include "screens/ai_alignment/services/sweep_signal.h"
#include "services/audio_playback_service.h"
#include "utils/wav_codec.h"

namespace quorvalen {

namespace {

// Progress per 150 ms tick: 0.15 / 3.0 = 0.05, so the interface run converges in about 20 ticks,
// or 3 seconds.
constexpr double kInterfaceStep = 0.15 / 3.0;
// About 0.013 per tick, so the sweep run ends after 77 ticks, roughly 11.5 seconds.
constexpr double kSweepStep = 0.15 / 11.5;
constexpr double kScatterDb = 6.0;
constexpr double kCapturableFrom = 0.65;
constexpr double kSweepCoherence = 0.97;
constexpr double kSweepRulerDb = 0.6;

void warnLine(const QString& text) { qWarning().noquote() << "demo_audio_engine: " + text; }

}  // namespace

DemoAudioEngine::DemoAudioEngine(Scheduler& scheduler, std::shared_ptr<platform::AudioPlayerFactory> players,
                                 QString temporaryDir, QObject* parent)
    : StagedEngine(parent),
      scheduler_(scheduler),
      players_(players),
      temporaryDir_(std::move(temporaryDir)),
      playback_(std::make_unique<AudioPlaybackService>(scheduler, std::move(players))),
      random_(std::random_device{}()) {
    playback_->initialize();
}

DemoAudioEngine::~DemoAudioEngine() {
    // The tick callback holds a raw this, so the timer is stopped before the members go.
    frameTimer_.cancel();
    if (sweepPlayer_) sweepPlayer_->release();
}

QCoro::Task<void> DemoAudioEngine::startMeasurement(const CaptureSignal& original) {
    const HeldCaptureSignal signal(original);
    signal.throwIfCancelled();
    progress_ = 0.0;
    if (isSweep(kind_)) {
        co_await startSweepDemo(signal);
        co_return;
    }
    QPointer<DemoAudioEngine> self(this);
    AudioPlaybackService* playback = playback_.get();
    co_await playback->setVolume(kVolume);
    // Cancellation is tested before self, so a cancelled start ends in CaptureCancelled even if
    // the engine is gone, not in a quiet return.
    signal.throwIfCancelled();
    if (!self) co_return;
    try {
        co_await playback->start();
    } catch (const CaptureCancelled&) {
        throw;
    } catch (const std::exception& e) {
        warnLine(QStringLiteral("generator did not start: ") + e.what());
    }
    signal.throwIfCancelled();
    if (!self) co_return;
    startTimer(&DemoAudioEngine::interfaceFrame);
}

void DemoAudioEngine::writeSweepFile() {
    const SweepSignal sweep = generateSweep();
    const std::vector<float> samples(sweep.samples.begin(), sweep.samples.end());
    const auto bytes = buildWavBytes(sweep.sampleRate, samples);
    // This text stands when buildWavBytes gives no bytes; otherwise writeTempWav can replace it.
    // After a failure sweepFilePath_ stays empty, so the next sweep tries to write again.
    QString error = QStringLiteral("not finite");
    const auto path = bytes ? writeTempWav(*bytes, QString::fromLatin1(kSweepFileName), temporaryDir_, &error)
                            : std::nullopt;
    if (path) sweepFilePath_ = *path;
    else warnLine("sweep file not written: " + error);
}

QCoro::Task<void> DemoAudioEngine::startSweepDemo(HeldCaptureSignal signal) {
    QPointer<DemoAudioEngine> self(this);
    // The file is written once and reused by later sweeps, as is the player below.
    if (!sweepFilePath_) writeSweepFile();
    signal.throwIfCancelled();
    try {
        if (sweepFilePath_ && players_) {
            if (!sweepPlayer_) sweepPlayer_ = players_->createPlayer();
            if (sweepPlayer_) {
                // Turns the load callback into something to await. The callback holds its own copy
                // of the completion and touches no member, so it may arrive after the engine is
                // gone.
                SharedCompletion<platform::AssetLoadResult> loaded;
                sweepPlayer_->setFileSource(*sweepFilePath_,
                                            [loaded](platform::AssetLoadResult r) mutable { loaded.complete(r); });
                const platform::AssetLoadResult result = co_await loaded.future();
                signal.throwIfCancelled();
                if (!self) co_return;
                if (result.outcome != platform::AssetLoadOutcome::loaded) {
                    warnLine("sweep file not loaded: " + result.error);
                } else if (sweepPlayer_) {
                    // dispose() can reset the player during the wait for loading, hence the second
                    // test of the pointer above.
                    sweepPlayer_->setVolume(kVolume);
                    sweepPlayer_->seekToStart();
                    sweepPlayer_->play();
                }
            }
        }
    } catch (const CaptureCancelled&) {
        throw;
    } catch (const std::exception& e) {
        warnLine(QStringLiteral("sweep did not play: ") + e.what());
    }
    signal.throwIfCancelled();
    if (!self) co_return;
    startTimer(&DemoAudioEngine::sweepFrame);
}

void DemoAudioEngine::startTimer(void (DemoAudioEngine::*tick)()) {
    // Replaces a running timer, so a second start does not leave two tick methods emitting side by
    // side.
    frameTimer_.cancel();
    frameTimer_ = scheduler_.repeating(kFramePeriod, [this, tick] { (this->*tick)(); });
}

void DemoAudioEngine::emitDemoLevel() {
    AlignmentLevelFrame level;
    level.measurementDbfs = -18.0;
    level.referenceDbfs = -20.0;
    level.referenceReady = true;
    emitLevel(level);
}

void DemoAudioEngine::interfaceFrame() {
    // Progress stands still while there is no target, so a target loaded later still converges
    // from the beginning.
    if (!demoTarget_ || streamsClosed()) return;
    emitDemoLevel();
    progress_ = std::min(progress_ + kInterfaceStep, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    QList<double> magnitude;
    magnitude.reserve(demoTarget_->magnitudeDb.size());
    // Maps the uniform 0 to 1 draw onto -1 to 1 and shrinks it with progress: up to 6 dB off at
    // progress 0, up to 3 dB at 0.5, and exactly the target at 1.
    for (double db : demoTarget_->magnitudeDb)
        magnitude.append(db + (1.0 - progress_) * kScatterDb * (2.0 * uniform(random_) - 1.0));
    AlignmentTfFrame frame;
    frame.frequenciesHz = demoTarget_->frequenciesHz;
    frame.magnitudeDb = std::move(magnitude);
    frame.phaseDeg = demoTarget_->phaseDeg;
    // Rises from 0.25 to 0.97, passing about 0.72 when the frame becomes capturable at progress
    // 0.65.
    const double coherence = 0.25 + 0.72 * progress_;
    frame.coherence = QList<double>(demoTarget_->frequenciesHz.size(), coherence);
    frame.meanCoherence = coherence;
    frame.capturable = progress_ >= kCapturableFrom;
    emitFrame(frame);
}

void DemoAudioEngine::sweepFrame() {
    if (!demoTarget_ || streamsClosed()) return;
    progress_ = std::min(progress_ + kSweepStep, 1.0);
    emitDemoLevel();
    if (progress_ < 1.0) {
        emitStage(CaptureProgress::sweeping(1, 1, progress_, false));
        return;
    }
    // Order matters to listeners: analyzing, then the frame, then curveReady, so the curve has
    // already been emitted when it is announced as ready.
    emitStage(CaptureProgress::plain(CapturePhase::analyzing));
    AlignmentTfFrame frame;
    frame.frequenciesHz = demoTarget_->frequenciesHz;
    frame.magnitudeDb = demoTarget_->magnitudeDb;
    frame.phaseDeg = demoTarget_->phaseDeg;
    frame.coherence = QList<double>(demoTarget_->frequenciesHz.size(), kSweepCoherence);
    frame.meanCoherence = kSweepCoherence;
    frame.capturable = true;
    frame.repeatRulerDb = kSweepRulerDb;
    emitFrame(frame);
    CaptureProgress done = CaptureProgress::plain(CapturePhase::curveReady);
    done.repeatRulerDb = kSweepRulerDb;
    emitStage(done);
    // A sweep yields a single frame, so the run ends itself here without a call to
    // stopMeasurement().
    frameTimer_.cancel();
    stopSweepPlayer();
}

void DemoAudioEngine::stopSweepPlayer() {
    try {
        if (sweepPlayer_) sweepPlayer_->stop();
    } catch (const std::exception& e) {
        warnLine(QStringLiteral("sweep did not stop: ") + e.what());
    }
}

QCoro::Task<void> DemoAudioEngine::stopMeasurement() {
    // Stopped before the suspension, so no frame is emitted while the playback winds down.
    frameTimer_.cancel();
    QPointer<DemoAudioEngine> self(this);
    co_await playback_->forceStop();
    if (self) stopSweepPlayer();
}

QCoro::Task<void> DemoAudioEngine::dispose() {
    QPointer<DemoAudioEngine> self(this);
    // Sound and timer stop first, then the player is released, and the streams close last; from
    // then on the emit helpers stay silent.
    co_await stopMeasurement();
    if (!self) co_return;
    if (sweepPlayer_) {
        sweepPlayer_->release();
        sweepPlayer_.reset();
    }
    playback_->dispose();
    closeStreams();
}

}  // namespace quorvalen
