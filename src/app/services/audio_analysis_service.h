#pragma once

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "core/time/scheduler.h"
#include "services/analysis_block_processor.h"
#include "models/microphone_calibration_profile.h"
#include "services/analysis_capture.h"
#include "services/byte_chunk_stream.h"
#include "services/windows_exclusive_capture.h"
#include "services/analysis_frames.h"
#include "services/streaming_delay_estimation.h"
#include "utils/analysis_config.h"
#include "models/channel_routing.h"
#include "utils/delay_calculation.h"

namespace quorvalen {

namespace platform {
class AudioRecorder;
}
class AudioReferenceService;
class DuplexNoiseStream;

using AnalysisRecorderFactory = std::function<std::unique_ptr<platform::AudioRecorder>()>;

struct InputDeviceChoice {
    QString identifier;
    QString label;
};

// The dual-channel real-time analyser: opens a capture, cuts both channels into blocks of fftSize
// at a hop of half that, and publishes level, spectrum and transfer-function frames.
class AudioAnalysisService : public QObject {
    Q_OBJECT
public:
    // The largest reference alignment either way.
    static constexpr double kMaxAlignmentSeconds = 1.5;
    // How long no delay may hold, with the noise playing, before the duplex restarts.
    static constexpr Millis kDuplexLostRestart{3000};
    // While aligned by itself: the blocks of this last stretch before a finding that holds must read their own
    // lag clearly (BlockLag::clear), and agree on one; and so must every block since the finding's data began
    // (the finder reads the last two seconds before its job started), so that a finding of a lag the blocks have
    // since left does not hold at the lag they read now.
    static constexpr Millis kBlockLagStretch{1200};
    // Block lags kept at the most.
    static constexpr Millis kBlockLagMemory{5000};
    // Blocks that read the held lag since the hold before one without a lag of its own may be drawn.
    static constexpr int kClearBlocksBeforeAgreement = 3;
    // While aligned by itself, a block that keeps the held lag but whose measurement the averages explain far worse
    // than usual (blockMismatch above this share and this many times the mean of the blocks since the hold) holds
    // a glitch: a stretch the output missed with the lag kept. A share of 0.02 moves the averages by a fifth of a
    // dB at the most.
    static constexpr double kGlitchMismatchFloor = 0.02;
    static constexpr double kGlitchMismatchTimesUsual = 4.0;

    AudioAnalysisService(const Scheduler& scheduler, AnalysisRecorderFactory recorderFactory, QObject* parent = nullptr);
    ~AudioAnalysisService() override;

    // Completes when the capture runs; throws AnalysisStartError, StereoInputCaptureException or
    // MonoInterfaceException otherwise.
    QCoro::Task<void> startAnalysis();
    QCoro::Task<void> stopAnalysis();
    void dispose();

    // Settings.
    void setFftSize(int size);
    void setTransferFunctionAveragingTau(double seconds);
    void setTransferFunctionOctaveSmoothingDivisions(int divisions);
    void setAnalysisMode(AnalysisMode mode);
    void setReferenceEnabled(bool enabled);
    void setReferenceSource(AudioReferenceSource source);
    void setInputDevice(const QString& identifier, const QString& label);
    void clearInputDevice();
    void setMeasurementInputSide(ChannelSide side);
    void setReferenceInputSide(ChannelSide side);
    void setReferenceAlignmentSamples(int samples, int rate);
    void setReferenceAlignmentMilliseconds(double milliseconds);
    void setLongWindowsEnabled(bool enabled);
    void setMeasurementCalibration(std::optional<MicrophoneCalibrationProfile> profile);
    void clearMeasurementMicrophoneCalibration();
    void setDelayCalculation(DelayCalculationId id);
    void setStreamingDelayEstimationEnabled(bool enabled);
    void restartStreamingDelayEstimation();

    // Installed by the owner.
    void setExclusiveCapture(std::shared_ptr<WindowsExclusiveCapture> capture) { exclusiveCapture_ = std::move(capture); }
    // The internal reference stream; it must outlive the analyser or be reset to null first.
    void setReferenceService(AudioReferenceService* service);
    // The gateway's duplex stream: with the internal reference the capture is taken from it, both inputs
    // beside the noise as it was sent, and the paced stream serves only when it does not start. It must
    // outlive the analyser or be reset to null first.
    void setDuplexStream(DuplexNoiseStream* duplex);
    void setPreferredInterfaceSampleRate(int rate) { preferredInterfaceSampleRate_ = rate; }
    void setDelayJobRunner(StreamingDelayEstimation::JobRunner runner) { delay_.setJobRunner(std::move(runner)); }

