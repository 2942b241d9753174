/*
 * Offers the sweep measurement behind the staged engine interface: a caller initializes it, may
 * choose a band, starts it with a cancellable signal and listens to the emitted stages, levels and
 * frames. Starting returns before the measurement is over, and a failure's text is fetched
 * afterwards with takeError(). To end a run early, the caller cancels the signal and also calls
 * stopMeasurement(), which stops the devices.
 */
#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/async/held_capture_signal.h"
#include "core/async/shared_completion.h"
#include "core/time/scheduler.h"
#include "screens/ai_alignment/models/sweep_band.h"
#include "screens/ai_alignment/services/alignment_audio_engine.h"
#include "screens/ai_alignment/services/sweep_analysis.h"
#include "screens/ai_alignment/services/sweep_audio_io.h"

namespace quorvalen {

// The recording of a pass did not hold the whole sweep.
class IncompleteRecording : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No two passes agreed.
class SweepsDidNotRepeat : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The sweep kind's engine: a sound-check burst, then up to three sweep passes, each deconvolved on a
// worker; the passes that repeat are averaged into one curve with a capture report.
class SweepAudioEngine : public StagedEngine {
    Q_OBJECT
public:
    using Analyzer = std::function<QCoro::Task<std::optional<SweepAnalysis>>(std::vector<double>, SweepSignal)>;

    // Recording surrounds the playback by these margins, so a late start of the sound still falls
    // within the recording.
    static constexpr Millis kPreRoll{250};
    static constexpr Millis kPostRoll{300};
    static constexpr Millis kTick{100};
    static constexpr Millis kPassPause{500};
    static constexpr Millis kBurstPause{500};
    static constexpr double kVolume = 0.5;
    static constexpr double kBurstHeardDbfs = -40.0;

    // Without an analyzer, analyzeSweepAsync with the constant settings.
    SweepAudioEngine(Scheduler& scheduler, std::shared_ptr<SweepAudioIo> io, Analyzer analyzer = {},
                     QObject* parent = nullptr);
    ~SweepAudioEngine() override;

    QCoro::Task<void> initialize(AudioDeviceProvider* provider) override;
    QCoro::Task<void> startMeasurement(const CaptureSignal& signal) override;
    QCoro::Task<void> stopMeasurement() override;
    QCoro::Task<void> dispose() override;
    // The rate of the latest recording session; 48000 until a first one has started.
    int sampleRate() const override { return sampleRate_; }
    QString referenceSource() const override { return QStringLiteral("sweep"); }
    bool inputLooksInternal() const override { return false; }

    // Takes effect when the next run prepares its file; a run already past that step keeps its
    // sweep. An empty value returns to the base sweep.
    void setSweepBand(std::optional<SweepBand> band) { sweepBand_ = band; }
    const std::optional<SweepBand>& sweepBand() const { return sweepBand_; }
    // The last failure text, once.
    std::optional<QString> takeError() { return std::exchange(lastError_, std::nullopt); }
    // Stays true after a run has finished or failed, until stopMeasurement() or dispose().
    bool isMeasuring() const { return measuring_; }
    MicSelection micSelection() const { return io_->micSelection(); }
    const SweepSignal& playbackSweep() const { return playbackSweep_; }

    static SweepSoundCheckReport soundCheckReport(double burstRmsDbfs);

private:
    struct Recording {
        std::vector<double> samples;
        bool complete = false;
    };

    QCoro::Task<void> captureSequence(HeldCaptureSignal signal);
    QCoro::Task<void> preparePlaybackSweep(HeldCaptureSignal signal);
    QCoro::Task<SweepSoundCheckReport> playBurst(HeldCaptureSignal signal);
    // An empty filePath or sweepOverride means the current playback file or sweep. Pass both or
    // neither: the waits and the needed sample count come from the sweep, not from the file.
    QCoro::Task<Recording> playAndRecord(HeldCaptureSignal signal, double offset, double span,
                                         std::optional<QString> filePath, std::function<void(double)> onWithin,
                                         std::optional<SweepSignal> sweepOverride);
    QCoro::Task<QString> trackedPrepare(SweepSignal sweep);
    QCoro::Task<void> trackedStop();
    void emitFinal(const SweepAnalysis& averaged, const SweepCaptureReport& report);

    Scheduler& scheduler_;
    std::shared_ptr<SweepAudioIo> io_;
    Analyzer analyze_;
    SweepAnalysisConfig config_;
    // Must stay declared before playbackSweep_, which the constructor copies from it.
    SweepSignal baseSweep_;
    SweepSignal playbackSweep_;
    // The reference at the recorder's rate, kept between passes; the burst replaces it with its
    // own.
    std::optional<SweepSignal> analysisSweep_;
    std::optional<QString> playbackFilePath_;
    bool playbackFileStale_ = false;  // another signal took the playback file's place
    std::optional<SweepBand> sweepBand_;
    int sampleRate_ = 48000;
    bool measuring_ = false;
    bool disposed_ = false;
    bool clipped_ = false;
    std::optional<QString> lastError_;
    // The tail of the queue of stops; startMeasurement waits for it. pendingFile_ does the same
    // for file writes.
    SharedCompletion<void> pendingStop_;
    SharedCompletion<void> pendingFile_;
};

}  // namespace quorvalen
