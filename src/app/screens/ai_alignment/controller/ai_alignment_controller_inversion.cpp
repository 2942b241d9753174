#include <QDebug>
#include <algorithm>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/ai_alignment/controller/ai_alignment_controller.h"
#include "screens/ai_alignment/models/measurement_payload.h"
#include "screens/ai_alignment/models/model_read_error.h"
#include "services/ai_api_exception.h"

namespace quorvalen {

namespace {

constexpr std::chrono::milliseconds kFinalInversionGrace{30000};

// The declared channels of the ways, each once, way by way.
std::vector<int> channelsOfWays(const QList<AiViaConfig>& vias, const QStringList& viaIds) {
    std::vector<int> channels;
    for (const QString& id : viaIds)
        for (const AiViaConfig& via : vias)
            if (via.id == id)
                for (int channel : via.channels)
                    if (std::find(channels.begin(), channels.end(), channel) == channels.end())
                        channels.push_back(channel);
    return channels;
}

bool everyWayHasChannels(const QList<AiViaConfig>& vias, const QStringList& viaIds) {
    return std::all_of(viaIds.begin(), viaIds.end(), [&vias](const QString& id) {
        return std::any_of(vias.begin(), vias.end(),
                           [&id](const AiViaConfig& via) { return via.id == id && !via.channels.isEmpty(); });
    });
}

}  // namespace

QString AiAlignmentController::finalInvertedViaLabels() const {
    return viaLabels(state_.vias, finalInversionViaIds_);
}

bool AiAlignmentController::stillRunsFinalInversion(const QString& interruptId) const {
    return finalInversionInterrupt_ && finalInversionInterrupt_->id == interruptId;
}

void AiAlignmentController::cancelFinalInversionTimers() {
    finalCaptureTimer_.cancel();
    finalInversionTimeout_.cancel();
}

void AiAlignmentController::resetFinalInversion() {
    cancelFinalInversionTimers();
    finalInversionInterrupt_.reset();
    finalInversionViaIds_.clear();
    finalInversionResult_.reset();
    finalCaptureDue_ = false;
    finalConfirmation_.reset();
    finalConfirmationPending_ = false;
    viewAwaitingFinalInversion_.reset();
    summedCaptureDuration_ = std::chrono::milliseconds(2000);
    demoPayload_.reset();
}

void AiAlignmentController::startFinalInversionIfDue(const AlignmentSessionView& view, const QStringList& viaIds) {
    if (viaIds.isEmpty() || state_.isDemo || !view.pendingInterrupt) return;
    if (!startedFinalInversions_.insert(view.sessionId + QLatin1Char('/') + view.pendingInterrupt->id).second) return;
    emitChanges({.busy = true});
    detach(beginFinalInversion(*view.pendingInterrupt), "alignment_final_inversion");
}

QCoro::Task<void> AiAlignmentController::beginFinalInversion(PendingInterrupt interrupt) {
    std::weak_ptr<bool> alive = alive_;
    const std::optional<QString> noted = sessionId();
    if (liveCapture_.storing)
        if (const std::optional<AsyncSlot<Nothing>> storing = liveCapture_.storing(); storing && !storing->isDone()) {
            co_await storing->settled();
            if (alive.expired()) co_return;
        }
    if (!stillServes(noted) || finalInversionInterrupt_ || !state_.session || !state_.session->pendingInterrupt ||
        state_.session->pendingInterrupt->id != interrupt.id) {
        co_return;
    }
    const QString flipFailure = currentL10n().alignFlipNotDone();
    QStringList viaIds;
    try {
        viaIds = interrupt.inversionViaIds();
    } catch (const ModelFormatError&) {
        viaIds.clear();
    }
    const AlignmentProcessorSide::Automation& automation = processor_->automation();
    if (awaitsProcessor(tie_) || !automation || !automation->isReady() || viaIds.isEmpty() ||
        !everyWayHasChannels(state_.vias, viaIds)) {
        emitChanges({.busy = false, .errorMessage = flipFailure});
        co_return;
    }

    finalInversionInterrupt_ = interrupt;
    finalInversionViaIds_ = viaIds;
    finalInversionResult_.reset();
    finalCaptureDue_ = false;
    emitChanges({.step = AiAlignmentStep::measuring,
                 .measurementPurpose = QStringLiteral("set_c"),
                 .provesByInversion = false,
                 .probesPolarityAfterVias = false,
                 .readsDelayOfEachVia = false,
                 .viaIndex = static_cast<int>(state_.vias.size()),
                 .busy = true,
                 .clearSummedCapture = true,
                 .clearLatestFrame = true,
                 .clearLatestLevel = true,
                 .clearError = true});
    if (liveCapture_.start) {
        auto starting = liveCapture_.start();
        co_await std::move(starting);
        if (alive.expired()) co_return;
    }
    if (!stillRunsFinalInversion(interrupt.id) || !stillServes(noted)) co_return;
    if (state_.isLive) {
        armFinalInversionTimers();
        co_return;
    }
    auto failing = failFinalInversion(state_.errorMessage.value_or(flipFailure));
    co_await std::move(failing);
}

void AiAlignmentController::armFinalInversionTimers() {
    cancelFinalInversionTimers();
    const QString interruptId = finalInversionInterrupt_->id;
    std::weak_ptr<bool> alive = alive_;
    finalCaptureTimer_ = scheduler_.singleShot(summedCaptureDuration_, [this, alive, interruptId] {
        if (alive.expired() || !stillRunsFinalInversion(interruptId) || !finalInversionCapturePending()) return;
        finalCaptureDue_ = true;
        if (liveCapture_.capture) liveCapture_.capture();
    });
    finalInversionTimeout_ =
        scheduler_.singleShot(summedCaptureDuration_ + kFinalInversionGrace, [this, alive, interruptId] {
            if (alive.expired() || !stillRunsFinalInversion(interruptId) || !finalInversionCapturePending()) return;
            detach(failFinalInversion(currentL10n().alignFlipNotDone()), "alignment_final_inversion");
        });
}

QCoro::Task<std::optional<QString>> AiAlignmentController::flipFinalPolarity(std::shared_ptr<const CaptureSignal> signal) {
    const AppLocalizations& texts = currentL10n();
    std::shared_ptr<AlignmentProcessorSide> side = processor_;
    const AlignmentProcessorSide::Automation automation = side->automation();
    if (!automation) co_return texts.alignFlipNotDone();
    const QStringList viaIds = finalInversionViaIds_;
    const QList<AiViaConfig> vias = state_.vias;
    const QString labels = viaLabels(vias, viaIds);
    {
        auto restoring = side->writeProbePolarityBack(automation);
        co_await std::move(restoring);
    }
    if (signal) signal->throwIfCancelled();
    if (!side->probePolarityRecord().empty()) co_return texts.alignPolarityNotRestored();

    const std::vector<int> channels = channelsOfWays(vias, viaIds);
    AutomationResult result;
    {
        AlignmentProcessorNotes::BusyScope busy(side->notes(), texts.alignBusyInverting(labels));
        auto flipping = automation->flipPolarity(channels, side->startProbeRecord(), signal);
        result = co_await std::move(flipping);
    }
    if (signal) signal->throwIfCancelled();
    side->notes().noteAutomation(result, texts.alignLabelInvert(labels));
    if (result.attempted == static_cast<int>(channels.size()) && result.isClean()) co_return std::nullopt;
    auto restoring = side->writeProbePolarityBack(automation);
    co_await std::move(restoring);
    co_return texts.alignFlipNotDone();
}

QCoro::Task<void> AiAlignmentController::sendFinalInversion(ViaCapture capture,
                                                            std::shared_ptr<const CaptureSignal> signal) {
    std::weak_ptr<bool> alive = alive_;
    cancelFinalInversionTimers();
    finalCaptureDue_ = false;
    if (state_.isLive && liveCapture_.stop) {
        auto stopping = liveCapture_.stop();
        co_await std::move(stopping);
        if (alive.expired()) co_return;
    }
    if ((signal && signal->isCancelled()) || !finalInversionInterrupt_) co_return;
    nlohmann::ordered_json confirmation;
    nlohmann::ordered_json inverted = nlohmann::ordered_json::array();
    for (const QString& id : finalInversionViaIds_) inverted.push_back(id.toStdString());
    confirmation["invertedViaIds"] = std::move(inverted);
    confirmation["snapshot"] = buildSnapshotPayload(capture, QStringLiteral("soma"), std::nullopt,
                                                    QStringLiteral("summed"));
    finalConfirmation_ = std::move(confirmation);
    finalConfirmationPending_ = true;
    const AsyncSlot<Nothing> posting = postFinalConfirmation();
    co_await posting.settled();
    if (posting.error()) std::rethrow_exception(posting.error());
}

AsyncSlot<Nothing> AiAlignmentController::postFinalConfirmation() {
    if (finalAnswer_) return *finalAnswer_;
    AsyncSlot<Nothing> posting = slotOf(answerFinalInversion(1));
    if (posting.isDone()) return posting;
    finalAnswer_ = posting;
    std::weak_ptr<bool> alive = alive_;
    posting.onDone([this, alive, posting] {
        if (!alive.expired() && finalAnswer_ && finalAnswer_->sameAs(posting)) finalAnswer_.reset();
    });
    return posting;
}

QCoro::Task<void> AiAlignmentController::answerFinalInversion(int retriesRemaining) {
    std::weak_ptr<bool> alive = alive_;
    const std::optional<QString> noted = sessionId();
    if (!finalInversionInterrupt_ || !noted || !finalConfirmation_) co_return;
    const PendingInterrupt interrupt = *finalInversionInterrupt_;
    const QString flipFailure = currentL10n().alignFlipNotDone();
    emitChanges({.step = AiAlignmentStep::submitting, .busy = true});

    std::optional<AiApiException> refused;
    std::optional<QString> malformed;
    try {
        SessionResume resume{
            .approve = true, .interruptId = interrupt.id, .action = std::nullopt, .confirmation = *finalConfirmation_};
        std::shared_ptr<AiAlignmentApiClient> service = client();
        auto sending = service->resume(*noted, std::move(resume));
        AlignmentSessionView view = co_await std::move(sending);
        if (alive.expired() || !stillServes(noted)) co_return;
        auto finishing = finishFinalInversion(std::move(view));
        co_await std::move(finishing);
        co_return;
    } catch (const AiApiException& error) {
        refused = error;
    } catch (const ModelFormatError& error) {
        malformed = QString::fromUtf8(error.what());
    } catch (const ModelTypeError& error) {
        malformed = QString::fromUtf8(error.what());
    }
    if (alive.expired()) co_return;
    if (malformed) {
        qWarning().noquote() << "alignment_final_inversion: Invalid final inversion response:" << *malformed;
        auto failing = failFinalInversion(flipFailure);
        co_await std::move(failing);
        co_return;
    }

    std::optional<AlignmentSessionView> reread;
    std::optional<QString> rereadMalformed;
    try {
        std::shared_ptr<AiAlignmentApiClient> service = client();
        auto reading = service->getSession(*noted);
        reread = co_await std::move(reading);
    } catch (const AiApiException& error) {
        qWarning().noquote() << "alignment_final_inversion: Final inversion resync failed:" << error.text();
    } catch (const ModelFormatError& error) {
        rereadMalformed = QString::fromUtf8(error.what());
    } catch (const ModelTypeError& error) {
        rereadMalformed = QString::fromUtf8(error.what());
    }
    if (alive.expired()) co_return;
    if (rereadMalformed) {
        auto failing = failFinalInversionOnMalformedRead(*rereadMalformed);
        co_await std::move(failing);
        co_return;
    }
    if (!stillServes(noted)) co_return;
    const std::optional<int> status = refused->statusCode();
    if (reread) {
        if (status == 409 || reread->isTerminal()) {
            auto finishing = finishFinalInversion(*reread);
            co_await std::move(finishing);
            co_return;
        }
        if ((!status || *status > 499) && retriesRemaining > 0 && reread->pendingInterrupt &&
            reread->pendingInterrupt->id == interrupt.id) {
            auto retrying = answerFinalInversion(retriesRemaining - 1);
            co_await std::move(retrying);
            co_return;
        }
    }
    if (status && *status >= 400 && *status <= 499 && *status != 409) {
        auto failing = failFinalInversion(refused->message());
        co_await std::move(failing);
        co_return;
    }
    emitChanges({.step = AiAlignmentStep::verdict, .busy = false, .errorMessage = refused->message()});
}

QCoro::Task<void> AiAlignmentController::finishFinalInversion(AlignmentSessionView view) {
    std::weak_ptr<bool> alive = alive_;
    const std::optional<QString> noted = sessionId();
    std::shared_ptr<AlignmentProcessorSide> side = processor_;
    viewAwaitingFinalInversion_ = view;
    finalConfirmationPending_ = false;
    if (view.inversionConfirmed() == true) {
        // The inverted polarity stays on the processor as part of the result.
        side->startProbeRecord();
        finalInversionResult_ = true;
    } else {
        auto restoring = side->restoreProbePolarity();
        co_await std::move(restoring);
        if (alive.expired() || !stillServes(noted)) co_return;
        finalInversionResult_ = side->probePolarityRecord().empty() ? std::optional<bool>(false) : std::nullopt;
    }
    if (!stillServes(noted)) co_return;
    finalInversionInterrupt_.reset();
    finalCaptureDue_ = false;
    if (!side->probePolarityRecord().empty()) {
        emitChanges({.step = AiAlignmentStep::verdict,
                     .busy = false,
                     .errorMessage = currentL10n().alignPolarityNotRestored()});
        co_return;
    }
    viewAwaitingFinalInversion_.reset();
    finalConfirmation_.reset();
    // The polarity is back: an earlier text saying it was not would outlive its cause.
    if (state_.errorMessage) emitChanges({.clearError = true});
    deriveStep(view);
}

QCoro::Task<void> AiAlignmentController::failFinalInversion(QString message) {
    std::weak_ptr<bool> alive = alive_;
    const std::optional<QString> noted = sessionId();
    std::shared_ptr<AlignmentProcessorSide> side = processor_;
    cancelFinalInversionTimers();
    if (state_.isLive && liveCapture_.stop) {
        auto stopping = liveCapture_.stop();
        co_await std::move(stopping);
        if (alive.expired()) co_return;
    }
    if (stillServes(noted)) {
        auto restoring = side->restoreProbePolarity();
        co_await std::move(restoring);
        if (alive.expired()) co_return;
    }
    if (!stillServes(noted)) co_return;
    finalInversionInterrupt_.reset();
    finalConfirmationPending_ = false;
    finalConfirmation_.reset();
    finalCaptureDue_ = false;
    emitChanges({.step = AiAlignmentStep::verdict,
                 .capture = CaptureProgress{},
                 .busy = false,
                 .errorMessage = side->probePolarityRecord().empty() ? message
                                                                     : currentL10n().alignPolarityNotRestored()});
}

void AiAlignmentController::leaveFinalInversionCapture() {
    if (!finalInversionInterrupt_ || state_.step != AiAlignmentStep::measuring) return;
    cancelFinalInversionTimers();
    finalInversionInterrupt_.reset();
    finalCaptureDue_ = false;
    emitChanges({.step = AiAlignmentStep::verdict, .busy = false});
}

QCoro::Task<bool> AiAlignmentController::followFinalInversionOnResync(const AlignmentSessionView& view) {
    if (viewAwaitingFinalInversion_ || (finalConfirmationPending_ && view.isTerminal())) {
        auto finishing = finishFinalInversion(view);
        co_await std::move(finishing);
        co_return true;
    }
    if (!finalConfirmationPending_) co_return false;
    if (finalInversionInterrupt_ && view.pendingInterrupt && view.pendingInterrupt->id == finalInversionInterrupt_->id) {
        const AsyncSlot<Nothing> posting = postFinalConfirmation();
        co_await posting.settled();
        if (posting.error()) std::rethrow_exception(posting.error());
    } else {
        emitChanges({.busy = false, .errorMessage = backendTimedOutText()});
    }
    co_return true;
}

bool AiAlignmentController::inFinalInversion() const {
    return finalInversionInterrupt_ || finalConfirmationPending_ || viewAwaitingFinalInversion_;
}

QCoro::Task<void> AiAlignmentController::failFinalInversionOnMalformedRead(QString error) {
    qWarning().noquote() << "alignment_final_inversion: Invalid final inversion read:" << error;
    auto failing = failFinalInversion(currentL10n().alignFlipNotDone());
    co_await std::move(failing);
}

}  // namespace quorvalen
