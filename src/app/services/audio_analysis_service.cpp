/*
 * Runs the live analysis: it opens a capture, cuts the sound into pieces, feeds the block
 * processor and the delay estimation, and emits the resulting frames through the event loop. The
 * capture comes from the duplex noise stream, the exclusive capture or the recorder, tried in that
 * order. With the duplex stream and the internal reference the service also aligns the reference
 * by itself: findings of the estimation set the alignment, each block's own lag confirms or drops
 * it, and transfer frames are withheld while it is not held. Changes of input or reference on a
 * running analysis may reopen the capture.
 */
#include "services/audio_analysis_service.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "core/async/detach.h"
#include "platform/audio_recorder.h"
#include "services/audio_reference_service.h"
#include "services/duplex_noise_stream.h"

namespace quorvalen {

namespace {
constexpr const char* kTag = "audio_analysis: ";

void log(const QString& message) { qDebug().noquote() << kTag + message; }
QString str(const std::string& s) { return QString::fromStdString(s); }
QString sideName(ChannelSide side) { return side == ChannelSide::left ? "left" : "right"; }
QString flag(bool b) { return b ? "true" : "false"; }
// A stalled event loop hands over up to the capture ring's two seconds at once; taken in pieces of this
// many frames, the buffers behind the capture keep the size the steady flow gives them.
constexpr std::size_t kCapturePieceFrames = 4800;
}  // namespace

AudioAnalysisService::AudioAnalysisService(const Scheduler& scheduler, AnalysisRecorderFactory recorderFactory,
                                           QObject* parent)
    : QObject(parent),
      scheduler_(scheduler),
      recorderFactory_(std::move(recorderFactory)),
      delay_(scheduler, [this] { return referenceAlignmentMilliseconds_; }, this),
      processor_(scheduler, {[this](const InputLevelData& f) { publishFrame(f); },
                             [this](StereoSpectrumData f) { publishFrame(std::move(f)); },
                             [this](TransferFunctionData f) { publishFrame(std::move(f)); },
                             [this](const double* m, const double* r, std::size_t n) {
                                 delay_.appendMeasurement(m, n);
                                 delay_.appendInternalReference(r, n);
                             }}) {
    connect(&delay_, &StreamingDelayEstimation::estimateUpdated, this, &AudioAnalysisService::followFoundDelay);
    // The frame types are registered by name so that they can also travel through queued signal
    // connections.
    qRegisterMetaType<InputLevelData>();
    qRegisterMetaType<StereoSpectrumData>();
    qRegisterMetaType<TransferFunctionData>();
    if (recorderFactory_) recorder_ = recorderFactory_();
}

AudioAnalysisService::~AudioAnalysisService() {
    // The capture goes first, so that no chunk is handled while the rest is taken down.
    releaseCaptureStream();
    stopListeningToReference();
    if (exclusiveCapture_ && running_) exclusiveCapture_->stop();
    if (recorder_) recorder_->dispose();
}

// ---- start and stop ----

QCoro::Task<void> AudioAnalysisService::startAnalysis() {
    // Starting a running analysis does nothing, while a call that comes in during a start throws.
    // starting_ goes down on success and in the outer catch, so a failed start can be tried again.
    if (running_) co_return;
    if (starting_)
        throw AnalysisStartError(AnalysisStartError::Kind::alreadyStarting, "Analysis start already in progress");
    starting_ = true;
    try {
        if (recorder_) {
            try {
                recorder_->dispose();
            } catch (...) {
            }
        }
        recorder_ = recorderFactory_ ? recorderFactory_() : nullptr;
        if (!recorder_)
            throw AnalysisStartError(AnalysisStartError::Kind::captureUnavailable, "No audio recorder available");
        // A start after dispose() brings the service back; publishFrame() would drop every frame
        // while this is set.
        disposed_ = false;
        if (!recorder_->hasPermission())
            throw AnalysisStartError(AnalysisStartError::Kind::permissionDenied, "Microphone permission not granted");
        // Each start gives the alignment back to the automatic one. The value applied before stays
        // in force until a finding replaces it.
        alignmentByHand_ = false;
        OpenedCapture opened = openCapture();
        adoptCapture(opened);
        resetStreamingDelay();
        // Set before listening, because the chunk and block handlers drop what arrives while it is
        // false; duplex blocks that come in during the opening are dropped too.
        running_ = true;
        starting_ = false;
        listenToCapture(opened.stream);
        log(QString("Audio analysis started (sampleRate=%1 channels=%2 fftSize=%3 hopSize=%4)")
                .arg(sampleRate_)
                .arg(channelCount_)
                .arg(fftSize())
                .arg(fftSize() / 2));
    } catch (const std::exception& e) {
        starting_ = false;
        running_ = false;
        log(QString("Failed to start analysis: ") + e.what());
        throw;
    }
}

void AudioAnalysisService::adoptCapture(const OpenedCapture& opened) {
    sampleRate_ = opened.sampleRate;
    channelCount_ = opened.channelCount;
    processor_.settings().frame.sampleRate = sampleRate_;
    // The alignment is kept in milliseconds and converted for the rate that was opened: 10 ms are
    // 480 samples at 48000 Hz and 441 at 44100 Hz.
    processor_.settings().referenceAlignmentSamples =
        static_cast<int>(std::llround(referenceAlignmentMilliseconds_ * sampleRate_ / 1000.0));
    delay_.setSizes(fftSize(), sampleRate_);
}

// Swaps the capture under a running analysis. The old one is released before the new one opens,
// and the block buffers, the delay estimate and the long windows are cleared, so that no block
// mixes samples of two inputs. running_ stays true throughout; if nothing opens,
// stopAfterCaptureLoss() ends the analysis and passes on the reason.
void AudioAnalysisService::reopenCapture() {
    releaseCaptureStream();
    if (exclusiveCapture_) exclusiveCapture_->stop();
    if (recorder_) {
        try {
            recorder_->stop();
            recorder_->dispose();
        } catch (...) {
        }
    }
    recorder_ = recorderFactory_ ? recorderFactory_() : nullptr;
    processor_.clearBlockBuffers();
    processor_.resetRightInputAlignment();
    resetStreamingDelay();
    resetLongWindows();
    try {
        if (!recorder_)
            throw AnalysisStartError(AnalysisStartError::Kind::captureUnavailable, "No audio recorder available");
        const OpenedCapture opened = openCapture();
        adoptCapture(opened);
        listenToCapture(opened.stream);
        log(QString("Capture reopened on the chosen input (sampleRate=%1 channels=%2)").arg(sampleRate_).arg(channelCount_));
    } catch (const std::exception& e) {
        log(QString("Failed to reopen the capture: ") + e.what());
        detach(stopAfterCaptureLoss(QString::fromUtf8(e.what())), "audio_analysis");
    }
}

// Tries the duplex stream, then the exclusive capture, then the recorder, and the first that
// starts wins. A duplex or exclusive capture that does not start is no error by itself, since the
// next source is tried; the recorder is the last, so its failure throws.
AudioAnalysisService::OpenedCapture AudioAnalysisService::openCapture() {
    const auto source = referenceSource();
    if (wantsDuplexCapture()) {
        std::optional<QString> label;
        if (inputDevice_) label = inputDevice_->label;
        const bool started = duplex_->startCapture(
            label, [this](const float* l, const float* r, const float* ref, std::size_t n) { handleDuplexBlock(l, r, ref, n); });
        if (started) {
            duplexCapture_ = true;
            // The automatic alignment lives on the findings of the estimation, which is therefore
            // required as long as this capture lasts; releaseCaptureStream() takes the demand
            // back.
            delay_.setRequired(true);
            captureFormat_.reset();
            log("Capture from the duplex stream: the internal reference is the noise as it was sent");
            // There is no stream to hand back, because the blocks arrive through the callback
            // above; listenToCapture() accepts the null.
            return OpenedCapture{2, DuplexNoiseStream::kSampleRate, nullptr};
        }
        log("The duplex stream did not start; the internal reference is the paced stream");
    }
    if (exclusiveCapture_ && preferredInterfaceSampleRate_ != 0) {
        std::vector<int> rates;
        // With the internal reference only 48000 Hz is tried. Otherwise the preferred rate comes
        // first and none is tried twice: a preferred 44100 gives 44100 and 48000, a preferred
        // 96000 gives 96000, 48000 and 44100.
        if (source == AudioReferenceSource::serviceStream) {
            rates = {48000};
        } else {
            rates.push_back(preferredInterfaceSampleRate_);
            for (int r : {48000, 44100})
                if (r != preferredInterfaceSampleRate_) rates.push_back(r);
        }
        std::optional<QString> label;
        if (inputDevice_) label = inputDevice_->label;
        if (auto opened = exclusiveCapture_->start(label, rates)) {
            captureFormat_ = CaptureFormat{2, true, opened->sampleRate};
            return OpenedCapture{2, opened->sampleRate, opened->stream};
        }
    }
    // One channel is enough when only the measurement comes from the inputs: the simple mode has
    // no reference, and the internal one arrives by another way. With the reference on an input,
    // both channels are needed.
    const bool monoAllowed = analysisMode() == AnalysisMode::rtaSimple || source == AudioReferenceSource::serviceStream;
#ifdef _WIN32
    // A mono shared-mode interface cannot feed a dual-channel measurement.
    if (exclusiveCapture_ && !monoAllowed) exclusiveCapture_->refuseMonoInterface();
#endif
    const std::vector<int> channelCounts = monoAllowed ? std::vector<int>{2, 1} : std::vector<int>{2};
    const std::vector<int> rates{48000, 44100, 32000};
    QString lastError;
    // Stereo is tried at each rate before mono, so a lower stereo rate is preferred to a higher
    // mono one: at most six attempts, or three where mono is not allowed.
    for (int channels : channelCounts) {
        for (int rate : rates) {
            platform::RecordConfig config;
            config.sampleRate = rate;
            config.numChannels = channels;
            config.bitRate = 128000;
            if (inputDevice_) config.deviceId = inputDevice_->identifier;
            // Automatic gain, echo cancelling and noise suppression change the signal as it goes,
            // which would falsify levels and transfer functions.
            config.autoGain = config.echoCancel = config.noiseSuppress = false;
            config.streamBufferSize = fftSize();
            auto stream = std::make_shared<ByteChunkStream>();
            // The handlers hold the stream weakly, so callbacks that come after the service has
            // let go of it find nothing and end there.
            std::weak_ptr<ByteChunkStream> weak = stream;
            platform::Pcm16StreamHandlers handlers{
                [weak](const QByteArray& bytes) {
                    if (auto s = weak.lock()) s->add(bytes);
                },
                [weak](const QString& error) {
                    if (auto s = weak.lock()) s->addError(error);
                },
                [weak] {
                    if (auto s = weak.lock()) s->close();
                }};
            const auto result = recorder_->startPcm16Stream(config, std::move(handlers));
            if (!result.started) {
                lastError = result.error;
                log(QString("Failed to start capture at %1 Hz with %2 channel(s): %3").arg(rate).arg(channels).arg(lastError));
                continue;
            }
            if (exclusiveCapture_) {
                const auto shared = exclusiveCapture_->sharedFormat();
                captureFormat_ = shared ? std::optional<CaptureFormat>(CaptureFormat{shared->channels, false, shared->sampleRate})
                                        : std::nullopt;
            }
            return OpenedCapture{channels, rate, stream};
        }
    }
    if (monoAllowed) {
        QStringList rateTexts;
        for (int r : rates) rateTexts << QString::number(r);
        throw AnalysisStartError(AnalysisStartError::Kind::captureUnavailable,
                                 ("Could not start audio capture. Tried sample rates " + rateTexts.join(", ") +
                                  " with stereo and mono input. Last error: " + lastError)
                                     .toStdString());
    }
    throw StereoInputCaptureException(lastError);
}

// Keeps each connection so that releaseCaptureStream() can cut it. An error and an ordinary end
// lead to the same place, since an analysis cannot go on without its input.
void AudioAnalysisService::listenToCapture(const std::shared_ptr<ByteChunkStream>& stream) {
    captureStream_ = stream;
    if (!stream) return;
    ByteChunkStream* s = stream.get();
    captureConnections_.push_back(connect(s, &ByteChunkStream::chunk, this, &AudioAnalysisService::handleCaptureChunk));
    captureConnections_.push_back(connect(s, &ByteChunkStream::error, this, [this](const QString& error) {
        log("Stream error: " + error);
        detach(stopAfterCaptureLoss(error), "audio_analysis");
    }));
    captureConnections_.push_back(connect(s, &ByteChunkStream::done, this, [this] {
        detach(stopAfterCaptureLoss("Audio capture ended"), "audio_analysis");
    }));
}

// Ends either kind of capture and forgets the findings and times that belonged to it, so that a
// new capture is not judged by the lag of the old one. A second call finds duplexCapture_ cleared
// and does not stop the duplex again.
void AudioAnalysisService::releaseCaptureStream() {
    for (auto& c : captureConnections_) disconnect(c);
    captureConnections_.clear();
    captureStream_.reset();
    if (duplexCapture_ && duplex_) duplex_->stopCapture();
    duplexCapture_ = false;
    delay_.setRequired(false);
    foundDelaySamples_.reset();
    firstHeldDelaySamples_.reset();
    alignmentLostAt_.reset();
    restartedUnheld_ = false;
}

void AudioAnalysisService::setDuplexStream(DuplexNoiseStream* duplex) {
    if (duplex == duplex_) return;
    if (duplexCapture_) {
        // The capture goes with the stream it came from.
        releaseCaptureStream();
        if (running_) detach(stopAfterCaptureLoss("The duplex stream went away"), "audio_analysis");
    }
    // Changed last, so that the release above still stops the capture on the stream it came from.
    duplex_ = duplex;
}

bool AudioAnalysisService::wantsDuplexCapture() const {
    return duplex_ && referenceEnabled() && referenceSource() == AudioReferenceSource::serviceStream;
}

void AudioAnalysisService::followDuplexChoice() {
    // Compares what the settings ask for with what is open. After a duplex start that failed the
    // two still differ, so the next change of the reference tries the duplex again.
    if (running_ && wantsDuplexCapture() != duplexCapture_) reopenCapture();
}

QCoro::Task<void> AudioAnalysisService::stopAfterCaptureLoss(QString reason) {
    // One loss may be reported by both an error and an end; the first clears running_ and the
    // later one leaves here, so listeners get one reason.
    if (!running_) co_return;
    // The service may be destroyed during the await; the pointer then reads null and the signal is
    // left out.
    QPointer<AudioAnalysisService> self(this);
    co_await stopAnalysis();
    if (self) emit analysisStopped(reason);
}

QCoro::Task<void> AudioAnalysisService::stopAnalysis() {
    if (!running_) co_return;
    // Cleared before anything is taken down, so that sound arriving in between is dropped.
    running_ = false;
    releaseCaptureStream();
    if (exclusiveCapture_) exclusiveCapture_->stop();
    if (recorder_) {
        try {
            recorder_->stop();
        } catch (...) {
        }
    }
    // A last zero level lets listeners fall back to silence instead of keeping the last reading.
    publishFrame(InputLevelData{0.0, 0.0, false});
    processor_.clearBlockBuffers();
    processor_.resetRightInputAlignment();
    resetStreamingDelay();
    stopListeningToReference();
    processor_.frames().dropAveragedSpectra();
    resetLongWindows();
    processor_.frames().resetSpectrumOnlyAverage();
}

void AudioAnalysisService::dispose() {
    if (running_) detach(stopAnalysis(), "audio_analysis");
    // Delivers what is pending, the closing zero level included, at once. Once disposed_ is set
    // nothing more is queued, and a flush still waiting in the event loop finds an empty list.
    flushFrames();
    disposed_ = true;
    pending_.clear();
    if (recorder_) {
        try {
            recorder_->dispose();
        } catch (...) {
        }
    }
}

// ---- chunks ----

void AudioAnalysisService::handleCaptureChunk(const QByteArray& chunk) {
    if (!running_) return;
    // Samples take two bytes per channel, so a stereo frame has 4 bytes and a piece 4800 * 4 =
    // 19200, a tenth of a second at 48000 Hz. running_ is tested for each piece, so that a stop
    // while one is handled ends the loop.
    const qsizetype frameBytes = 2 * std::max(channelCount_, 1);
    const qsizetype pieceBytes = qsizetype(kCapturePieceFrames) * frameBytes;
    bool taken = false;
    for (qsizetype at = 0; at < chunk.size() && running_; at += pieceBytes) {
        const qsizetype size = std::min(pieceBytes, chunk.size() - at);
        // fromRawData() copies nothing: the piece points into the chunk and must not outlive it.
        // The conversion on the next line uses it up.
        const QByteArray piece = QByteArray::fromRawData(chunk.constData() + at, size);
        convertCapturedSamples(piece, channelCount_, left_, right_);
        if (left_.empty()) break;
        takeCapture(nullptr);
        taken = true;
    }
    // The delay scheduler runs once after the whole chunk, however many pieces it was cut into.
    if (taken) scheduleDelayJob();
}

void AudioAnalysisService::handleDuplexBlock(const float* left, const float* right, const float* reference,
                                             std::size_t count) {
    if (!running_ || count == 0) return;
    for (std::size_t at = 0; at < count && running_; at += kCapturePieceFrames) {
        const std::size_t n = std::min(kCapturePieceFrames, count - at);
        left_.assign(left + at, left + at + n);
        right_.assign(right + at, right + at + n);
        const auto& s = processor_.settings();
        // This reference comes frame for frame with the inputs and needs no pairing by time. It is
        // used only while the internal reference is chosen; otherwise the two inputs are taken
        // like any other capture.
        const bool locked = s.referenceEnabled && s.referenceSource == AudioReferenceSource::serviceStream;
        if (locked) lockedReference_.assign(reference + at, reference + at + n);
        takeCapture(locked ? lockedReference_.data() : nullptr);
    }
    scheduleDelayJob();
}

void AudioAnalysisService::takeCapture(const double* lockedReference) {
    const auto& s = processor_.settings();
    if (lockedReference) processor_.appendLockedCapture(left_.data(), right_.data(), lockedReference, left_.size());
    else processor_.appendCapture(left_.data(), right_.data(), left_.size());
    // With the internal reference the blocks hand the delay estimation their own pairs (pairedHop).
    if (s.mode == AnalysisMode::tfDual && s.referenceSource != AudioReferenceSource::serviceStream) {
        delay_.appendMeasurement(s.measurementSide == ChannelSide::left ? left_.data() : right_.data(), left_.size());
        delay_.appendReference(s.referenceSide == ChannelSide::left ? left_.data() : right_.data(), left_.size());
    }
    // The stamp is renewed before the blocks run, so that each frame carries the delay, epoch and
    // alignment in force when its block was computed.
    refreshFrameStamp();
    processor_.settings().frame.measureBlockLag = aligningByItself();
    processor_.runBlocks();
}

void AudioAnalysisService::scheduleDelayJob() {
    if (running_ && processor_.settings().mode == AnalysisMode::tfDual) runDelayScheduler();
}

std::size_t AudioAnalysisService::keptSamples() const {
    // Counts capacity rather than size: the figure shows the memory held, not the samples in use.
    return processor_.keptSamples() + delay_.keptSamples() + left_.capacity() + right_.capacity() +
           lockedReference_.capacity();
}

void AudioAnalysisService::handleReferenceChunk(const QByteArray& chunk) {
    // The duplex capture carries its own reference.
    if (!referenceEnabled() || duplexCapture_) return;
    // Read as stereo, of which only the left channel goes on. left_ and right_ serve as scratch
    // space here, since takeCapture() has finished with them by the time it returns.
    convertCapturedSamples(chunk, 2, left_, right_);
    processor_.appendServiceReference(left_.data(), left_.size());
    if (running_) {
        refreshFrameStamp();
        processor_.runBlocks();
    }
    runDelayScheduler();
}

void AudioAnalysisService::runDelayScheduler() {
    const auto& s = processor_.settings();
    delay_.run({running_, s.mode == AnalysisMode::tfDual, s.referenceEnabled,
                s.referenceSource == AudioReferenceSource::serviceStream});
}

void AudioAnalysisService::refreshFrameStamp() {
    auto& f = processor_.settings().frame;
    f.streamingDelaySeconds = delay_.latestSeconds();
    f.delayEstimateEpoch = delay_.enabled() ? std::optional<int>(delay_.epoch()) : std::nullopt;
    f.referenceAlignmentSeconds = referenceAlignmentMilliseconds_ / 1000.0;
}

// Frames reach listeners after the chunk handling that produced them, in order.
void AudioAnalysisService::publishFrame(std::variant<InputLevelData, StereoSpectrumData, TransferFunctionData> frame) {
    if (disposed_) return;
    // While the service aligns by itself, a transfer frame must pass two tests: watchAlignment()
    // has to accept its block, and it then waits in heldBackFrame_ until the next block is
    // accepted too. The first accepted block therefore sends nothing and the second sends the
    // first. When a block is refused, the one waiting before it is thrown away as well, because a
    // jump may already have touched its end.
    if (aligningByItself()) {
        const bool transfer = std::holds_alternative<TransferFunctionData>(frame);
        if (transfer) noteBlockLag();
        if (transfer && alignmentHeld_ && !watchAlignment()) {
            heldBackFrame_.reset();
            return;
        }
        // Without a held alignment the sums of the watch start from nothing, so that the next hold
        // is judged by its own blocks. Levels still go out, marked as having no ready reference,
        // and transfer frames stop here.
        if (!alignmentHeld_) {
            agreementSum_ = mismatchSum_ = 0.0;
            agreementCount_ = disagreeingBlocks_ = mismatchCount_ = 0;
            afterGlitch_ = false;
            heldBackFrame_.reset();
            if (auto* level = std::get_if<InputLevelData>(&frame)) level->referenceReady = false;
            else if (transfer) return;
        }
        if (transfer) {
            std::optional<TransferFunctionData> checked =
                std::exchange(heldBackFrame_, std::move(std::get<TransferFunctionData>(frame)));
            if (!checked) return;
            frame = std::move(*checked);
        }
    } else {
        heldBackFrame_.reset();
    }
    pending_.push_back(std::move(frame));
    // One queued flush takes every frame gathered before it runs, so later frames need no call of
    // their own.
    if (flushQueued_) return;
    flushQueued_ = true;
    QMetaObject::invokeMethod(this, &AudioAnalysisService::flushFrames, Qt::QueuedConnection);
}

void AudioAnalysisService::flushFrames() {
    flushQueued_ = false;
    // The list is moved out before the signals go out: a listener that causes new frames adds them
    // to the empty list, with a new flush, and not to the one being walked.
    auto frames = std::move(pending_);
    pending_.clear();
    for (auto& frame : frames) {
        if (auto* level = std::get_if<InputLevelData>(&frame)) emit levelFrame(*level);
        else if (auto* spectrum = std::get_if<StereoSpectrumData>(&frame)) emit spectrumFrame(*spectrum);
        else emit transferFunctionFrame(std::get<TransferFunctionData>(frame));
    }
}

// ---- internal reference ----

void AudioAnalysisService::setReferenceService(AudioReferenceService* service) {
    // Noted before the old connections are cut, so that a service that was being listened to is
    // followed by its successor. The cut must come before the pointer changes hands.
    const bool listening = !referenceConnections_.empty();
    stopListeningToReference();
    referenceService_ = service;
    if (listening || (referenceEnabled() && referenceSource() == AudioReferenceSource::serviceStream))
        startListeningToReference();
}

void AudioAnalysisService::startListeningToReference() {
    // Leaving when already connected keeps each reference block from being handled twice.
    if (!referenceService_ || !referenceConnections_.empty()) return;
    referenceConnections_.push_back(connect(referenceService_.data(), &AudioReferenceService::dataBlock, this,
                                            &AudioAnalysisService::handleReferenceChunk));
}

void AudioAnalysisService::stopListeningToReference() {
    for (auto& c : referenceConnections_) disconnect(c);
    referenceConnections_.clear();
    processor_.clearServiceReference();
    processor_.resetRightInputAlignment();
}

// ---- resets ----

void AudioAnalysisService::resetStreamingDelay() {
    delay_.reset();
    // The hold rests on the estimate and goes with it: under automatic alignment, publishFrame()
    // withholds transfer frames until a new finding is confirmed.
    alignmentHeld_ = false;
}

void AudioAnalysisService::resetLongWindows() { processor_.frames().restartLongWindows(); }

void AudioAnalysisService::resetTransferAverages() { processor_.frames().resetTransferAverages(); }

// ---- settings ----

void AudioAnalysisService::setFftSize(int size) {
    // Normalised before the comparison, so that a request which comes out at the current size
    // clears nothing.
    const int n = AnalysisFftConfig::normalize(size);
    if (n == fftSize()) return;
    if (running_) {
        log(QString("Ignoring FFT size change while analysis is running (requested=%1 current=%2)").arg(n).arg(fftSize()));
        return;
    }
    log(QString("FFT size changed: %1 -> %2").arg(fftSize()).arg(n));
    processor_.settings().frame.fftSize = n;
    processor_.clearBlockBuffers();
    processor_.clearServiceReference();
    processor_.resetRightInputAlignment();
    delay_.setSizes(n, sampleRate_);
    resetStreamingDelay();
    resetTransferAverages();
    processor_.frames().forgetAverageUpdateTime();
    processor_.frames().resetSpectrumOnlyAverage();
}

void AudioAnalysisService::setTransferFunctionAveragingTau(double seconds) {
    // std::clamp would let NaN through, since every comparison with it is false; it becomes 0
    // here, while infinity ends at 10.
    processor_.settings().frame.averagingTauSeconds = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, 10.0);
}

