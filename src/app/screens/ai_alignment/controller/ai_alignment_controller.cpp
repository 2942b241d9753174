/*
 * Builds, starts up and tears down the controller of one alignment session, and passes state
 * changes on to its listeners. State changes go through emitState, which replaces the state and
 * then bumps an observable counter; after dispose both are dropped. The processor side sees the
 * controller only through a relay, because its tasks may run on after the controller is gone.
 * Tasks that touch the controller after a wait hold a weak copy of alive_ and check it first. init
 * must come before session work that needs the stored service address, and dispose hands the
 * remaining give-back and engine shutdown to tasks that own what they use.
 */
#include "screens/ai_alignment/controller/ai_alignment_controller.h"

#include <QDebug>

#include "core/async/capture_cancelled.h"
#include "core/async/detach.h"
#include "core/http/http_address.h"
#include "core/http/http_errors.h"
#include "core/storage/preference_store.h"
#include "l10n/app_localizations.h"
#include "screens/ai_alignment/controller/alignment_service_errors.h"
#include "screens/ai_alignment/services/alignment_audio_engine.h"
#include "screens/ai_alignment/services/alignment_level_meter.h"
#include "screens/device_control/services/device_control_controller.h"
#include "services/ai_api_exception.h"
#include "services/http_ai_alignment_api_client.h"

namespace quorvalen {

// Forwards to the controller while it lives; afterwards the session reads as disposed, with the
// last flow state, and every request is dropped.
class AiAlignmentController::SessionRelay final : public AlignmentSessionPort {
public:
    explicit SessionRelay(AiAlignmentController* target) : target_(target) {}
    // Copies the state and session id while the target can still be read, and only then drops the
    // pointer. After this the copies answer flowState and sessionId, so the call must come while
    // the controller's members still exist.
    void release() {
        last_ = target_->state_;
        lastId_ = target_->sessionId();
        target_ = nullptr;
    }

