/*
 * Carries an alignment session from its creation, or from its stored copy, through the service's
 * answers to its end. startSession creates a session and opens its first round, while resync reads
 * an existing one and hands it to deriveStep, which turns the pending interrupt into a step, a new
 * round or an error. A session ends either on the service's word, through endOnServiceWord, or on
 * request, through abandonSession and endSession, which quiets the running work before the
 * processor gets its settings back. State may change during a wait, so the coroutines check
 * alive_, disposed_ or the session id before they go on.
 */
#include <QDebug>

#include "core/async/detach.h"
#include "core/storage/preference_store.h"
#include "l10n/app_localizations.h"
#include "screens/ai_alignment/controller/ai_alignment_controller.h"
#include "screens/ai_alignment/models/model_read_error.h"
#include "screens/ai_alignment/services/alignment_audio_engine.h"
#include "screens/ai_alignment/services/alignment_level_meter.h"
#include "screens/ai_alignment/widgets/system_builder/default_vias.h"
#include "screens/device_control/services/device_control_controller.h"
#include "screens/system_view/processor/system_declaration_store.h"
#include "services/ai_api_exception.h"

namespace quorvalen {

// The ids must match in this order: medio, grave, agudo is replaced by the default three vias. The
// size is tested first, which keeps the indexing in range.
QList<AiViaConfig> demoVias(const QList<AiViaConfig>& given) {
    const bool declaredInOrder = given.size() == 3 && given[0].id == QLatin1String("grave") &&
                                 given[1].id == QLatin1String("medio") && given[2].id == QLatin1String("agudo");
    return declaredInOrder ? given : defaultViasFor(3);
}

namespace {

// The processor's input equalizer as last read, in the layout of the gains read; none unless both are known.
std::optional<InputEqualizerContext> inputEqualizerOf(const DeviceControlController& device) {
    // The number of gains read picks the layout: ten gains ask for the ten-band one. If the layout
    // has no form for that count, nothing is returned, because the gains could not be paired with
    // frequencies.
    const std::optional<InputEqualizerLayout>& layout = device.inputEqualizerSpec();
    const std::optional<std::vector<int>>& gains = device.inputEqualizerGains();
    if (!layout || !gains) return std::nullopt;
    const std::optional<InputEqualizerLayout> read = layout->forBandCount(static_cast<int>(gains->size()));
    if (!read) return std::nullopt;
    return InputEqualizerContext{read->bandsHz(), *gains};
}

}  // namespace

// Asked after a wait, with the session id noted before it. Two empty ids also match, which lets a
// stored session be read before the state holds any session.
bool AiAlignmentController::stillServes(const std::optional<QString>& notedSessionId) const {
    return !disposed_ && !state_.isLeaving && sessionId() == notedSessionId;
}

// The demo flag plays no part here, unlike in activeEngine.
AlignmentLevelMeter* AiAlignmentController::activeLevelMeter() const {
    return state_.engineKind == AlignmentEngineKind::sweep ? components_.levelSetupEngine.get()
                                                            : components_.interfaceLevelMeter.get();
}

// takeUpStoredSession reads these same keys back, so a change of key or value type has to be made
// in both places.
nlohmann::json AiAlignmentController::activeSessionConfig() const {
    nlohmann::json vias = nlohmann::json::array();
    for (const AiViaConfig& via : state_.vias) vias.push_back(nlohmann::json(via.toJson()));
    return {{"vias", vias},
            {"demo", state_.isDemo},
            {"engine", AlignmentEngineKindWire::toWire(state_.engineKind).toStdString()}};
}

// Clears what the last session left. It attaches the automation again through forgetEndedSession,
// so startSession has to call followDemoAutomation after it, or a demo would keep the automation.
void AiAlignmentController::resetSessionBookkeeping() {
    processor_->notes().setPreparationNote(std::nullopt);
    processor_->notes().forgetProblems();
    startedFinalInversions_.clear();
    forgetEndedSession();
    // The cast gives null for an engine that takes no delay readings, and the reset is then
    // skipped.
    if (auto* engine = dynamic_cast<DelayReadingEngine*>(components_.interfaceEngine.get()))
        engine->holdReferenceBack(0);
}

// Reads state_.isDemo, so the new flag must have been emitted before this is called.
void AiAlignmentController::followDemoAutomation() {
    processor_->attachAutomation(state_.isDemo ? nullptr : attachedAutomation_);
    processor_->selectMuteSession();
}

// Serves both a new start and a finished end; endSession calls it once the give-back is over.
void AiAlignmentController::forgetEndedSession() {
    resetFinalInversion();
    processor_->forgetEndedSession();
    // After a demo the processor side takes the attached automation again.
    processor_->attachAutomation(attachedAutomation_);
    processor_->selectMuteSession();
    forgetMeasurementFacts();
    followTieEvent(ProcessorTieEvent::sessionClosed);
}

// Keeps the vias under the processor's remote id. Without a controller, an identity, a remote id
// or at least one via with channels there is nothing useful to keep, and it returns silently.
void AiAlignmentController::rememberDeclaredSystem(const QList<AiViaConfig>& vias) {
    const AlignmentProcessorSide::Automation& automation = processor_->automation();
    if (!automation || !automation->controller()) return;
    const std::optional<ProcessorIdentity> identity = automation->controller()->processorIdentity();
    const bool anyChannels = std::any_of(vias.begin(), vias.end(), [](const AiViaConfig& via) { return !via.channels.isEmpty(); });
    if (!identity || identity->remoteId.isEmpty() || !anyChannels) return;
    // The coroutine gets its data by value and shares the preferences, so it does not depend on
    // the controller while it runs. A failure is logged and does not disturb the session.
    detach([](std::shared_ptr<PreferenceStore> preferences, QString processorId,
              QList<AiViaConfig> ways) -> QCoro::Task<void> {
        try {
            auto remembering = SystemDeclarationStore(*preferences).remember(processorId, ways);
            co_await std::move(remembering);
        } catch (const std::exception& error) {
            qWarning().noquote() << "system_declaration_not_kept:" << error.what();
        }
    }(preferences_, identity->remoteId, vias), "system_declaration");
}

// Prepares the processor side, creates the session on the service, stores it and opens the set_a
// round. A service error is reported through reportServiceError; an input source that could not be
// placed just releases busy.
QCoro::Task<void> AiAlignmentController::startSession(SessionStart start) {
    std::weak_ptr<bool> alive = alive_;
    // A finished session may still be giving the processor back its settings. The bookkeeping is
    // reset after that wait, not under it.
    if (state_.session && state_.session->isTerminal()) {
        auto returning = processor_->isSessionReturned();
        co_await std::move(returning);
        if (alive.expired() || disposed_) co_return;
    }
    resetSessionBookkeeping();
    emitChanges({.vias = start.vias,
                 .engineKind = start.engine,
                 .probeCaptures = QMap<ProbeTake, ViaCapture>{},
                 .advancesByHand = false,
                 .isDemo = start.demo,
                 .busy = true,
                 .clearError = true});
    followDemoAutomation();
    // The input source is placed before the service is asked, so a failure here leaves no session
    // created.
    if (!start.demo) {
        auto placing = processor_->placeAnsweredInputSource(start.inputSource, start.engine);
        const bool placed = co_await std::move(placing);
        if (alive.expired() || disposed_) co_return;
        if (!placed) {
            emitChanges({.busy = false});
            co_return;
        }
    }
    try {
        SessionCreation creation;
        creation.vias = start.vias;
        creation.targetCurveType = start.curveType;
        creation.bassBoostDb = start.boostDb;
        creation.trebleDb = start.trebleDb;
        creation.engine = start.engine;
        creation.outputGainMode = start.outputGains;
        if (sessionContext_) {
            // A copy is extended, so sessionContext_ itself never carries the processor of one
            // particular session.
            SessionContext context = *sessionContext_;
            const AlignmentProcessorSide::Automation& automation = processor_->automation();
            const std::shared_ptr<DeviceControlController> device = automation ? automation->controller() : nullptr;
            // The processor is described only while its link is connected and its identity is
            // known; otherwise the context goes out without it.
            if (device && device->link()->isConnected())
                if (std::optional<ProcessorIdentity> identity = device->processorIdentity())
                    context = context.withProcessor(ProcessorContext::fromIdentity(*identity, inputEqualizerOf(*device)));
            creation.context = context.toJson();
        }
        // The local shared pointer keeps the client alive while the request is awaited.
        std::shared_ptr<AiAlignmentApiClient> service = client();
        auto creating = service->createSession(std::move(creation));
        AlignmentSessionView view = co_await std::move(creating);
        if (alive.expired() || disposed_) co_return;
        // When the gains were to be kept, only a false in the answer confirms it. Any other value
        // returns the input source and ends in the error step, before saveActiveSession, so this
        // session is never stored.
        if (start.outputGains == OutputGainMode::keep && view.adjustOutputGains != false) {
            auto returningSource = processor_->returnClientInputSource();
            co_await std::move(returningSource);
            if (alive.expired()) co_return;
            emitState(state_.restartedAt(AiAlignmentStep::error, currentL10n().alignCannotKeepGains()));
            co_return;
        }
        // activeSessionConfig reads the vias, engine and demo flag from the state, which the
        // emission at the start has already filled.
        settings_.saveActiveSession(view.sessionId, activeSessionConfig());
        processor_->setSessionKeepsGains(view.adjustOutputGains == false);
        emitChanges({.session = view, .busy = false});
        if (!start.demo) rememberDeclaredSystem(start.vias);
        processor_->selectMuteSession();
        // endOnServiceWord closes the mute session for writes when a session ends, so a new one
        // has to open it again.
        processor_->muteSession()->reopenForWrites();
    } catch (const AiApiException& error) {
        if (!alive.expired()) reportServiceError(error);
        co_return;
    }
    // The round opens outside the try block, so an exception from the demo preparation is not
    // reported as a failed session creation.
    if (!start.demo) {
        beginMeasurement(QStringLiteral("set_a"));
        co_return;
    }
    auto preparing = prepareDemoMeasurement(QStringLiteral("set_a"));
    co_await std::move(preparing);
}

QCoro::Task<void> AiAlignmentController::startDemoSession(AlignmentEngineKind engine, QList<AiViaConfig> vias) {
    SessionStart demo{.engine = engine, .curveType = "flat", .vias = demoVias(vias), .demo = true};
    auto starting = startSession(std::move(demo));
    co_await std::move(starting);
}

namespace {

QString storedSessionUnreadableText() {
    return currentL10n().pick("The alignment left open on this device could not be read. Start a new alignment.",
                              "No se pudo leer la alineación que quedó abierta en este dispositivo. Empieza una nueva.",
                              "Não foi possível ler o alinhamento que ficou aberto neste aparelho. Comece um novo.");
}

}  // namespace

// Restores vias, engine and demo flag from the stored configuration, then lets resync fetch the
// session itself. Both the id and the configuration are needed; if either is absent, the flow goes
// to the configuration step.
QCoro::Task<void> AiAlignmentController::takeUpStoredSession() {
    const std::optional<QString> id = settings_.loadActiveSessionId();
    const std::optional<nlohmann::json> config = settings_.loadActiveSessionConfig();
    if (disposed_) co_return;
    if (!id || !config) {
        emitChanges({.step = AiAlignmentStep::config, .clearError = true});
        co_return;
    }
    QList<AiViaConfig> vias;
    try {
        if (config->contains("vias")) {
            const nlohmann::json& stored = (*config)["vias"];
            // A value that is not a list makes the whole copy unreadable, while entries that are
            // not objects are skipped: a list holding just the number 3 yields no vias and no
            // error.
            if (!stored.is_array()) throw ModelTypeError("stored session \"vias\" is not a list");
            for (const nlohmann::json& entry : stored)
                if (entry.is_object()) vias.push_back(AiViaConfig::fromJson(entry));
        }
    } catch (const std::exception& error) {
        // Nothing of it can be taken up: it is forgotten, and "Try again" leads to a new configuration.
        settings_.clearActiveSession();
        emitChanges({.step = AiAlignmentStep::error,
                     .busy = false,
                     .errorMessage = storedSessionUnreadableText(),
                     .errorDetails = QStringList{QString::fromUtf8(error.what())}});
        co_return;
    }
    // A missing engine, or one that is not a string, is passed on as an invalid QVariant, so the
    // fallback is left to fromWire.
    const auto engine = config->find("engine");
    const QVariant engineWire = engine != config->end() && engine->is_string()
                                    ? QVariant(QString::fromStdString(engine->get<std::string>()))
                                    : QVariant();
    const auto demo = config->find("demo");
    // Only a stored boolean true makes a demo; a 1 or the text "true" does not. This emission must
    // come before followDemoAutomation, which reads the flag.
    emitChanges({.step = AiAlignmentStep::loading,
                 .vias = vias,
                 .engineKind = AlignmentEngineKindWire::fromWire(engineWire),
                 .isDemo = demo != config->end() && demo->is_boolean() && demo->get<bool>()});
    followDemoAutomation();
    // The id is passed explicitly because the stored session is not in the state yet.
    auto reading = resync(*id);
    co_await std::move(reading);
}

// Reads the session from the service and derives the step from it. An answer is dropped when the
// controller is gone, a leave has begun or another session has taken over.
QCoro::Task<void> AiAlignmentController::resync(std::optional<QString> givenId) {
    std::weak_ptr<bool> alive = alive_;
    const std::optional<QString> id = givenId ? givenId : sessionId();
    if (!id || id->isEmpty()) {
        emitChanges({.step = AiAlignmentStep::config, .busy = false});
        co_return;
    }
    emitChanges({.busy = true, .clearError = true});
    // This notes the session in the state, not the id being read. On a take-up it is empty, and
    // the answer stays valid as long as no session has appeared meanwhile.
    const std::optional<QString> noted = sessionId();
    std::optional<QString> malformed;
    try {
        std::shared_ptr<AiAlignmentApiClient> service = client();
        auto reading = service->getSession(*id);
        AlignmentSessionView view = co_await std::move(reading);
        if (alive.expired() || !stillServes(noted)) co_return;
        // A true answer means the final inversion check has dealt with the view, and no step is
        // derived from it.
        if (inFinalInversion()) {
            auto following = followFinalInversionOnResync(view);
            if (co_await std::move(following)) co_return;
        }
        processor_->oweApprovedProposalsNotSeen(view);
        // The base is marked as owed before deriveStep runs, and deriveStep takes the mark back
        // unless the pending interrupt is for set_b.
        if (view.hasNoAlignmentResult()) {
            processor_->forgetStage(3);
            if (view.acceptsStage3Alternatives) processor_->setAlignmentBase(AlignmentBase::owed);
        }
        deriveStep(view);
        co_return;
    } catch (const AiApiException& error) {
        if (alive.expired()) co_return;
        // The service no longer knows the session, so the stored copy goes even if the answer
        // comes too late to change the step.
        if (error.statusCode() == 404) {
            settings_.clearActiveSession();
            if (stillServes(noted)) emitChanges({.step = AiAlignmentStep::config, .busy = false});
            co_return;
        }
        if (stillServes(noted)) reportServiceError(error);
        co_return;
    } catch (const std::exception& error) {
        // A malformed session ends the final inversion check; elsewhere it passes on.
        if (alive.expired() || !inFinalInversion() ||
            (!dynamic_cast<const ModelFormatError*>(&error) && !dynamic_cast<const ModelTypeError*>(&error))) {
            throw;
        }
        // co_await is not allowed inside a catch handler, so the message is carried out and the
        // failure is handled below.
        malformed = QString::fromUtf8(error.what());
    }
    auto failing = failFinalInversionOnMalformedRead(*malformed);
    co_await std::move(failing);
}

// Maps a session view to the step shown. The checks run from the most decisive to the least:
// forbidden gains, a finished session, no interrupt, then the kind of interrupt.
void AiAlignmentController::deriveStep(const AlignmentSessionView& view) {
    processor_->setSessionKeepsGains(view.adjustOutputGains == false);
    const bool terminal = view.isTerminal();
    // A finished session is let through even with such a proposal, so that it still reaches
    // endOnServiceWord and is closed properly.
    if (processor_->gainProposedInKeptSession() && !terminal) {
        emitChanges({.step = AiAlignmentStep::error,
                     .session = view,
                     .busy = false,
                     .errorMessage = currentL10n().alignGainsInKeptSession()});
        return;
    }
    processor_->persistProcessorPlan(view);
    const std::optional<PendingInterrupt>& interrupt = view.pendingInterrupt;
    // The purpose counts first, then what is expected. With no purpose and set_b expected the base
    // is left alone; an approval with neither gives an empty string, and the base is not owed.
    if (!interrupt || interrupt->purpose.value_or(interrupt->expects.value_or(QString())) != QLatin1String("set_b"))
        processor_->setAlignmentBase(AlignmentBase::notOwed);

    if (terminal) {
        // This must run before the emission below: it looks at state_.step to see whether level
        // work is under way, and the new step would hide that.
        endOnServiceWord(view);
        emitChanges({.step = view.isCompleted() ? AiAlignmentStep::completed : AiAlignmentStep::terminated,
                     .session = view,
                     .busy = false});
        return;
    }
    if (!interrupt) {
        emitChanges({.session = view, .busy = false});
        openRoundOf(QStringLiteral("set_a"));
        return;
    }
    const QString& kind = interrupt->kind;
    if (kind == QLatin1String(PendingInterrupt::kApproval)) {
        emitChanges({.step = AiAlignmentStep::proposal, .session = view, .busy = false, .clearError = true});
    } else if (kind == QLatin1String(PendingInterrupt::kVerification)) {
        QStringList inversionViaIds;
        try {
            // The via ids are read before the verdict is emitted, so a malformed list leads
            // straight to the error step and no inversion is started.
            inversionViaIds = interrupt->inversionViaIds();
        } catch (const ModelFormatError& error) {
            emitChanges({.step = AiAlignmentStep::error,
                         .session = view,
                         .busy = false,
                         .errorMessage = currentL10n().alignFlipNotDone(),
                         .errorDetails = QStringList{QString::fromUtf8(error.what())}});
            return;
        }
        emitChanges({.step = AiAlignmentStep::verdict, .session = view, .busy = false, .clearError = true});
        startFinalInversionIfDue(view, inversionViaIds);
    } else if (kind == QLatin1String(PendingInterrupt::kRefusal)) {
        // Session id and interrupt id together name one refusal, such as "s1/i7". A resync during
        // the raise brings the same refusal again; the matching key then keeps the raise going
        // instead of starting another or showing the refusal.
        const QString key = view.sessionId + "/" + interrupt->id;
        if (isRaisingForWeakVia() && weakViaRaiseKey_ == key) {
            emitChanges({.session = view, .busy = false});
        } else if (canRaiseForWeakVia(view, *interrupt)) {
            emitChanges({.session = view, .busy = false});
            beginWeakViaRaise(key);
        } else {
            emitChanges({.step = AiAlignmentStep::refusal, .session = view, .busy = false, .clearError = true});
        }
    } else if (kind == QLatin1String(PendingInterrupt::kMeasurementRequest)) {
        emitChanges({.session = view, .busy = false, .clearError = true});
        // A request that names neither a purpose nor an expectation opens set_a.
        openRoundOf(interrupt->purpose.value_or(interrupt->expects.value_or(QStringLiteral("set_a"))));
    } else {
        // A kind not handled above stops the flow with an error that names it.
        emitChanges({.step = AiAlignmentStep::error,
                     .session = view,
                     .busy = false,
                     .errorMessage = currentL10n().alignUnknownInterrupt(kind)});
    }
}

// Ends a session that the service has already finished. Writes to the mute session are closed
// first, before anything is waited for.
void AiAlignmentController::endOnServiceWord(const AlignmentSessionView& view) {
    processor_->muteSession()->closeForWrites();
    // The volume first found becomes the next working start after a completed session or one ended
    // without approval; after other endings the value stays as it is.
    if (view.isCompleted() || view.isEndedWithoutApproval()) workingVolumeStartDb_ = firstMasterFoundDb_;
    settings_.clearActiveSession();
    // Completes once nothing is sounding any more, and the give-back is chained to it. Outside the
    // level setup the work is simply cancelled and the slot completes at once.
    AsyncSlot<Nothing> quieted;
    if (state_.step == AiAlignmentStep::levelSetup) {
        // Halts every audible step, then waits for the level work.
        quieted = slotOf([](AiAlignmentController* self, AsyncSlot<Nothing> halting) -> QCoro::Task<void> {
            std::weak_ptr<bool> alive = self->alive_;
            co_await halting.settled();
            if (alive.expired() || !self->levelWork_) co_return;
            // A copy of the slot is awaited, because levelWork_ can be replaced or cleared during
            // the wait.
            const AsyncSlot<Nothing> work = *self->levelWork_;
            co_await work.settled();
        }(this, haltAudibleWork()));
    } else {
        processor_->invalidateSessionWork();
        cancelCapture();
        quieted.complete({});
    }
    processor_->startSessionGiveBackAfter(quieted);
    followTieEvent(ProcessorTieEvent::sessionClosed);
}

// Starts one leave at a time: calls made while leaving_ is set do nothing.
void AiAlignmentController::abandonSession() {
    if (leaving_) return;
    AsyncSlot<Nothing> leaving = slotOf(leaveSession());
    // A leave that finished without suspending has nothing left to guard, so it is not kept.
    if (leaving.isDone()) return;
    leaving_ = leaving;
    std::weak_ptr<bool> alive = alive_;
    leaving.onDone([this, alive, leaving] {
        // The comparison makes sure that a late callback clears only its own leave, not a newer
        // one. alive is tested first, before any member is touched.
        if (!alive.expired() && leaving_ && leaving_->sameAs(leaving)) leaving_.reset();
    });
}

QCoro::Task<void> AiAlignmentController::leaveSession() {
    std::weak_ptr<bool> alive = alive_;
    // From here on stillServes is false, so an answer of the service still under way cannot move
    // the step.
    emitChanges({.isLeaving = true});
    std::exception_ptr failure;
    try {
        auto ending = endSession();
        co_await std::move(ending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired() || disposed_) co_return;
    // If the flag is still set, endSession did not finish the end, whether by an exception or
    // because another session is in the state. Writes open again so that the session can go on,
    // and a caught exception is passed on after the message is shown.
    if (state_.isLeaving) {
        processor_->muteSession()->reopenForWrites();
        emitChanges({.busy = false, .isLeaving = false, .errorMessage = currentL10n().alignSessionNotEnded()});
        if (failure) std::rethrow_exception(failure);
    }
}

// Brings running work to rest step by step, gives the processor back its settings and then forgets
// the session. The stored copy is cleared near the end, so an exception before that leaves the
// session available for a later take-up.
QCoro::Task<void> AiAlignmentController::endSession() {
    std::weak_ptr<bool> alive = alive_;
    if (stageApplication_) {
        // A stage being written is allowed to finish first. The local copy keeps the slot while
        // the member may change.
        const AsyncSlot<Nothing> writing = *stageApplication_;
        co_await writing.settled();
        if (alive.expired()) co_return;
    }
    const std::optional<QString> noted = sessionId();
    // Sharing the processor side keeps it alive through the waits, even if the controller is
    // destroyed.
    std::shared_ptr<AlignmentProcessorSide> side = processor_;
    if (state_.isLive) {
        auto stoppingLive = stopLiveIfNeeded(beginCaptureOperation());
        co_await std::move(stoppingLive);
        if (alive.expired()) co_return;
    }
    if (liveStart_) {
        const AsyncSlot<Nothing> starting = *liveStart_;
        co_await starting.settled();
        if (alive.expired()) co_return;
    }
    // The reconnection is cancelled before the resume is awaited, so that the wait does not depend
    // on it.
    reconnectOperation_->cancel();
    if (resuming_) {
        const AsyncSlot<Nothing> resume = *resuming_;
        co_await resume.settled();
        if (alive.expired()) co_return;
    }
    // The probe polarity goes back before the session work is invalidated and before the general
    // give-back.
    auto restoring = side->restoreProbePolarity();
    co_await std::move(restoring);
    if (alive.expired()) co_return;
    side->invalidateSessionWork();
    QObject::disconnect(levelReadings_);
    if (levelWork_) {
        const AsyncSlot<Nothing> pending = *levelWork_;
        co_await pending.settled();
        if (alive.expired()) co_return;
    }
    if (AlignmentLevelMeter* meter = activeLevelMeter()) {
        // A meter that fails to stop is logged, and the end goes on, because the processor must
        // still get its settings back.
        try {
            auto stopping = meter->stop();
            co_await std::move(stopping);
        } catch (const std::exception& error) {
            qWarning().noquote() << "alignment_level_meter_stop:" << error.what();
        }
        if (alive.expired()) co_return;
    }
    auto givingBack = side->startSessionGiveBack();
    co_await std::move(givingBack);
    if (alive.expired()) co_return;
    forgetEndedSession();
    settings_.clearActiveSession();
    // The flow returns to the configuration step only if the session noted above is still the one
    // in the state; a different one is left untouched.
    if (!disposed_ && sessionId() == noted) emitState(state_.restartedAt(AiAlignmentStep::config));
}

}  // namespace quorvalen