void AudioAnalysisService::setTransferFunctionOctaveSmoothingDivisions(int divisions) {
    const int n = std::clamp(divisions, 0, 48);
    processor_.settings().frame.magnitudeSmoothingDivisions = n;
    processor_.settings().frame.complexSmoothingDivisions = n;
}

void AudioAnalysisService::setAnalysisMode(AnalysisMode mode) {
    if (mode == analysisMode()) return;
    log(QString("Analysis mode changed: %1 -> %2").arg(str(toString(analysisMode())), str(toString(mode))));
    processor_.settings().mode = mode;
    resetTransferAverages();
    processor_.frames().resetSpectrumOnlyAverage();
    resetStreamingDelay();
    // Runs after the new mode is stored, as setReferenceEnabled() checks it. The simple mode
    // switches the reference off; leaving it selects the right input but does not switch the
    // reference on again, which takes a call of its own.
    if (mode == AnalysisMode::rtaSimple) setReferenceEnabled(false);
    else setReferenceSource(AudioReferenceSource::inputRight);
}

void AudioAnalysisService::setReferenceEnabled(bool enabled) {
    if (enabled && analysisMode() == AnalysisMode::rtaSimple) {
        log(QString("Reference enable request ignored in rtaSimple mode (source=%1)").arg(str(toString(referenceSource()))));
        return;
    }
    if (enabled == referenceEnabled()) return;
    processor_.settings().referenceEnabled = enabled;
    log(QString("Reference enabled set to: %1 (source=%2)").arg(flag(enabled), str(toString(referenceSource()))));
    resetStreamingDelay();
    if (enabled && referenceSource() == AudioReferenceSource::serviceStream) startListeningToReference();
    else stopListeningToReference();
    // Comes last because the choice is read from the settings stored above; on a running analysis
    // this may reopen the capture.
    followDuplexChoice();
}

