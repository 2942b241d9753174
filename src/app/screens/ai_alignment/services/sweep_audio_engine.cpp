/*
 * Runs one sweep measurement as a detached coroutine: it writes the sweep file, plays a short
 * burst to test the level, records and analyses two or three passes, and emits the averaged curve.
 * Every recording goes through playAndRecord, while trackedStop and trackedPrepare queue stops and
 * file writes one behind the other. The engine can be destroyed while a coroutine is suspended, so
 * members are touched only after a liveness check, and the io object is held by its own shared
 * pointer. Cancellation ends a run quietly; other failures leave a text in lastError_ and emit the
 * failed stage.
 */
#include "screens/ai_alignment/services/sweep_audio_engine.h"

#include <QDebug>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <coroutine>
#include <memory>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/ai_alignment/services/sweep_analysis_worker.h"
#include "screens/ai_alignment/services/sweep_averaging.h"

namespace quorvalen {

namespace {

// Two passes are the least that can be compared with each other. The third is played only when the
// first two disagree or when a recording came out short.
constexpr int kPassesNeeded = 2;
constexpr int kPassesAtMost = 3;

// The messages are functions rather than constants, so the language is picked at the moment of the
// failure.
QString couldNotAnalyzeText() {
    return currentL10n().pick(QStringLiteral("Could not analyze the sweep"),
                              QStringLiteral("No se pudo analizar el barrido"),
                              QStringLiteral("Não foi possível analisar a varredura"));
}

QString incompleteText() {
    return currentL10n().pick(
        QStringLiteral("The recording did not cover the whole sweep. Tap Measure again and avoid touching the "
                       "phone during the sweep."),
        QStringLiteral("La grabación no cubrió todo el barrido. Toca Medir de nuevo y evita tocar el teléfono "
                       "durante el barrido."),
        QStringLiteral("A gravação não cobriu toda a varredura. Toque em Medir novamente e evite tocar no telefone "
                       "durante a varredura."));
}

QString notRepeatedText() {
    return currentL10n().pick(QStringLiteral("The sweeps did not repeat. Measure again."),
                              QStringLiteral("Los barridos no se repitieron. Mide de nuevo."),
                              QStringLiteral("As varreduras não se repetiram. Meça novamente."));
}

QString deviceLostText() {
    return currentL10n().pick(
        QStringLiteral("The audio device went away: the sweep stopped. Measure again once it is back."),
        QStringLiteral("El dispositivo de audio se desconectó: el barrido se detuvo. Mide de nuevo cuando vuelva."),
        QStringLiteral("O dispositivo de áudio se desconectou: a varredura parou. Meça novamente quando ele voltar."));
}

// A failure of the running recording or its playback, which cuts the pass's waits short.
class PassFailure : public std::enable_shared_from_this<PassFailure> {
public:
    explicit PassFailure(Scheduler& scheduler) : scheduler_(scheduler) {}

    bool failed() const { return failed_; }
    const QString& detail() const { return detail_; }
    // The waiting pass goes on from the event loop, not from inside the failing device's handler.
    void fail(const QString& detail) {
        // The first failure wins: a later one changes neither the flag nor the text.
        if (failed_) return;
        failed_ = true;
        detail_ = detail;
        // With no pass waiting, the flag alone is enough, since the next Pause finds it in
        // await_ready and does not suspend.
        if (!waiting_) return;
        timer_.cancel();
        // This replaces the running delay with a zero one. The weak pointer lets the callback do
        // nothing if the watch is gone by then.
        timer_ = scheduler_.singleShot(Millis(0), [weak = weak_from_this()] {
            if (const std::shared_ptr<PassFailure> watch = weak.lock()) watch->resume();
        });
    }

