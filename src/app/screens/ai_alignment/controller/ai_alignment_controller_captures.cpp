#include <algorithm>

#include "core/async/capture_cancelled.h"
#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/ai_alignment/controller/ai_alignment_controller.h"
#include "screens/ai_alignment/models/capture_store.h"
#include "screens/ai_alignment/services/alignment_audio_engine.h"
#include "screens/ai_alignment/services/delay_reading.h"

namespace quorvalen {

namespace {

constexpr Millis kStoredCurveHold{7000};
constexpr double kAccumulatedRulerDb = 0.8;

QString probeTakeName(ProbeTake take) { return take == ProbeTake::reference ? "reference" : "flipped"; }

}  // namespace

std::optional<TransferReading> AiAlignmentController::readAccumulated(const QList<double>& frequenciesHz) const {
    const AlignmentAudioEngine* engine = activeEngine();
    if (liveSum_.frameCount() == 0 || !engine || engine->sampleRate() <= 0) return std::nullopt;
    const double binsPerHz = 2.0 * static_cast<double>(liveSum_.binCount()) / engine->sampleRate();
    std::vector<double> positions;
    positions.reserve(frequenciesHz.size());
    for (double hz : frequenciesHz) positions.push_back(hz * binsPerHz);
    return liveSum_.readAtBins(positions);
}

AsyncSlot<Nothing> AiAlignmentController::captureCurrent() {
    AsyncSlot<Nothing> nothing;
    nothing.complete({});
    // The check's sum is captured when its time comes, not by hand.
    if (finalInversionCapturePending() && !finalCaptureDue_) return nothing;
    if (captureInFlight_) return *captureInFlight_;
    if (!state_.latestFrame || !state_.canCapture() || awaitsProcessor(tie_)) return nothing;
    AsyncSlot<Nothing> capture = slotOf([](QCoro::Task<void> storing) -> QCoro::Task<void> {
        try {
            co_await std::move(storing);
        } catch (const CaptureCancelled&) {
        }
    }(storeCurrentCapture(*state_.latestFrame)));
    if (capture.isDone()) return capture;
    captureInFlight_ = capture;
    std::weak_ptr<bool> alive = alive_;
    capture.onDone([this, alive, capture] {
        if (!alive.expired() && captureInFlight_ && captureInFlight_->sameAs(capture)) captureInFlight_.reset();
    });
    return capture;
}

QCoro::Task<void> AiAlignmentController::storeCurrentCapture(AlignmentTfFrame frame) {
    std::weak_ptr<bool> alive = alive_;
    const Millis takenAt = scheduler_.now();
    std::shared_ptr<const CaptureOperation> operation = captureOperation_;
    const bool sweepKind = state_.engineKind == AlignmentEngineKind::sweep;

    const AlignmentTfFrame curve = frameWindow_.isEmpty() ? frame : averageAlignmentFrames(frameWindow_);
    const std::optional<TransferReading> sum = readAccumulated(curve.frequenciesHz);

    ViaCapture capture;
    const bool summed = state_.isCapturingSummed();
    const std::optional<ProbeTake> take = summed ? std::nullopt : state_.currentProbeTake();
    const std::optional<AiViaConfig> via = summed || take ? std::nullopt : state_.currentVia();
    if (summed) {
        capture.id = "sum";
    } else if (take) {
        capture.id = probeTakeName(*take);
    } else if (via) {
        capture.id = via->id;
        capture.role = via->role;
    } else {
        co_return;
    }
    capture.frequenciesHz = curve.frequenciesHz;
    capture.magnitudeDb = sum ? QList<double>(sum->magnitudeDb.begin(), sum->magnitudeDb.end()) : curve.magnitudeDb;
    capture.phaseDeg = sum ? QList<double>(sum->phaseDegrees.begin(), sum->phaseDegrees.end()) : curve.phaseDeg;
    capture.coherence = curve.coherence;
    capture.repeatDeviationDb = curve.repeatRulerDb;
    capture.sweepReport = curve.sweepReport;
    capture.levelSetup = levelSetupRecordOf(masterFoundDb_, processor_->alignmentMasterDb(),
                                            activeEngine() == components_.sweepEngine.get());
    if (activeEngine() == components_.interfaceEngine.get())
        if (auto* engine = dynamic_cast<DelayReadingEngine*>(activeEngine()))
            capture.appliedDelaySeconds = engine->referenceDelaySeconds();
    if (sum)
        capture.accumulated =
            AccumulatedEstimate{QList<double>(sum->coherence.begin(), sum->coherence.end()), liveSum_.frameCount()};

    if (finalInversionCapturePending()) {
        auto sending = sendFinalInversion(capture, std::shared_ptr<const CaptureSignal>(operation, &operation->signal()));
        co_await std::move(sending);
        co_return;
    }

    if (state_.measurementPurpose == QLatin1String("set_c") && (summed || take == ProbeTake::reference))
        summedCaptureDuration_ = liveStartedAt_ ? takenAt - *liveStartedAt_ : Millis(2000);

    std::optional<double> ruler = capture.repeatDeviationDb;
    if (!ruler && capture.accumulated && AccumulatedStability::judgesAnyPointOf(capture.accumulated->coherence))
        ruler = kAccumulatedRulerDb;

    if (state_.readsDelayOfEachVia && via) {
        auto reading = readDelayOfCurrentVia(operation, via->id);
        const std::optional<QList<std::optional<double>>> readings = co_await std::move(reading);
        if (alive.expired() || disposed_ || operation->signal().isCancelled() || !readings) co_return;
        capture = capture.withDelayReadings(*readings);
    }
    if (ruler) sessionWorstRulerDb_ = std::max(sessionWorstRulerDb_.value_or(*ruler), *ruler);

    AiAlignmentFlowState::Changes stored{.clearLatestFrame = !sweepKind};
    if (sweepKind) {
        CaptureProgress progress = CaptureProgress::plain(CapturePhase::stored);
        progress.repeatRulerDb = capture.repeatDeviationDb;
        progress.discardedSweep = capture.sweepReport && capture.sweepReport->hasDiscardedSweep();
        progress.viaId = capture.id;
        stored.capture = progress;
    }
    if (summed) {
        stored.summedCapture = capture;
    } else if (take) {
        QMap<ProbeTake, ViaCapture> probes = state_.probeCaptures;
        probes.insert(*take, capture);
        stored.probeCaptures = probes;
        stored.viaIndex = state_.viaIndex + 1;
    } else {
        QMap<QString, ViaCapture> captures = state_.captures;
        captures.insert(capture.id, capture);
        stored.viaIndex = nextUncapturedIndex(state_.vias, captures, state_.viaIndex + 1);
        stored.captures = captures;
    }
    emitChanges(stored);
    if (sweepKind) holdStoredCurve();

    auto stopping = stopLiveIfNeeded(operation);
    co_await std::move(stopping);
    if (alive.expired() || disposed_) co_return;
    if (operation->signal().isCancelled()) co_return;
    if (take == ProbeTake::flipped) {
        auto polarity = processor_->restoreProbePolarityUnlessHeld();
        co_await std::move(polarity);
        if (alive.expired() || disposed_) co_return;
    }
    if (storedCurveHold_) {
        const AsyncSlot<Nothing> hold = *storedCurveHold_;
        co_await hold.settled();
        if (alive.expired() || disposed_) co_return;
    }
    if (operation->signal().isCancelled()) co_return;
    emitChanges({.capture = CaptureProgress{}, .clearLatestFrame = true, .clearLatestLevel = true});

    if (!state_.allCaptured()) co_return;
    if ((state_.provesByInversion || state_.probesPolarityAfterVias) && !processor_->probePolarityRecord().empty()) {
        emitChanges({.errorMessage = currentL10n().alignPolarityNotRestoredNotSent()});
        co_return;
    }
    auto submitting = submitMeasurements(false);
    co_await std::move(submitting);
}

QCoro::Task<std::optional<QList<std::optional<double>>>> AiAlignmentController::readDelayOfCurrentVia(
    std::shared_ptr<const CaptureOperation> operation, QString viaId) {
    std::weak_ptr<bool> alive = alive_;
    auto* engine = dynamic_cast<DelayReadingEngine*>(activeEngine());
    if (!engine) co_return std::nullopt;
    CaptureProgress progress = CaptureProgress::plain(CapturePhase::readingDelay);
    progress.viaId = viaId;
    emitChanges({.capture = progress, .clearLatestFrame = true});
    try {
        auto reading = readDelayOfVia(
            *engine, scheduler_,
            [this, alive, progress](const QList<DelayReading>& readings) {
                if (alive.expired()) return;
                CaptureProgress shown = progress;
                shown.readings = readings;
                emitChanges({.capture = shown});
            },
            operation->signal());
        QList<DelayReading> readings = co_await std::move(reading);
        co_return readings;
    } catch (const CaptureCancelled&) {
        co_return std::nullopt;
    }
}

void AiAlignmentController::holdStoredCurve() {
    releaseStoredCurve();
    storedCurveHold_ = AsyncSlot<Nothing>{};
    if (!state_.advancesByHand)
        storedCurveTimer_ = scheduler_.singleShot(kStoredCurveHold, [this, alive = std::weak_ptr<bool>(alive_)] {
            if (!alive.expired()) releaseStoredCurve();
        });
}

void AiAlignmentController::releaseStoredCurve() {
    storedCurveTimer_.cancel();
    if (!storedCurveHold_) return;
    AsyncSlot<Nothing> hold = *storedCurveHold_;
    storedCurveHold_.reset();
    hold.complete({});
}

QCoro::Task<void> AiAlignmentController::redoPreviousCapture() {
    std::weak_ptr<bool> alive = alive_;
    if (finalInversionCapturePending() || awaitsProcessor(tie_)) co_return;
    redoRequestsInFlight_ += 1;
    struct Lowered {
        AiAlignmentController* owner;
        std::weak_ptr<bool> alive;
        ~Lowered() {
            if (!alive.expired()) owner->redoRequestsInFlight_ -= 1;
        }
    } lowered{this, alive};

    auto ending = endCapture();
    std::shared_ptr<const CaptureOperation> operation = co_await std::move(ending);
    if (alive.expired() || disposed_ || operation->signal().isCancelled()) co_return;
    if (state_.summedCapture) {
        emitChanges({.clearSummedCapture = true, .clearLatestFrame = true, .clearLatestLevel = true});
        co_return;
    }
    if (state_.viaIndex <= 0) co_return;
    const int index = state_.viaIndex - 1;
    const int isolated = state_.isolatedViaCount();
    if (state_.hasProbeTakes() && index >= isolated) {
        auto polarity = processor_->restoreProbePolarityUnlessHeld();
        co_await std::move(polarity);
        if (alive.expired() || disposed_ || operation->signal().isCancelled()) co_return;
        QMap<ProbeTake, ViaCapture> probes = state_.probeCaptures;
        probes.remove(index - isolated == 0 ? ProbeTake::reference : ProbeTake::flipped);
        emitChanges({.viaIndex = index, .probeCaptures = probes, .clearLatestFrame = true, .clearLatestLevel = true});
        co_return;
    }
    QMap<QString, ViaCapture> captures = state_.captures;
    if (index < state_.vias.size()) captures.remove(state_.vias[index].id);
    emitChanges({.viaIndex = index, .captures = captures, .clearLatestFrame = true, .clearLatestLevel = true});
}

void AiAlignmentController::advance() {
    if (awaitsProcessor(tie_)) return;
    if (storedCurveHold_) {
        releaseStoredCurve();
        return;
    }
    if (!completedRoundWaits()) return;
    if (!processor_->probePolarityRecord().empty()) {
        // The polarity goes back first; the round is sent only once it did.
        detach(processor_->giveProbePolarityBackAndSend(), "alignment_advance");
        return;
    }
    detach(submitMeasurements(false), "alignment_advance");
}

void AiAlignmentController::cancelAutoAdvance() {
    storedCurveTimer_.cancel();
    if (!state_.advancesByHand) emitChanges({.advancesByHand = true});
}

}  // namespace quorvalen