void AudioAnalysisService::setReferenceSource(AudioReferenceSource source) {
    if (source == referenceSource()) return;
    log(QString("Reference source changed: %1 -> %2").arg(str(toString(referenceSource())), str(toString(source))));
    processor_.settings().referenceSource = source;
    processor_.resetRightInputAlignment();
    resetStreamingDelay();
    resetLongWindows();
    if (referenceEnabled()) {
        if (source == AudioReferenceSource::serviceStream) startListeningToReference();
        else stopListeningToReference();
    }
    followDuplexChoice();
}

void AudioAnalysisService::setInputDevice(const QString& identifier, const QString& label) {
    // Only the identifier counts, so a new label for the same device does not interrupt a running
    // capture.
    const bool changed = !inputDevice_ || inputDevice_->identifier != identifier;
    inputDevice_ = InputDeviceChoice{identifier, label};
    log(QString("Input device set to: %1 (%2)").arg(label, identifier));
    if (changed && running_) reopenCapture();
}

void AudioAnalysisService::clearInputDevice() {
    const bool changed = inputDevice_.has_value();
    inputDevice_.reset();
    if (changed && running_) reopenCapture();
}

void AudioAnalysisService::setMeasurementInputSide(ChannelSide side) {
    processor_.settings().measurementSide = side;
    log("Measurement input side set to: " + sideName(side));
    // Another side means another signal path, so the delay found and the long windows no longer
    // apply.
    resetStreamingDelay();
    resetLongWindows();
}