    const AiAlignmentFlowState& flowState() const override { return target_ ? target_->state_ : last_; }
    std::optional<QString> sessionId() const override { return target_ ? target_->sessionId() : lastId_; }
    ProcessorTie tie() const override { return target_ ? target_->tie_ : ProcessorTie::none; }
    bool isDisposed() const override { return !target_ || target_->disposed_; }
    void notifyListeners() override {
        if (target_) target_->notifyListeners();
    }
    void emitChanges(const AiAlignmentFlowState::Changes& changes) override {
        if (target_) target_->emitChanges(changes);
    }
    void abandonSession() override {
        if (target_) target_->abandonSession();
    }
    bool runsFinalInversionCheck() const override { return target_ && target_->runsFinalInversionCheck(); }
    // The target is checked before the forwarded task starts. Once released, the answer is an
    // empty optional and nothing is flipped.
    QCoro::Task<std::optional<QString>> flipFinalPolarity(std::shared_ptr<const CaptureSignal> signal) override {
        if (!target_) co_return std::nullopt;
        auto flipping = target_->flipFinalPolarity(std::move(signal));
        co_return co_await std::move(flipping);
    }
    bool completedRoundWaits() const override { return target_ && target_->completedRoundWaits(); }
    QCoro::Task<void> submitMeasurements(bool allowLabelMismatch) override {
        if (!target_) co_return;
        auto sending = target_->submitMeasurements(allowLabelMismatch);
        co_await std::move(sending);
    }
    void oweLevelRedoFor(int stage) override {
        if (target_) target_->oweLevelRedoFor(stage);
    }

private:
    AiAlignmentController* target_;
    AiAlignmentFlowState last_;
    std::optional<QString> lastId_;
};

namespace {

// The port captured by the deleter is destroyed only after the delete has run, so the side's
// destructor can still reach it.
std::shared_ptr<AlignmentProcessorSide> processorSideOver(std::shared_ptr<AlignmentSessionPort> port) {
    // The side's deleter holds the port, so the port is there for as long as the side's tasks run.
    return std::shared_ptr<AlignmentProcessorSide>(new AlignmentProcessorSide(*port),
                                                   [port](AlignmentProcessorSide* side) { delete side; });
}

}  // namespace

// Members initialize in the order the header declares them. preferences_ must stay ahead of
// settings_ and planStore_, which dereference it, and relay_ ahead of processor_, which is built
// over it. The preference store must not be null.
AiAlignmentController::AiAlignmentController(Components components, Services services)
    : components_(std::move(components)),
      scheduler_(services.scheduler),
      preferences_(std::move(services.preferences)),
      settings_(*preferences_, services.defaultBaseUrl),
      clientFactory_(std::move(services.clientFactory)),
      loadContext_(std::move(services.loadContext)),
      baseUrl_(services.defaultBaseUrl),
      planStore_(std::make_shared<PrefsPlanStore>(*preferences_)),
      relay_(std::make_shared<SessionRelay>(this)),
      processor_(processorSideOver(relay_)) {
    if (!clientFactory_) {
        // The factory keeps a pointer to the scheduler itself, not to the services parameter,
        // which ends with the constructor. The scheduler therefore has to outlive the controller
        // and the clients built here.
        Scheduler* scheduler = &scheduler_;
        clientFactory_ = [scheduler](const QString& baseUrl, IdTokenSource tokens) {
            return std::make_shared<HttpAiAlignmentApiClient>(baseUrl, std::move(tokens), *scheduler);
        };
    }
    if (!loadContext_) loadContext_ = [] { return SessionContextService::load(); };
    std::weak_ptr<bool> alive = alive_;
    outbox_ = std::make_unique<OutcomeOutbox>(
        preferences_, [this, alive]() -> QCoro::Task<std::shared_ptr<AiAlignmentApiClient>> {
            // The weak pointer expires in dispose, so a later lookup by the outbox gets a null
            // client and never touches this.
            if (alive.expired()) co_return std::shared_ptr<AiAlignmentApiClient>{};
            co_return client();
        });
    processor_->setPlanStore(planStore_);
    // Default wiring of the final inversion check to the controller's own measurement;
    // setLiveCapture can replace it. start waits until the live start has settled and does not
    // pass its error on, so the check has to learn from the state whether measuring runs.
    liveCapture_ = LiveCapture{
        .start = [this]() -> QCoro::Task<void> {
            const AsyncSlot<Nothing> starting = startLiveMeasurement();
            co_await starting.settled();
        },
        // Stops under the current capture work, so the capture that is being stored goes on.
        .stop = [this]() { return stopLiveIfNeeded(captureOperation_); },
        .capture = [this] { captureCurrent(); },
        .storing = [this] { return captureInFlight_; },
    };
}

// dispose comes first because it still works through the members; the release then cuts the relay
// loose before they are destroyed. A processor side kept alive by its give-back reads the copied
// state from here on.
AiAlignmentController::~AiAlignmentController() {
    if (!disposed_) dispose();
    relay_->release();
}

// Built on first use and then shared. Before init has read the stored address this uses the
// default one; init clears the cache so that the next call builds a client for the address it
// loaded.
std::shared_ptr<AiAlignmentApiClient> AiAlignmentController::client() {
    if (!cachedClient_) cachedClient_ = clientFactory_(baseUrl_, components_.idTokenSource);
    return cachedClient_;
}

void AiAlignmentController::emitState(AiAlignmentFlowState state) {
    if (disposed_) return;
    state_ = std::move(state);
    notifyListeners();
}

void AiAlignmentController::emitChanges(const AiAlignmentFlowState::Changes& changes) {
    emitState(state_.copyWith(changes));
}

// The value is only a change counter, going for instance from 4 to 5. Listeners take no argument
// and read the new state through state().
void AiAlignmentController::notifyListeners() {
    if (!disposed_) observable_.setValue(observable_.value() + 1);
}

std::optional<QString> AiAlignmentController::sessionId() const {
    if (!state_.session) return std::nullopt;
    return state_.session->sessionId;
}

void AiAlignmentController::reportServiceError(const AiApiException& error) {
    emitChanges(serviceErrorChanges(error));
}

bool AiAlignmentController::isAutomationOn() const {
    return processor_->isAutomationOn();
}

// The local pointer keeps this client alive during the ping even if init drops the cached one
// meanwhile.
QCoro::Task<bool> AiAlignmentController::pingBackend() {
    std::shared_ptr<AiAlignmentApiClient> service = client();
    auto pinging = service->ping();
    co_return co_await std::move(pinging);
}

// Sends nothing: it builds the address of the health path and tests whether it is usable. Only
// HttpUnusableAddress turns into false; other exceptions pass on.
bool AiAlignmentController::hasServiceAddress() const {
    try {
        requireUsableAddress(HttpAiAlignmentApiClient::addressOf(baseUrl_, QStringLiteral("/health")));
        return true;
    } catch (const HttpUnusableAddress&) {
        return false;
    }
}

QCoro::Task<void> AiAlignmentController::loadRemoteCatalog() {
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<AiAlignmentApiClient> service = client();
    std::function<QCoro::Task<RemoteTransducerCatalog>()> fetch = [service] { return service->fetchTransducers(); };
    auto loading = loadTransducerCatalog(std::move(fetch));
    std::optional<RemoteTransducerCatalog> catalogue = co_await std::move(loading);
    if (alive.expired() || !catalogue) co_return;
    // Microphone guidance becomes part of the state. If only transducer classes arrived, the
    // unchanged state is emitted again so that listeners refresh; with both empty nobody is
    // notified.
    if (!catalogue->microphone.isEmpty())
        emitChanges({.micGuidanceByViaCount = catalogue->microphone});
    else if (!catalogue->classes.isEmpty())
        emitState(state_);
}

QCoro::Task<void> AiAlignmentController::waitWithNotice(AsyncSlot<Nothing> future, QString notice) {
    std::weak_ptr<bool> alive = alive_;
    waitsForPreviousGiveBack_ = true;
    processor_->notes().setAutomationBusy(notice);
    co_await future.settled();
    // The controller may have gone during the wait. Nothing of it may be touched then, and an
    // error of the future is dropped with it.
    if (alive.expired()) co_return;
    waitsForPreviousGiveBack_ = false;
    processor_->notes().releaseAutomationBusy(notice);
    if (!disposed_) notifyListeners();
    // Rethrown last, so the flag and the notice are taken down after a failure as well as after a
    // success.
    if (future.error()) std::rethrow_exception(future.error());
}

// The address is loaded and the old client dropped before the catalogue and outbox start, since
// both ask client() for their connection. The engines then start one after another, and each wait
// is followed by a check, because dispose moves the engines out of components_.
QCoro::Task<void> AiAlignmentController::init(AudioDeviceProvider* devices) {
    std::weak_ptr<bool> alive = alive_;
    baseUrl_ = settings_.loadBaseUrl();
    cachedClient_.reset();

    detach(loadRemoteCatalog(), "alignment_catalog");
    // The controller and the weak pointer are passed as parameters, not captured: captures would
    // die with the temporary lambda while its coroutine is still suspended. A failed load is
    // logged and leaves the session context empty.
    detach([](AiAlignmentController* self, std::weak_ptr<bool> alive) -> QCoro::Task<void> {
        try {
            auto loadingContext = self->loadContext_();
            SessionContext context = co_await std::move(loadingContext);
            if (!alive.expired()) self->sessionContext_ = std::move(context);
        } catch (const std::exception& error) {
            qWarning().noquote() << "session_context_unavailable:" << error.what();
        }
    }(this, alive), "session_context");
    outbox_->drain();

    auto startingInterface = components_.interfaceEngine->initialize(devices);
    co_await std::move(startingInterface);
    if (alive.expired() || disposed_) co_return;
    auto startingDemo = components_.demoEngine->initialize(devices);
    co_await std::move(startingDemo);
    if (alive.expired() || disposed_) co_return;
    auto startingSweep = components_.sweepEngine->initialize(devices);
    co_await std::move(startingSweep);
    if (alive.expired() || disposed_) co_return;

    const AlignmentProcessorSide::Automation& automation = processor_->automation();
    if (automation && automation->controller()) {
        // An earlier controller's dispose may have registered its give-back here. Taking up a
        // session before that ends would let two sessions write to the same processor, so an
        // unfinished hold is waited for.
        if (std::optional<AsyncSlot<Nothing>> hold = automation->controller()->nextSessionHold();
            hold && !hold->isDone()) {
            auto waiting = waitWithNotice(*hold, currentL10n().alignWaitingPreviousGiveBack());
            co_await std::move(waiting);
            if (alive.expired() || disposed_) co_return;
            // The app was paused during the wait. The take-up is left to handleAppResumed, which
            // finds the flag.
            if (paused_) {
                takeUpPending_ = true;
                co_return;
            }
        }
    }
    auto takingUp = takeUpStoredSession();
    co_await std::move(takingUp);
}

// The paused flag is also read by init after its wait for the previous give-back, so it must be
// set even when nothing is running yet.
void AiAlignmentController::handleAppPaused() {
    paused_ = true;
    reconnectOperation_->cancel();
    haltAudibleWork();
}

QCoro::Task<void> AiAlignmentController::handleAppResumed() {
    paused_ = false;
    if (takeUpPending_) {
        // Cleared before the wait, so a second resume arriving meanwhile does not take up the
        // session twice.
        takeUpPending_ = false;
        auto takingUp = takeUpStoredSession();
        co_await std::move(takingUp);
        co_return;
    }
    auto restarting = restartLevelMeterOnResume();
    co_await std::move(restarting);
}

void AiAlignmentController::dispose() {
    if (disposed_) return;
    // Set before the teardown steps, so state changes they cause no longer reach listeners, and a
    // second call returns at once.
    disposed_ = true;
    captureOperation_->cancel();
    cancelFinalInversionTimers();
    reconnectOperation_->cancel();
    processor_->invalidateSessionWork();
    releaseStoredCurve();
    processor_->notes().takeDownMyNotice();

    // The give-back runs on the processor side, which its tasks keep alive past the controller.
    const AlignmentProcessorSide::Automation automation = processor_->automation();
    if (automation) {
        std::shared_ptr<AlignmentProcessorSide> side = processor_;
        // After an approved stage still being written, whatever its end.
        AsyncSlot<Nothing> giveBack = slotOf([](std::shared_ptr<AlignmentProcessorSide> side,
                                                std::optional<AsyncSlot<Nothing>> writing) -> QCoro::Task<void> {
            // The zeroing run is looked up only after the stage write has settled. The master
            // level is restored as a follow-up of the give-back, through a side pointer that the
            // task holds itself.
            if (writing) co_await writing->settled();
            AlignmentProcessorSide::FollowUp restoreMaster = [side]() -> QCoro::Task<void> {
                auto restoring = side->restoreMasterLevel();
                co_await std::move(restoring);
            };
            auto givingBack = side->giveBackOnceTheZeroingEnds(side->zeroingRun(), std::move(restoreMaster));
            co_await std::move(givingBack);
        }(processor_, stageApplication_));
        // The next controller's init finds this slot through nextSessionHold and waits for it.
        if (automation->controller()) automation->controller()->holdNextSessionUntil(giveBack);
        // The owed polarities go back as the automation's own task; an empty record takes their place.
        if (!side->probePolarityRecord().empty()) {
            // The record is copied before startProbeRecord replaces it; the other way round, the
            // restore would get an empty record and the polarities would stay flipped.
            AlignmentAutomation::PolarityRecord owed = side->probePolarityRecord();
            side->startProbeRecord();
            detach([](AlignmentProcessorSide::Automation writer,
                      AlignmentAutomation::PolarityRecord record) -> QCoro::Task<void> {
                auto restoring = writer->restorePolarity(std::move(record));
                co_await std::move(restoring);
            }(automation, std::move(owed)), "alignment_polarity_restore");
        }
    }

    unsubscribeFromEngine();
    QObject::disconnect(levelReadings_);
    QObject::disconnect(stepSumFrames_);
    redoWatchdog_.cancel();
    // Each task owns what it disposes; the interface engine goes after the meter that reads it.
    detach([](std::unique_ptr<AlignmentLevelMeter> meter, std::unique_ptr<AlignmentAudioEngine> engine)
               -> QCoro::Task<void> {
        if (meter) co_await meter->dispose();
        if (engine) co_await engine->dispose();
    }(std::move(components_.interfaceLevelMeter), std::move(components_.interfaceEngine)),
           "alignment_engine_dispose");
    detach([](std::unique_ptr<AlignmentLevelMeter> meter) -> QCoro::Task<void> {
        if (meter) co_await meter->dispose();
    }(std::move(components_.levelSetupEngine)), "alignment_engine_dispose");
    // Each engine is moved into a task of its own, so a slow shutdown of one does not hold up the
    // other.
    for (std::unique_ptr<AlignmentAudioEngine>* engine : {&components_.demoEngine, &components_.sweepEngine})
        detach([](std::unique_ptr<AlignmentAudioEngine> owned) -> QCoro::Task<void> {
            if (owned) co_await owned->dispose();
        }(std::move(*engine)), "alignment_engine_dispose");
    observable_.dispose();
    // Replacing the pointer expires the weak copies held by suspended tasks, which then stop at
    // their next check. They test expiry, not the bool, so setting the old value to false would
    // not stop them.
    alive_ = std::make_shared<bool>(false);
}

}  // namespace quorvalen