    // co_await pauseUnlessFailed(watch, delay): true when the failure came first.
    struct Pause {
        std::shared_ptr<PassFailure> watch;
        Millis delay;
        bool await_ready() const noexcept { return watch->failed_; }
        void await_suspend(std::coroutine_handle<> handle) {
            watch->waiting_ = handle;
            // The normal end of the delay. Both this timer and the one from fail() lead to
            // resume(), so whichever fires first continues the pass.
            watch->timer_ = watch->scheduler_.singleShot(delay, [watch = watch] { watch->resume(); });
        }
        bool await_resume() const noexcept { return watch->failed_; }
    };

private:
    // The handle is taken out of waiting_ before it is resumed. The coroutine is thus resumed once
    // per pause, and it may store a new handle in waiting_ during this very call when it reaches
    // its next pause.
    void resume() {
        timer_.cancel();
        if (const std::coroutine_handle<> handle = std::exchange(waiting_, {})) handle.resume();
    }

    Scheduler& scheduler_;
    bool failed_ = false;
    QString detail_;
    std::coroutine_handle<> waiting_;
    TimerHandle timer_;
};

PassFailure::Pause pauseUnlessFailed(const std::shared_ptr<PassFailure>& watch, Millis delay) { return {watch, delay}; }

QString badStateText(const QString& message) {
    return currentL10n().pick(QStringLiteral("Bad state: "), QStringLiteral("Estado no válido: "),
                              QStringLiteral("Estado inválido: ")) +
           message;
}

// A step that resumes after the engine went away ends like a cancelled one.
void ensureAlive(const QPointer<SweepAudioEngine>& self) {
    if (!self) throw CaptureCancelled();
}

// For use after a co_await, before members are touched. Liveness comes first; a destroyed engine
// and a cancelled signal both lead to the silent exit in captureSequence.
void check(const QPointer<SweepAudioEngine>& self, const CaptureSignal& signal) {
    ensureAlive(self);
    signal.throwIfCancelled();
}

// Root mean square of the last count samples, or of all of them when there are fewer. An empty
// recording gives 0.0 instead of a division by zero.
double rmsOf(const std::vector<double>& samples, std::size_t count) {
    count = std::min(count, samples.size());
    if (count == 0) return 0.0;
    double sum = 0.0;
    for (std::size_t i = samples.size() - count; i < samples.size(); ++i) sum += samples[i] * samples[i];
    return std::sqrt(sum / double(count));
}

// Full scale 1.0 gives 0 dB, 0.1 gives -20 and 0.01 gives -40. The logarithm has no finite value
// at zero, so silence gets a fixed -120.
double sweepDbfs(double rms) { return rms > 1e-12 ? 20.0 * std::log10(rms) : -120.0; }

// Waits for an earlier step to be over, whatever its outcome, so that one failed step does not
// fail those queued behind it. The completion is taken by value and stays in the coroutine frame
// even if the engine's member is replaced meanwhile.
QCoro::Task<void> awaitIgnoringFailure(SharedCompletion<void> completion) {
    try {
        co_await completion.future();
    } catch (...) {
    }
}

}  // namespace

SweepAudioEngine::SweepAudioEngine(Scheduler& scheduler, std::shared_ptr<SweepAudioIo> io, Analyzer analyzer,
                                   QObject* parent)
    : StagedEngine(parent),
      scheduler_(scheduler),
      io_(std::move(io)),
      analyze_(std::move(analyzer)),
      baseSweep_(generateSweep()),
      playbackSweep_(baseSweep_) {
    // The default analyzer captures a copy of the settings and not the engine, so an analysis
    // still running does not depend on the engine's lifetime.
    if (!analyze_)
        analyze_ = [config = config_](std::vector<double> recorded, SweepSignal sweep) {
            return analyzeSweepAsync(std::move(recorded), std::move(sweep), config);
        };
    // Nothing is pending at the start. Left open, these two would make the first start and the
    // first file write wait forever.
    pendingStop_.complete();
    pendingFile_.complete();
}

SweepAudioEngine::~SweepAudioEngine() = default;

QCoro::Task<void> SweepAudioEngine::initialize(AudioDeviceProvider* provider) {
    io_->setDeviceProvider(provider);
    co_return;
}

// The limit itself counts as heard: -40.0 passes and -40.1 does not. The result goes into the
// final report; a burst that was not heard does not stop the passes.
SweepSoundCheckReport SweepAudioEngine::soundCheckReport(double burstRmsDbfs) {
    return {{burstRmsDbfs}, burstRmsDbfs >= kBurstHeardDbfs};
}

// Waits for a stop still under way, then launches the sequence and returns without waiting for its
// result, which arrives through stages and frames. measuring_ stays true after the sequence ends,
// so stopMeasurement has to be called before another start takes effect.
QCoro::Task<void> SweepAudioEngine::startMeasurement(const CaptureSignal& original) {
    // The caller's reference may not outlive the first suspension, so the coroutine keeps its own
    // held signal.
    HeldCaptureSignal signal(original);
    if (measuring_ || disposed_) co_return;
    QPointer<SweepAudioEngine> self(this);
    auto stopped = awaitIgnoringFailure(pendingStop_);
    co_await std::move(stopped);
    ensureAlive(self);
    signal.throwIfCancelled();
    // Asked again because another start or a dispose may have run during the wait.
    if (measuring_ || disposed_) co_return;
    measuring_ = true;
    lastError_.reset();
    clipped_ = false;
    detach(captureSequence(signal), "sweep_engine");
}

// Stops the devices, but the running sequence does not read measuring_: it ends through its
// capture signal, which the caller cancels separately.
QCoro::Task<void> SweepAudioEngine::stopMeasurement() {
    measuring_ = false;
    co_await trackedStop();
}

// The flags are set before the first suspension, so a start that is waiting in its queue sees them
// and returns. The streams are closed last, and only if the engine still exists.
QCoro::Task<void> SweepAudioEngine::dispose() {
    disposed_ = true;
    measuring_ = false;
    std::shared_ptr<SweepAudioIo> io = io_;
    QPointer<SweepAudioEngine> self(this);
    co_await io->dispose();
    if (self) closeStreams();
}

// Puts its own link at the end of the queue, waits for the previous one, then stops playback
// before recording. After the first suspension it uses locals alone, so it can finish without the
// engine.
QCoro::Task<void> SweepAudioEngine::trackedStop() {
    SharedCompletion<void> link;
    const SharedCompletion<void> previous = std::exchange(pendingStop_, link);
    std::shared_ptr<SweepAudioIo> io = io_;
    auto before = awaitIgnoringFailure(previous);
    co_await std::move(before);
    co_await io->stopPlayback();
    co_await io->stopRecording();
    link.complete();
}

// Queues file writes in the same way, because the burst and the sweep take turns with one playback
// file. The link completes on failure too, otherwise the next write would never begin.
QCoro::Task<QString> SweepAudioEngine::trackedPrepare(SweepSignal sweep) {
    SharedCompletion<void> link;
    const SharedCompletion<void> previous = std::exchange(pendingFile_, link);
    std::shared_ptr<SweepAudioIo> io = io_;
    auto before = awaitIgnoringFailure(previous);
    co_await std::move(before);
    try {
        auto prepared = io->prepareSweepFile(std::move(sweep));
        QString path = co_await std::move(prepared);
        link.complete();
        co_return path;
    } catch (...) {
        link.complete();
        throw;
    }
}

// Each pass ends in one of three ways: a short recording is skipped, a missing analysis ends the
// whole run, and a good analysis is kept under its pass number. Two agreeing passes end the loop
// early.
QCoro::Task<void> SweepAudioEngine::captureSequence(HeldCaptureSignal signal) {
    QPointer<SweepAudioEngine> self(this);
    std::shared_ptr<SweepAudioIo> io = io_;
    try {
        co_await io->configureSession();
        check(self, signal);
        auto prepared = preparePlaybackSweep(signal);
        co_await std::move(prepared);
        check(self, signal);
        emitStage(CaptureProgress::plain(CapturePhase::levelCheck));
        auto burst = playBurst(signal);
        const SweepSoundCheckReport soundCheck = co_await std::move(burst);

        std::vector<SweepAnalysis> analyses;
        std::vector<int> passNumbers;
        int incomplete = 0;
        for (int j = 0; j < kPassesAtMost; ++j) {
            check(self, signal);
            if (j > 0) {
                co_await scheduler_.sleep(kPassPause);
                check(self, signal);
            }
            const int pass = j + 1;
            // Passes 1 and 2 are shown as "of 2", a third as "of 3". Overall progress therefore
            // runs from 0 to 0.5, then 0.5 to 1, and a third pass covers 0.67 to 1.
            const int count = pass <= kPassesNeeded ? kPassesNeeded : kPassesAtMost;
            const bool last = pass == kPassesAtMost;
            if (!signal.isCancelled()) emitStage(CaptureProgress::sweeping(pass, count, 0.0, last));
            // Called from the timer inside playAndRecord, so it checks both the engine and the
            // signal before emitting.
            auto onWithin = [self, signal, pass, count, last](double fraction) {
                if (self && !signal.isCancelled()) self->emitStage(CaptureProgress::sweeping(pass, count, fraction, last));
            };
            auto played = playAndRecord(signal, double(j) / count, 1.0 / count, std::nullopt, onWithin, std::nullopt);
            Recording recording = co_await std::move(played);
            check(self, signal);
            if (!recording.complete) {
                ++incomplete;
                qInfo().noquote() << QStringLiteral("sweep_engine: pass %1 recorded %2 samples, too few")
                                         .arg(pass)
                                         .arg(recording.samples.size());
                // A short pass uses up one of the three attempts. If pass 2 is short, passes 1 and
                // 3 can still make the pair, and passNumbers then holds 1 and 3.
                continue;
            }
            emitStage(CaptureProgress::plain(CapturePhase::analyzing));
            // The reference has the rate the recorder really delivered, which may differ from the
            // rate of the played file.
            const SweepSignal analysisSweep = analysisSweep_ ? *analysisSweep_ : playbackSweep_;
            auto analysed = analyze_(std::move(recording.samples), analysisSweep);
            const std::optional<SweepAnalysis> analysis = co_await std::move(analysed);
            ensureAlive(self);
            if (!analysis) throw SweepStateError(couldNotAnalyzeText().toStdString());
            qInfo().noquote() << QStringLiteral("sweep_engine: pass %1 peak %2 dBFS, latency %3 s")
                                     .arg(pass)
                                     .arg(analysis->peakDbfs, 0, 'f', 1)
                                     .arg(analysis->latencySeconds, 0, 'f', 4);
            analyses.push_back(*analysis);
            passNumbers.push_back(pass);
            // The spread between the passes is tested once there are two. Within the threshold the
            // loop ends, so a third pass is not played; a ruler without a value counts as 0.0.
            if (int(analyses.size()) >= kPassesNeeded &&
                averageSweepAnalyses(analyses).repeatRulerDb.value_or(0.0) <= kSweepRepeatThresholdDb)
                break;
        }
        // Fewer than two analyses after three attempts means that at least two recordings were
        // short.
        if (int(analyses.size()) < kPassesNeeded) {
            if (incomplete > 0) throw IncompleteRecording(incompleteText().toStdString());
            throw SweepStateError(couldNotAnalyzeText().toStdString());
        }
        const PairRulers rulers = pairRulersOf(analyses);
        // The kept values are indexes into analyses, not pass numbers: with passes 1 and 3
        // analysed, index 1 stands for pass 3.
        const std::vector<int> kept = sweepsThatRepeat(rulers);
        if (kept.empty()) throw SweepsDidNotRepeat(notRepeatedText().toStdString());
        std::vector<SweepAnalysis> repeating;
        for (int index : kept) repeating.push_back(analyses[std::size_t(index)]);
        const SweepAnalysis averaged = averageSweepAnalyses(repeating);
        // After an analysis only liveness was checked, so a cancel that arrived during the last
        // one is caught here, before the final curve goes out.
        check(self, signal);
        const SweepCaptureReport report{reportSweepPasses(analyses, passNumbers, kept, rulers), soundCheck};
        emitFinal(averaged, report);
    } catch (const CaptureCancelled&) {
    } catch (const std::exception& error) {
        // An error that surfaces after a cancel or after the engine's end is dropped, so the user
        // sees no failure for a run that was given up.
        if (!self || signal.isCancelled()) co_return;
        const QString message = QString::fromUtf8(error.what());
        // The text is stored before the failed stage is emitted, so a listener can call
        // takeError() from its handler.
        self->lastError_ = dynamic_cast<const SweepStateError*>(&error) ? badStateText(message) : message;
        qWarning().noquote() << "sweep_engine: capture failed: " + *self->lastError_;
        self->emitStage(CaptureProgress::plain(CapturePhase::failed));
    }
}

// Reuses the file on disk when it still holds the sweep for the wanted band; otherwise generates
// the sweep and writes it. Without a chosen band, the base sweep's own limits are the wanted ones.
QCoro::Task<void> SweepAudioEngine::preparePlaybackSweep(HeldCaptureSignal signal) {
    QPointer<SweepAudioEngine> self(this);
    const SweepBand wanted = sweepBand_ ? *sweepBand_ : SweepBand{baseSweep_.startHz, baseSweep_.endHz};
    if (playbackFilePath_ && !playbackFileStale_ && playbackSweep_.startHz == wanted.startHz &&
        playbackSweep_.endHz == wanted.endHz)
        co_return;
    if (!sweepBand_) {
        playbackSweep_ = baseSweep_;
    } else {
        SweepParameters parameters = baseSweep_.parameters();
        parameters.startHz = wanted.startHz;
        parameters.endHz = wanted.endHz;
        playbackSweep_ = generateSweep(parameters);
    }
    auto prepared = trackedPrepare(playbackSweep_);
    const QString path = co_await std::move(prepared);
    check(self, signal);
    playbackFilePath_ = path;
    playbackFileStale_ = false;
}

// Plays a shortened sweep of at most 0.7 s, with the same band, rate and amplitude as the real
// one, and returns its level. It then writes the real sweep back, because the passes play from
// playbackFilePath_.
QCoro::Task<SweepSoundCheckReport> SweepAudioEngine::playBurst(HeldCaptureSignal signal) {
    QPointer<SweepAudioEngine> self(this);
    SweepParameters parameters;
    parameters.sampleRate = playbackSweep_.sampleRate;
    parameters.startHz = playbackSweep_.startHz;
    parameters.endHz = playbackSweep_.endHz;
    parameters.amplitude = playbackSweep_.amplitude;
    parameters.durationSeconds = std::min(playbackSweep_.durationSeconds, 0.7);
    parameters.tailSeconds = 0.1;
    const SweepSignal burst = generateSweep(parameters);

    // The exception is kept and thrown later, because co_await is not allowed inside a catch block
    // and the sweep file has to be restored first.
    std::exception_ptr failure;
    double level = -120.0;
    try {
        // The burst's file takes the playback file's place from here on.
        playbackFileStale_ = true;
        auto prepared = trackedPrepare(burst);
        const QString path = co_await std::move(prepared);
        ensureAlive(self);
        // Offset and span are zero and there is no progress callback, so the burst sends level
        // frames but leaves the progress at 0.
        auto played = playAndRecord(signal, 0.0, 0.0, path, {}, burst);
        const Recording recording = co_await std::move(played);
        check(self, signal);
        // Clipping during the burst must not mark the passes that follow.
        clipped_ = false;
        level = sweepDbfs(rmsOf(recording.samples, recording.samples.size()));
    } catch (...) {
        failure = std::current_exception();
    }
    // The sweep file is restored even when the burst failed. After a cancel this is skipped, and
    // the stale flag makes the next preparePlaybackSweep write the file again.
    if (self && !signal.isCancelled()) {
        try {
            auto prepared = trackedPrepare(self->playbackSweep_);
            const QString path = co_await std::move(prepared);
            ensureAlive(self);
            playbackFilePath_ = path;
            playbackFileStale_ = false;
        } catch (...) {
            // The burst's own failure comes first; a failed restore is reported only when the
            // burst went well.
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
    qInfo().noquote() << QStringLiteral("sweep_engine: sound-check burst at %1 dBFS").arg(level, 0, 'f', 1);
    co_await scheduler_.sleep(kBurstPause);
    check(self, signal);
    co_return soundCheckReport(level);
}

// Records, waits the pre-roll, plays the file, waits for its length plus the post-roll, stops both
// devices and returns the samples. Without an override, the sweep and the file are the engine's
// current ones.
QCoro::Task<SweepAudioEngine::Recording> SweepAudioEngine::playAndRecord(HeldCaptureSignal signal, double offset,
                                                                         double span, std::optional<QString> filePath,
                                                                         std::function<void(double)> onWithin,
                                                                         std::optional<SweepSignal> sweepOverride) {
    QPointer<SweepAudioEngine> self(this);
    std::shared_ptr<SweepAudioIo> io = io_;
    Scheduler& scheduler = scheduler_;
    const SweepSignal played = sweepOverride ? std::move(*sweepOverride) : playbackSweep_;
    const QString file = filePath ? *filePath : playbackFilePath_.value_or(QString());

    auto recordingStarted = io->startRecording(played.sampleRate, signal);
    const SweepRecordingSession session = co_await std::move(recordingStarted);
    ensureAlive(self);
    sampleRate_ = session.sampleRate;
    // The reference is generated again when the rate, length or band differs from the cached one.
    // A 48000 Hz sweep recorded at 44100 Hz gets a 44100 Hz reference. Later passes with the same
    // values reuse it.
    if (!analysisSweep_ || analysisSweep_->sampleRate != session.sampleRate ||
        analysisSweep_->durationSeconds != played.durationSeconds || analysisSweep_->startHz != played.startHz ||
        analysisSweep_->endHz != played.endHz) {
        SweepParameters parameters = played.parameters();
        parameters.sampleRate = session.sampleRate;
        analysisSweep_ = generateSweep(parameters);
    }

    auto samples = std::make_shared<std::vector<double>>();
    const double clipThreshold = config_.clipThreshold;
    // Samples sit in a shared vector because the timer below reads them too. Using the engine as
    // context object makes Qt drop the connection when the engine is destroyed. clipped_ stays set
    // for the rest of the run once a sample reaches the threshold.
    const QMetaObject::Connection chunks = QObject::connect(
        session.chunks.get(), &ByteChunkStream::chunk, this, [this, samples, clipThreshold](const QByteArray& bytes) {
            const std::vector<double> values = pcm16ToDoubles(bytes);
            for (double value : values)
                if (std::abs(value) >= clipThreshold) clipped_ = true;
            samples->insert(samples->end(), values.begin(), values.end());
        });
    // The recording or its playback failed (a device went away): the pass cannot measure.
    auto failure = std::make_shared<PassFailure>(scheduler);
    const QMetaObject::Connection failures = QObject::connect(
        session.chunks.get(), &ByteChunkStream::error, this, [failure](const QString& error) { failure->fail(error); });

    // Example: 96000 samples at 48000 Hz last 2 s, so duration is 2000 ms and the expected time is
    // 2000 + 250 + 300 = 2550 ms. The level window of 0.15 s is 7200 samples.
    const double seconds = double(played.samples.size()) / played.sampleRate;
    const Millis duration(roundHalfAway(seconds * 1000.0));
    const double expectedMs = double((duration + kPreRoll + kPostRoll).count());
    const Millis start = scheduler.now();
    const std::size_t window = std::size_t(roundHalfAway(session.sampleRate * 0.15));
    TimerHandle ticks = scheduler.repeating(kTick, [self, signal, samples, start, expectedMs, window, offset, span,
                                                    onWithin, &scheduler] {
        if (!self || signal.isCancelled()) return;
        // Clamped because starting the playback takes time of its own, so a tick can come after
        // the expected end.
        const double fraction = std::clamp(double((scheduler.now() - start).count()) / expectedMs, 0.0, 1.0);
        // The position within the whole run: halfway through pass 2 of 2 the value is 0.5 + 0.5 *
        // 0.5 = 0.75.
        self->emitLevel(AlignmentLevelFrame::fromRms(rmsOf(*samples, window), 0.0, false, self->clipped_,
                                                     std::clamp(offset + span * fraction, 0.0, 1.0)));
        if (onWithin) onWithin(fraction);
    });
    // For a 2 s sweep at 48000 Hz this is 2.25 * 48000 = 108000 samples. The waits alone last 2.55
    // s, so about 0.3 s may be missing before the pass counts as short.
    const std::size_t needed = std::size_t(roundHalfAway((seconds + 0.25) * session.sampleRate));

    std::exception_ptr thrown;
    try {
        // The recorder runs for the pre-roll before playback starts, so the beginning of the sweep
        // is not lost. If the device fails in that time, nothing is played.
        if (!co_await pauseUnlessFailed(failure, kPreRoll)) {
            check(self, signal);
            auto playing = io->play(file, signal, kVolume);
            co_await std::move(playing);
            ensureAlive(self);
            co_await pauseUnlessFailed(failure, duration + kPostRoll);
        }
        // A cancel does not shorten the waits and is not tested here; both callers check the
        // signal once they have the recording.
        ensureAlive(self);
    } catch (...) {
        thrown = std::current_exception();
    }
    ticks.cancel();
    // Read before the devices are stopped, so an error raised by the stop itself does not spoil a
    // finished pass.
    const bool failed = failure->failed();
    // After a cancel the stop is left to stopMeasurement. The chunk connection is cut only after
    // the stop, so samples delivered while stopping still count.
    if (self && !signal.isCancelled()) co_await self->trackedStop();
    QObject::disconnect(chunks);
    QObject::disconnect(failures);
    if (thrown) std::rethrow_exception(thrown);
    ensureAlive(self);
    if (failed) {
        qWarning().noquote() << "sweep_engine: the recording or its playback failed:" << failure->detail();
        throw std::runtime_error(deviceLostText().toStdString());
    }
    co_return Recording{*samples, samples->size() >= needed};
}

// Sends the last level, then the curve, then the curveReady stage, so a listener that reacts to
// the stage already has the frame. After dispose the streams are closed and nothing is sent.
void SweepAudioEngine::emitFinal(const SweepAnalysis& averaged, const SweepCaptureReport& report) {
    if (streamsClosed()) return;
    // Turns the level back into a linear value: -20 dB becomes 0.1, and the -120 floor becomes
    // exact silence.
    const double rms = averaged.rmsDbfs <= -120.0 ? 0.0 : std::pow(10.0, averaged.rmsDbfs / 20.0);
    emitLevel(AlignmentLevelFrame::fromRms(rms, 0.0, false, clipped_, 1.0));
    AlignmentTfFrame frame;
    frame.frequenciesHz = QList<double>(averaged.frequenciesHz.begin(), averaged.frequenciesHz.end());
    frame.magnitudeDb = QList<double>(averaged.magnitudeDb.begin(), averaged.magnitudeDb.end());
    // The averaged analysis supplies no phase here, so zeros fill the list to the same length as
    // the frequencies.
    frame.phaseDeg = QList<double>(qsizetype(averaged.frequenciesHz.size()), 0.0);
    frame.coherence = QList<double>(averaged.confidence.begin(), averaged.confidence.end());
    frame.meanCoherence = averaged.confidenceMean;
    frame.capturable = true;
    frame.repeatRulerDb = averaged.repeatRulerDb;
    frame.sweepReport = report;
    emitFrame(frame);
    CaptureProgress done = CaptureProgress::plain(CapturePhase::curveReady);
    done.repeatRulerDb = averaged.repeatRulerDb;
    done.discardedSweep = report.hasDiscardedSweep();
    emitStage(done);
}

}  // namespace quorvalen