void AudioAnalysisService::setReferenceInputSide(ChannelSide side) {
    processor_.settings().referenceSide = side;
    log("Reference input side set to: " + sideName(side));
    resetStreamingDelay();
    resetLongWindows();
}

void AudioAnalysisService::setReferenceAlignmentSamples(int samples, int rate) {
    // Any value but 0 counts as set by hand and ends the automatic alignment; 0 gives it back.
    alignmentByHand_ = samples != 0;
    applyAlignmentSamples(samples, rate);
}

bool AudioAnalysisService::aligningByItself() const {
    const auto& s = processor_.settings();
    return running_ && duplexCapture_ && !alignmentByHand_ && s.mode == AnalysisMode::tfDual && s.referenceEnabled &&
           s.referenceSource == AudioReferenceSource::serviceStream;
}

// Takes a new finding and settles three things in turn: whether the applied alignment holds,
// whether the duplex stream must be restarted, and whether the finding becomes the new alignment.
// The last needs two findings in a row that differ from the applied value and lie within a sample
// of each other: with 0 applied, 480 and then 481 applies 481, while 480 and then 900 only
// remembers the 900.
void AudioAnalysisService::followFoundDelay() {
    if (!aligningByItself()) return;
    const auto& latest = delay_.comparisonHistory().latest();
    const auto it = latest.find(delay_.alignmentCalculation());
    if (it == latest.end() || !it->second) {
        foundDelaySamples_.reset();
        alignmentHeld_ = false;
        restartDuplexWhenLagRunsAway(0, false);
        return;
    }
    // The blocks hand the estimation unaligned pairs: the reading plus the applied alignment is the delay.
    const long long found = std::llround((*it->second + referenceAlignmentMilliseconds_ / 1000.0) * sampleRate_);
    // At 48000 Hz, a reading of 0.5 ms behind an applied 10 ms gives 504 found against 480
    // applied.
    const long long applied = referenceAlignmentSamples();
    // The inputs cannot come before the noise that reaches them: a negative delay (a lag past the finder's
    // range reads as one) is no finding.
    if (found < 0) {
        foundDelaySamples_.reset();
        alignmentHeld_ = false;
        restartDuplexWhenLagRunsAway(0, false);
        return;
    }
    // Averages that took blocks at another delay are not the path's.
    if (std::llabs(found - applied) > 1) resetTransferAverages();
    const bool wasHeld = alignmentHeld_;
    // A finding a sample off the held delay while the blocks still read the held lag clearly: the path's delay lies
    // between two samples and the finder's rounding goes either way. A slip of a sample shows in the blocks.
    const bool rounding = wasHeld && std::llabs(found - applied) == 1 && recentBlocksReadTheHeldLag();
    alignmentHeld_ = found == applied || rounding;
    // The finding read a stretch that ended a moment ago: the blocks since then may have moved on already.
    if (alignmentHeld_ && !wasHeld) {
        // The check also fills heldBlockLag_ with the median lag of the recent blocks, the mark by
        // which watchAlignment() judges each later one.
        bool enough = false;
        if (!recentBlocksAgree(heldBlockLag_, enough)) {
            alignmentHeld_ = false;
            if (enough) log("Reference alignment not held: the blocks of the last second read no lag of their own or different ones");
        }
    }
    if (alignmentHeld_ && !wasHeld) {
        // From a changed count watchAlignment() can tell that the noise went off and came back
        // between two blocks, even though it is on at both.
        if (duplex_) heldNoiseStarts_ = duplex_->noiseStarts();
        // Held again after a drop, on the same delay: what the averages took in before this finding (the
        // noise coming back, a jump) is not the path's, and their smoothing would take seconds to forget it.
        if (averagesSinceDrop_) resetTransferAverages();
        averagesSinceDrop_ = false;
    }
    // Comes before the finding is stored, because the restart check compares it with the one
    // before, still in foundDelaySamples_.
    if (restartDuplexWhenLagRunsAway(found, true)) return;
    if (rounding) {
        // Forgotten, so that two roundings to the same side do not pass for two findings in
        // agreement and shift the alignment by a sample.
        foundDelaySamples_.reset();
        return;
    }
    // Both findings away from the applied delay, and together: a reading that wavers by a sample around
    // the applied one changes nothing.
    const bool agreed = foundDelaySamples_ && *foundDelaySamples_ != applied && std::llabs(found - *foundDelaySamples_) <= 1;
    foundDelaySamples_ = found;
    if (!agreed || found == applied) return;
    log(QString("Reference alignment found: %1 samples").arg(found));
    // Applying drops the hold and restarts the estimation. Transfer frames flow again only after a
    // later finding, measured behind the new alignment, has matched it.
    applyAlignmentSamples(static_cast<int>(found), sampleRate_);
    emit referenceAlignmentFound(referenceAlignmentSamples(), sampleRate_);
}