    // State.
    bool isRunning() const { return running_; }
    bool isStarting() const { return starting_; }
    int sampleRate() const { return sampleRate_; }
    int channelCount() const { return channelCount_; }
    int fftSize() const { return processor_.settings().frame.fftSize; }
    double averagingTauSeconds() const { return processor_.settings().frame.averagingTauSeconds; }
    int preferredInterfaceSampleRate() const { return preferredInterfaceSampleRate_; }
    std::optional<CaptureFormat> captureFormat() const { return captureFormat_; }
    // The running capture is the duplex stream, so the internal reference is in step with it.
    bool capturesFromDuplex() const { return duplexCapture_; }
    const std::optional<MicrophoneCalibrationProfile>& measurementCalibration() const { return measurementCalibration_; }
    bool longWindowsEnabled() const { return processor_.settings().frame.longWindowsEnabled; }
    int magnitudeSmoothingDivisions() const { return processor_.settings().frame.magnitudeSmoothingDivisions; }
    int complexSmoothingDivisions() const { return processor_.settings().frame.complexSmoothingDivisions; }
    std::optional<InputDeviceChoice> inputDevice() const { return inputDevice_; }
    ChannelSide measurementInputSide() const { return processor_.settings().measurementSide; }
    ChannelSide referenceInputSide() const { return processor_.settings().referenceSide; }
    int referenceAlignmentSamples() const { return processor_.settings().referenceAlignmentSamples; }
    double referenceAlignmentMilliseconds() const { return referenceAlignmentMilliseconds_; }
    bool referenceEnabled() const { return processor_.settings().referenceEnabled; }
    AudioReferenceSource referenceSource() const { return processor_.settings().referenceSource; }
    AnalysisMode analysisMode() const { return processor_.settings().mode; }
    bool streamingDelayEstimationEnabled() const { return delay_.enabled(); }
    DelayCalculationId delayCalculation() const { return delay_.calculation(); }
    int delayEstimateEpoch() const { return delay_.epoch(); }
    std::optional<double> latestStreamingDelaySeconds() const { return delay_.latestSeconds(); }
    int transferAverageCount() const { return processor_.frames().transferAverageCount(); }
    const StreamingDelayEstimation& streamingDelay() const { return delay_; }
    const AnalysisBlockProcessor& processor() const { return processor_; }
    // The samples of storage the capture's buffers hold on to between chunks.
    std::size_t keptSamples() const;

    // Chunk handling (the capture's and the internal reference's); public so that any source can feed it.
    void handleCaptureChunk(const QByteArray& chunk);
    void handleReferenceChunk(const QByteArray& chunk);
    // One read of the duplex stream: both inputs and the noise sent as they were captured.
    void handleDuplexBlock(const float* left, const float* right, const float* reference, std::size_t count);

signals:
    void levelFrame(const quorvalen::InputLevelData& frame);
    void spectrumFrame(const quorvalen::StereoSpectrumData& frame);
    void transferFunctionFrame(const quorvalen::TransferFunctionData& frame);
    // Capturing from the duplex, the analyser found the delay of the measurement behind the reference
    // and applied it (until a delay is set by hand; setting 0 hands it back).
    void referenceAlignmentFound(int samples, int sampleRate);
    // The capture broke off or ended while running; the analyser has stopped.
    void analysisStopped(const QString& reason);

private:
    struct OpenedCapture {
        int channelCount = 2;
        int sampleRate = 48000;
        std::shared_ptr<ByteChunkStream> stream;
    };
    OpenedCapture openCapture();
    // Applies the opened capture's format to the blocks and the delay estimation.
    void adoptCapture(const OpenedCapture& opened);
    // A running analysis moves to the input device now chosen; a capture that does not open stops it.
    void reopenCapture();
    QCoro::Task<void> stopAfterCaptureLoss(QString reason);
    void listenToCapture(const std::shared_ptr<ByteChunkStream>& stream);
    void releaseCaptureStream();
    bool wantsDuplexCapture() const;
    // A running analysis whose reference settings now want the duplex capture, or no longer do, reopens.
    void followDuplexChoice();
    // Routes the converted capture in left_ / right_ (and the locked reference, when given) to the blocks.
    void takeCapture(const double* lockedReference);
    // After a chunk's pieces: the delay estimation's next job, in the dual mode.
    void scheduleDelayJob();
    void startListeningToReference();
    void stopListeningToReference();
    void runDelayScheduler();
    void applyAlignmentSamples(int samples, int rate);
    // Re-applies the delay found with the duplex capture whenever two successive findings away from the
    // applied one agree within a sample: the lag of a sound server may move for a while after the start. A finding
    // a sample off a held delay, while the blocks read the held lag clearly, leaves it held.
    void followFoundDelay();
    // Capturing from the duplex with the internal reference and no delay set by hand.
    bool aligningByItself() const;
    // Every underrun of the duplex's output adds to the sound server's lag: once it has grown towards the
    // edge of what the finder searches, or no delay holds for a while as the noise plays, the duplex
    // restarts with a fresh lag and the delay is found again.
    // True when it restarted.
    bool restartDuplexWhenLagRunsAway(long long found, bool foundAny);
    // While the alignment holds, each block is held to it: a block whose own lag reads clearly must sit, to half
    // a sample, where the blocks read before the finding that made it hold sat (a filter moves the reading by
    // its phase, so it is held to theirs, not to the applied delay), or without such blocks where the first
    // clear one since the hold sat;
    // one that reads no clear lag must keep the phase of the average before it, at least half the mean since
    // the hold. A block that keeps the lag but holds a glitch (kGlitchMismatchFloor) is not drawn and the averages
    // start again after it and after the block that overlaps it. A block that fails is not drawn; a second one in
    // a row means the lag has jumped: the curve
    // stops, the averages and the finder's history start over, and the delay is found again from what came
    // after; so too when the noise stopped since it held. False when the frame is not to be drawn.
    bool watchAlignment();
    void loseAlignment();
    // Keeps the last block's own lag (none when it does not read clearly) with its time.
    void noteBlockLag();
    // Whether the blocks of the last stretch at the applied delay (three at least) let the alignment hold: their
    // clear lags agree within half a sample (on lag, none when fewer than three read clearly).
    bool recentBlocksAgree(std::optional<double>& lag, bool& enough) const;
    // While it holds: at least three blocks of the last stretch read their own lag clearly, every one that does
    // at the held lag (to half a sample).
    bool recentBlocksReadTheHeldLag() const;
    void resetStreamingDelay();
    void resetTransferAverages();
    void resetLongWindows();
    void publishFrame(std::variant<InputLevelData, StereoSpectrumData, TransferFunctionData> frame);
    void flushFrames();
    void refreshFrameStamp();