// Restarts the duplex stream when its lag has grown close to the end of the search range, or when
// no delay has held for kDuplexLostRestart. True tells the caller that the finding belongs to a
// stream that is gone. With the noise off there is nothing to find, so the time without a delay
// does not count.
bool AudioAnalysisService::restartDuplexWhenLagRunsAway(long long found, bool foundAny) {
    if (!duplex_ || !duplex_->isNoiseOn()) {
        alignmentLostAt_.reset();
        return false;
    }
    const Millis now = scheduler_.now();
    // The first delay held on this stream is the mark from which its growth is measured below.
    if (alignmentHeld_ && !firstHeldDelaySamples_) firstHeldDelaySamples_ = found;
    if (alignmentHeld_) restartedUnheld_ = false;
    // A reading a sample off the applied delay still counts as holding it, and one within a millisecond of
    // the one before as a lag the finder follows while it settles (a restart would only start that again).
    const bool following = foundAny && foundDelaySamples_ && std::llabs(found - *foundDelaySamples_) <= sampleRate_ / 1000;
    // The allowed step of a millisecond is 48 samples at 48000 Hz. A reading of 530 after one of
    // 500 counts as following and clears the time of loss; one of 600 does not, unless it lies
    // within a sample of the applied delay.
    if ((foundAny && std::llabs(found - referenceAlignmentSamples()) <= 1) || following) alignmentLostAt_.reset();
    else if (!alignmentLostAt_) alignmentLostAt_ = now;
    // Two findings in a row beyond three quarters of the range, and grown since the start by more than a
    // sixteenth of it: a path whose own delay is that long does not restart over and over.
    const long long range = std::llround(kDelaySearchSeconds * sampleRate_);
    // Take a range of 48000 samples, with 36000 as three quarters and 3000 as a sixteenth. A first
    // held delay of 1000 puts the edge at 36000, and one of 40000 puts it at 43000, so a long path
    // is left alone until it has grown by more than 3000.
    const long long edge = std::max(range * 3 / 4, firstHeldDelaySamples_.value_or(range) + range / 16);
    const bool nearEdge = foundAny && firstHeldDelaySamples_ && found > edge && foundDelaySamples_ && *foundDelaySamples_ > edge;
    // Lost since a delay held, or never found since the stream started: the latter restarts only once,
    // so that a path that carries no noise back does not restart over and over.
    const bool lost = alignmentLostAt_ && now - *alignmentLostAt_ >= kDuplexLostRestart &&
                      (firstHeldDelaySamples_ || !restartedUnheld_);
    if (!nearEdge && !lost) return false;
    // Marks a restart made without any delay held; the next hold, or the release of the capture,
    // clears it.
    if (!firstHeldDelaySamples_) restartedUnheld_ = true;
    log(nearEdge ? QString("The duplex's lag grew to %1 samples: restarting the duplex stream").arg(found)
                 : QString("No delay held for %1 ms (last reading: %2): restarting the duplex stream")
                       .arg((now - *alignmentLostAt_).count())
                       .arg(foundAny ? QString::number(found) + " samples" : QString("none")));
    // What was learnt from the old stream is forgotten before the restart, since the new one may
    // run with a different lag, and buffered blocks must not join sound from both.
    firstHeldDelaySamples_.reset();
    alignmentLostAt_.reset();
    foundDelaySamples_.reset();
    processor_.clearBlockBuffers();
    resetStreamingDelay();
    resetTransferAverages();
    if (!duplex_->restart()) detach(stopAfterCaptureLoss("The duplex stream did not start again"), "audio_analysis");
    return true;
}

// Judges the latest block against the held alignment and returns whether its frame may go on. An
// agreeing block clears the count of disagreeing ones and adds to the usual values later blocks
// are measured by. A disagreeing one is refused, and the second in a row drops the alignment, so a
// single odd block costs frames but not the hold.
bool AudioAnalysisService::watchAlignment() {
    // Without the noise there is nothing to align, and averages from before it went are not taken on after:
    // the delay is found again once it is back.
    if (duplex_ && (!duplex_->isNoiseOn() || duplex_->noiseStarts() != heldNoiseStarts_)) {
        log("Reference alignment dropped: the noise went off");
        loseAlignment();
        return false;
    }
    const TransferFrameBuilder& frames = processor_.frames();
    const std::optional<double> agreement = frames.phaseAgreement();
    const std::optional<BlockLag> lag = frames.blockLag();
    const bool clear = lag && lag->clear;
    // Without a clear lag this stays false until enough clear blocks have set the usual phase
    // agreement. From then on half the average is enough: 0.4 where 0.8 is usual.
    bool agrees = false;
    if (clear) {
        // Against a held lag of 12.0 samples, 12.4 agrees and 12.5 does not.
        agrees = heldBlockLag_ && std::abs(lag->samples - *heldBlockLag_) < 0.5;
    } else if (agreement && agreementCount_ >= kClearBlocksBeforeAgreement) {
        // A block without a lag of its own is judged only against blocks that read the held lag: after a jump
        // further than a block sees, the blocks are noise to one another, and as they overlap by half they keep
        // each other's phase a little; and only once a few did, for the block across the jump still reads the held
        // lag and would set the measure alone.
        agrees = *agreement >= agreementSum_ / agreementCount_ / 2;
    }
    if (agrees) {
        disagreeingBlocks_ = 0;
        // The block after a glitch holds the other half of it.
        if (std::exchange(afterGlitch_, false)) {
            resetTransferAverages();
            return false;
        }
        // The lag can be right while the block itself is spoilt. Its mismatch must pass both a
        // fixed floor and a multiple of the usual one, because with a tiny usual value the
        // multiple alone would take every slight rise for a glitch.
        const std::optional<double> mismatch = frames.blockMismatch();
        if (mismatch && mismatchCount_ >= kClearBlocksBeforeAgreement &&
            *mismatch > std::max(kGlitchMismatchFloor, kGlitchMismatchTimesUsual * mismatchSum_ / mismatchCount_)) {
            log(QString("Reference alignment kept, averages started again: a block at the held lag %1 unexplained, usually %2")
                    .arg(*mismatch, 0, 'f', 4)
                    .arg(mismatchSum_ / mismatchCount_, 0, 'f', 4));
            resetTransferAverages();
            // Makes the next agreeing block start the averages once more. Returning here also
            // keeps the spoilt block out of the sums that define the usual mismatch.
            afterGlitch_ = true;
            return false;
        }
        if (mismatch) {
            mismatchSum_ += *mismatch;
            ++mismatchCount_;
        }
        if (clear && agreement) {
            agreementSum_ += *agreement;
            ++agreementCount_;
        }
        return true;
    }
    if (++disagreeingBlocks_ < 2) return false;
    if (clear)
        log(QString("Reference alignment lost: a block at %1 samples from the held lag")
                .arg(lag->samples - heldBlockLag_.value_or(0.0), 0, 'f', 2));
    else
        log(QString("Reference alignment lost: phase agreement %1 of %2")
                .arg(agreement.value_or(0.0), 0, 'f', 2)
                .arg(agreementSum_ / std::max(agreementCount_, 1), 0, 'f', 2));
    loseAlignment();
    return false;
}