    const Scheduler& scheduler_;
    AnalysisRecorderFactory recorderFactory_;
    std::unique_ptr<platform::AudioRecorder> recorder_;
    std::shared_ptr<WindowsExclusiveCapture> exclusiveCapture_;
    std::shared_ptr<ByteChunkStream> captureStream_;
    std::vector<QMetaObject::Connection> captureConnections_;
    QPointer<AudioReferenceService> referenceService_;
    DuplexNoiseStream* duplex_ = nullptr;
    bool duplexCapture_ = false;
    bool alignmentByHand_ = false;
    std::optional<long long> foundDelaySamples_;
    // Aligning by itself: the latest finding is the applied delay. Until one is (again), the blocks count
    // as without a ready reference, so that no misaligned curve is published.
    bool alignmentHeld_ = false;
    // Since the alignment last held: the sum and count of the phase agreements of the blocks that read the held
    // lag clearly, and how many blocks in a row disagreed.
    double agreementSum_ = 0.0;
    int agreementCount_ = 0;
    int disagreeingBlocks_ = 0;
    // The sum and count of the mismatches of the blocks that kept the lag since the hold, and whether the next
    // block overlaps a glitch.
    double mismatchSum_ = 0.0;
    int mismatchCount_ = 0;
    bool afterGlitch_ = false;
    // The lag the blocks are held to since the hold, and the clear block lags read at the applied delay.
    std::optional<double> heldBlockLag_;
    std::vector<std::pair<Millis, std::optional<double>>> recentBlockLags_;
    // Aligned by itself, each curve waits for the next block's check: a block across a jump of the lag may
    // still read the held lag, the one after it does not, and then neither is drawn.
    std::optional<TransferFunctionData> heldBackFrame_;
    // The duplex's count of noise starts when the alignment last came to hold.
    int heldNoiseStarts_ = 0;
    // The alignment was dropped and has not held since.
    bool averagesSinceDrop_ = false;
    // Since the duplex capture (re)started: the first delay that held, and since when none holds again.
    std::optional<long long> firstHeldDelaySamples_;
    std::optional<Millis> alignmentLostAt_;
    bool restartedUnheld_ = false;
    std::vector<QMetaObject::Connection> referenceConnections_;

    bool running_ = false;
    bool starting_ = false;
    bool disposed_ = false;
    int sampleRate_ = 48000;
    int channelCount_ = 2;
    int preferredInterfaceSampleRate_ = 48000;
    std::optional<CaptureFormat> captureFormat_;
    std::optional<InputDeviceChoice> inputDevice_;
    std::optional<MicrophoneCalibrationProfile> measurementCalibration_;
    double referenceAlignmentMilliseconds_ = 0.0;

    StreamingDelayEstimation delay_;
    AnalysisBlockProcessor processor_;
    std::vector<double> left_, right_, lockedReference_;

    std::vector<std::variant<InputLevelData, StereoSpectrumData, TransferFunctionData>> pending_;
    bool flushQueued_ = false;
};

}  // namespace quorvalen