void AudioAnalysisService::noteBlockLag() {
    const Millis now = scheduler_.now();
    std::erase_if(recentBlockLags_, [&](const auto& entry) { return now - entry.first > kBlockLagMemory; });
    const std::optional<BlockLag> lag = processor_.frames().blockLag();
    if (!lag) return;
    // A block without a clear lag is kept with an empty value, because recentBlocksAgree() counts
    // it among the blocks seen.
    recentBlockLags_.emplace_back(now, lag->clear ? std::optional<double>(lag->samples) : std::nullopt);
}

// Tells whether the clear lags of the recent blocks lie within half a sample of their median,
// which is handed out as the lag. enough separates two kinds of failure: false means fewer than
// three blocks were seen, true that they gave no common lag.
bool AudioAnalysisService::recentBlocksAgree(std::optional<double>& lag, bool& enough) const {
    lag.reset();
    const Millis now = scheduler_.now();
    // The stretch reaches further back when the last delay job read older sound, so that the
    // blocks checked cover what the finding was made from.
    Millis from = now - kBlockLagStretch;
    if (const auto job = delay_.lastJobStart())
        from = std::min(from, *job - StreamingDelayEstimation::retentionSpan(fftSize(), sampleRate_));
    std::vector<double> lags;
    int blocks = 0;
    for (const auto& entry : recentBlockLags_) {
        if (entry.first < from) continue;
        ++blocks;
        if (entry.second) lags.push_back(*entry.second);
    }
    enough = blocks >= 3;
    // A stretch where no block reads its own lag holds nothing the blocks after it could be checked by.
    if (!enough || lags.empty()) return false;
    // Puts the middle element in place without sorting the rest. An even count takes the upper of
    // the two middle ones: 11.9, 12.1, 12.2 and 12.3 give 12.2, and all four agree with it.
    std::nth_element(lags.begin(), lags.begin() + long(lags.size() / 2), lags.end());
    const double median = lags[lags.size() / 2];
    for (double l : lags)
        if (std::abs(l - median) >= 0.5) return false;
    lag = median;
    return true;
}

// Looks only at clear blocks of the last kBlockLagStretch. A single one half a sample or more away
// denies the held lag, and so does having too few of them: silence is not taken as agreement.
bool AudioAnalysisService::recentBlocksReadTheHeldLag() const {
    if (!heldBlockLag_) return false;
    const Millis now = scheduler_.now();
    int clear = 0;
    for (const auto& entry : recentBlockLags_) {
        if (now - entry.first > kBlockLagStretch || !entry.second) continue;
        if (std::abs(*entry.second - *heldBlockLag_) >= 0.5) return false;
        ++clear;
    }
    return clear >= kClearBlocksBeforeAgreement;
}

void AudioAnalysisService::loseAlignment() {
    // Remembered for followFoundDelay(), which starts the averages afresh when the alignment is
    // held again.
    averagesSinceDrop_ = true;
    foundDelaySamples_.reset();
    resetStreamingDelay();
    resetTransferAverages();
    // The time of loss starts now unless it is already running; restartDuplexWhenLagRunsAway()
    // measures from it.
    if (duplex_ && duplex_->isNoiseOn() && !alignmentLostAt_) alignmentLostAt_ = scheduler_.now();
}

void AudioAnalysisService::applyAlignmentSamples(int samples, int rate) {
    // A rate below 1 stands for the rate of the current capture.
    const int r = rate < 1 ? sampleRate_ : rate;
    // A found delay keeps its sign: a negative one advances the reference.
    const int limit = static_cast<int>(std::lround(kMaxAlignmentSeconds * r));
    const int s = std::clamp(samples, -limit, limit);
    processor_.settings().referenceAlignmentSamples = s;
    referenceAlignmentMilliseconds_ = s * 1000.0 / r;
    // The hold and the noted block lags belong to the old alignment; blocks behind the new one
    // read a different lag and must not be judged together with them.
    alignmentHeld_ = false;
    recentBlockLags_.clear();
    log(QString("Reference alignment set to: %1 samples (%2 ms @ %3 Hz)")
            .arg(s)
            .arg(referenceAlignmentMilliseconds_, 0, 'f', 2)
            .arg(r));
    resetTransferAverages();
    restartStreamingDelayEstimation();
}

void AudioAnalysisService::setReferenceAlignmentMilliseconds(double milliseconds) {
    // Only a positive value counts as set by hand here, unlike in setReferenceAlignmentSamples(),
    // which also takes negative ones. Zero, a negative value or NaN gives the alignment back to
    // the automatic one.
    alignmentByHand_ = std::isfinite(milliseconds) && milliseconds > 0.0;
    // A value that is not a finite number counts as no alignment.
    const bool negative = milliseconds < 0.0;
    const double ms = std::isfinite(milliseconds) && milliseconds > 0.0 ? milliseconds : 0.0;
    referenceAlignmentMilliseconds_ = ms;
    processor_.settings().referenceAlignmentSamples = static_cast<int>(std::llround(ms * sampleRate_ / 1000.0));
    log(QString("Reference alignment set to: %1 ms (%2 samples)%3")
            .arg(ms, 0, 'f', 2)
            .arg(referenceAlignmentSamples())
            .arg(negative ? " (negative input clamped to 0)" : ""));
    resetTransferAverages();
    restartStreamingDelayEstimation();
}

void AudioAnalysisService::setLongWindowsEnabled(bool enabled) {
    if (enabled == longWindowsEnabled()) return;
    processor_.settings().frame.longWindowsEnabled = enabled;
    // The windows start afresh in both directions, so that switching them on does not continue
    // from sound taken in before they were switched off.
    resetLongWindows();
}

void AudioAnalysisService::setMeasurementCalibration(std::optional<MicrophoneCalibrationProfile> profile) {
    measurementCalibration_ = std::move(profile);
    auto& calibration = processor_.settings().frame.calibration;
    if (!measurementCalibration_) {
        calibration.reset();
        return;
    }
    // The function carries its own copy of the profile, so it does not depend on
    // measurementCalibration_, which the next call replaces. A new object is put in place each
    // time; the one in use before is not altered.
    calibration = std::make_shared<CalibrationCorrection>(
        [profile = *measurementCalibration_](double hz) { return profile.correctionAt(hz); });
}

void AudioAnalysisService::clearMeasurementMicrophoneCalibration() { setMeasurementCalibration(std::nullopt); }

void AudioAnalysisService::setDelayCalculation(DelayCalculationId id) {
    // The estimation starts again only when the call reports true, so a request that changes
    // nothing need not cost the findings gathered so far.
    if (delay_.setCalculation(id)) restartStreamingDelayEstimation();
}

void AudioAnalysisService::setStreamingDelayEstimationEnabled(bool enabled) {
    if (delay_.setEnabled(enabled)) restartStreamingDelayEstimation();
}

void AudioAnalysisService::restartStreamingDelayEstimation() { delay_.restart(); }

}  // namespace quorvalen
