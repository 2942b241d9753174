#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "core/async/listenable_value.h"
#include "core/time/scheduler.h"
#include "screens/ai_alignment/controller/alignment_processor_side.h"
#include "screens/ai_alignment/controller/alignment_session_port.h"
#include "screens/ai_alignment/models/alignment_alternative.h"
#include "screens/ai_alignment/models/level_setup_window.h"
#include "screens/ai_alignment/models/sweep_band.h"
#include "screens/ai_alignment/services/frame_stability.h"
#include "utils/transfer_accumulator.h"
#include "screens/ai_alignment/models/output_gain_mode.h"
#include "services/ai_backend_settings_service.h"
#include "services/http_ai_alignment_api_client.h"
#include "services/outcome_outbox.h"
#include "services/session_context.h"

namespace quorvalen {

class AiApiException;
class AlignmentAudioEngine;
class AlignmentLevelMeter;
class AudioDeviceProvider;
class PreferenceStore;
class Scheduler;

// One guided alignment for the alignment screen: an observable flow state, led by the alignment
// service's latest view of the session, with the processor side writing through the attached
// automation. UI thread only.
class AiAlignmentController final : public AlignmentSessionPort {
public:
    using ClientFactory =
        std::function<std::shared_ptr<AiAlignmentApiClient>(const QString& baseUrl, IdTokenSource tokens)>;
    using ContextLoader = std::function<QCoro::Task<SessionContext>()>;

    // The measurement components the controller owns and disposes.
    struct Components {
        std::unique_ptr<AlignmentAudioEngine> demoEngine;
        std::unique_ptr<AlignmentAudioEngine> sweepEngine;
        std::unique_ptr<AlignmentAudioEngine> interfaceEngine;
        std::unique_ptr<AlignmentLevelMeter> levelSetupEngine;
        std::unique_ptr<AlignmentLevelMeter> interfaceLevelMeter;
        IdTokenSource idTokenSource;
    };
    struct Services {
        Scheduler& scheduler;
        std::shared_ptr<PreferenceStore> preferences;
        QString defaultBaseUrl;
        // Builds the HTTP client when empty.
        ClientFactory clientFactory{};
        // SessionContextService::load when empty.
        ContextLoader loadContext{};
    };

    // A session's configuration as the configuration step answers it.
    struct SessionStart {
        AlignmentEngineKind engine = AlignmentEngineKind::interface;
        QString curveType = "flat";
        QList<AiViaConfig> vias;
        std::optional<double> boostDb{};
        std::optional<double> trebleDb{};
        bool demo = false;
        std::optional<AlignmentProcessorSide::ProcessorInputSource> inputSource{};
        OutputGainMode outputGains = OutputGainMode::adjust;
    };

    AiAlignmentController(Components components, Services services);
    ~AiAlignmentController() override;
    AiAlignmentController(const AiAlignmentController&) = delete;
    AiAlignmentController& operator=(const AiAlignmentController&) = delete;

    int addListener(std::function<void()> listener) { return observable_.addListener(std::move(listener)); }
    void removeListener(int key) { observable_.removeListener(key); }
    const AiAlignmentFlowState& state() const { return state_; }

    // The automation over the connected processor, or none, on every change of the connection. A demo
    // never writes to the processor: while one runs, the processor side holds no automation.
    void setAutomation(AlignmentProcessorSide::Automation automation);
    bool hasAttachedAutomation() const { return attachedAutomation_ != nullptr; }
    // "Continue" after the processor came back: the session's settings go back on it first; a second
    // press joins the resume in flight.
    AsyncSlot<Nothing> resumeAfterReconnect();
    AlignmentProcessorSide& processorSide() { return *processor_; }

    // Reads the backend's address, starts the catalogue, context and outbox, readies the engines,
    // waits for an earlier screen's give-back, then takes up the stored session.
    QCoro::Task<void> init(AudioDeviceProvider* devices);
    void handleAppPaused();
    QCoro::Task<void> handleAppResumed();
    // Stops everything; the give-back of the client's settings and of owed polarities go on after.
    void dispose();

    std::shared_ptr<AiAlignmentApiClient> client();
    QCoro::Task<void> loadRemoteCatalog();
    QCoro::Task<bool> pingBackend();
    // Whether the service address is one a request can be sent to.
    bool hasServiceAddress() const;
    bool isAutomationOn() const;
    QString automationNote() const { return processor_->notes().automationNote(); }
    bool waitsForPreviousGiveBack() const { return waitsForPreviousGiveBack_; }
    bool keepsOutputGains() const { return processor_->sessionKeepsGains(); }
    const std::optional<SessionContext>& sessionContext() const { return sessionContext_; }

    QCoro::Task<void> startSession(SessionStart start);
    QCoro::Task<void> startDemoSession(AlignmentEngineKind engine, QList<AiViaConfig> vias);
    QCoro::Task<void> resync(std::optional<QString> sessionId = std::nullopt);
    // Applies a view received for the flow's current session.
    void deriveStep(const AlignmentSessionView& view);
    void reportServiceError(const AiApiException& error);
    // Answers to the pending question of the service.
    QCoro::Task<void> approve();
    QCoro::Task<void> reject();
    QCoro::Task<void> retryBlamedStage() { return answer(true, QStringLiteral("retry")); }
    QCoro::Task<void> measureAlignmentAgain() { return answerWithAlternative(AlignmentAlternative::remeasure); }
    QCoro::Task<void> continueWithoutAlignment() { return answerWithAlternative(AlignmentAlternative::skip); }
    // An approved stage being written to the processor.
    const std::optional<AsyncSlot<Nothing>>& stageApplication() const { return stageApplication_; }

    // The end by request in flight, which a second request joins.
    const std::optional<AsyncSlot<Nothing>>& leaving() const { return leaving_; }
    // The ended session's settings are back on the processor.
    QCoro::Task<bool> isSessionReturned() { return processor_->isSessionReturned(); }

    // ---- Measurement rounds, level setup, live measurement and capture store ----
    // The engine and level meter of the session: demo before sweep before interface.
    AlignmentAudioEngine* activeEngine() const;
    AlignmentLevelMeter* activeLevelMeter() const;
    bool canProveByInversion(const QString& purpose) const;
    bool canProbePolarityAfterVias(const QString& purpose) const;
    bool canReadDelayOfEachVia(const QString& purpose) const;
    bool owesLevelRedoBefore(const QString& purpose) const;
    // The processor side holds the attached automation, or none while a demo runs.
    void followDemoAutomation();
    // Opens a round: the first level setup, a level redo, or measuring.
    void beginMeasurement(const QString& purpose);
    void restartMeasurementRound();
    void retryRefusedCaptures();

    LevelSetupWindow levelWindow() const { return LevelSetupWindow::forViaCount(static_cast<int>(state_.vias.size())); }
    QCoro::Task<void> confirmLevelSetup();
    QCoro::Task<void> skipLevelSetup();
    QCoro::Task<void> restartLevelSetup();
    QCoro::Task<void> leaveLoopbackGain();
    const std::optional<double>& firstMasterFoundDb() const { return firstMasterFoundDb_; }
    const std::optional<double>& masterFoundDb() const { return masterFoundDb_; }

    bool canRedoLevel() const;
    // An applied gain (1) or crossover (2) stage owes a level redo before the next "set_b".
    void oweLevelRedoFor(int stage) override {
        if (stage < 3) owesLevelRedo_ = true;
    }
    bool owesLevelRedo() const { return owesLevelRedo_; }
    bool weakViaRaisePending() const { return weakViaRaisePending_; }
    const std::optional<double>& weakViaRaiseCeiling() const { return weakViaRaiseCeilingDb_; }
    bool hasWeakViaRaiseLeft() const;
    std::optional<double> weakViaRaiseCeilingFromHere() const;
    bool canRaiseForWeakVia(const AlignmentSessionView& view, const PendingInterrupt& interrupt) const;
    void beginWeakViaRaise(QString key);
    bool offersWeakViaRaise() const;
    QCoro::Task<void> raiseVolumeForWeakVia();
    bool isRaisingForWeakVia() const;
    bool isWeakViaAtCeiling() const;

    AsyncSlot<Nothing> startLiveMeasurement();
    QCoro::Task<void> stopLiveMeasurement();
    // From 0.8 (tweeter) or 0.85 of the lowest usable frequency, never under 20 Hz, to 20 kHz.
    static SweepBand sweepBandFor(const TransducerClass& transducer);

    AsyncSlot<Nothing> captureCurrent();
    QCoro::Task<void> redoPreviousCapture();
    // The live sum at the given frequencies; none while it is empty.
    std::optional<TransferReading> readAccumulated(const QList<double>& frequenciesHz) const;
    const std::optional<double>& sessionWorstRulerDb() const { return sessionWorstRulerDb_; }
    // Where the working-volume step starts: the master the first level setup of a session the service
    // concluded found; none before such an end.
    const std::optional<double>& workingVolumeStartDb() const { return workingVolumeStartDb_; }
    bool holdsStoredCurve() const { return storedCurveHold_.has_value(); }
    // Releases a held curve, else sends the completed round, giving a probe's polarity back first.
    void advance();
    void cancelAutoAdvance();
    // ---- end of the measurement block ----

    // AlignmentSessionPort
    const AiAlignmentFlowState& flowState() const override { return state_; }
    std::optional<QString> sessionId() const override;
    ProcessorTie tie() const override { return tie_; }
    bool isDisposed() const override { return disposed_; }
    void notifyListeners() override;
    void emitChanges(const AiAlignmentFlowState::Changes& changes) override;
    void abandonSession() override;
    bool runsFinalInversionCheck() const override { return finalInversionInterrupt_.has_value(); }
    QCoro::Task<std::optional<QString>> flipFinalPolarity(std::shared_ptr<const CaptureSignal> signal) override;
    bool completedRoundWaits() const override;
    QCoro::Task<void> submitMeasurements(bool allowLabelMismatch) override;

    // ---- Submission, demo rounds and the final inversion check ----

    // The live measurement the final inversion check drives; the controller's own unless replaced.
    struct LiveCapture {
        // Starts measuring the flow's current item; ends once it runs or could not start.
        std::function<QCoro::Task<void>()> start;
        // Stops the measurement when it runs.
        std::function<QCoro::Task<void>()> stop;
        // Captures the current item now; the stored sum reaches sendFinalInversion.
        std::function<void()> capture;
        // The capture being stored, when one is.
        std::function<std::optional<AsyncSlot<Nothing>>()> storing;
    };
    void setLiveCapture(LiveCapture live) { liveCapture_ = std::move(live); }

    // Sends the round again, the label mismatch allowed.
    QCoro::Task<void> confirmLabelMismatch();
    // Fetches the service's payload of the demo round and opens the round.
    QCoro::Task<void> prepareDemoMeasurement(QString purpose);
    // The curve the demo engine shows for the round's item at the index, or none.
    std::optional<AlignmentTfFrame> demoTargetFor(int index) const;
    const std::optional<nlohmann::json>& demoPayload() const { return demoPayload_; }

    // How long the session's last sum capture took from the live start; the final check measures that long.
    Millis summedCaptureDuration() const { return summedCaptureDuration_; }
    void setSummedCaptureDuration(Millis duration) { summedCaptureDuration_ = duration; }

    // Inverts the report's ways, measures the sum once more and confirms the inversion to the service.
    QCoro::Task<void> beginFinalInversion(PendingInterrupt interrupt);
    // The stored sum capture of the check.
    QCoro::Task<void> sendFinalInversion(ViaCapture capture, std::shared_ptr<const CaptureSignal> signal);
    // The check's sum capture is awaited: captures go to the check, not to the round.
    bool finalInversionCapturePending() const {
        return finalInversionInterrupt_.has_value() && !finalConfirmation_.has_value();
    }
    // The automatic capture of the check is due: the next frame captures.
    bool finalCaptureDue() const { return finalCaptureDue_; }
    bool sendsFinalInversionAnswer() const { return finalAnswer_.has_value(); }
    void cancelFinalInversionTimers();
    // Stops waiting for the check's capture and shows the verdict.
    void leaveFinalInversionCapture();
    // True: the inversion stays; false: undone; none: not known or the polarity could not go back.
    const std::optional<bool>& finalInversionResult() const { return finalInversionResult_; }
    const QStringList& finalInversionViaIds() const { return finalInversionViaIds_; }
    QString finalInvertedViaLabels() const;
    bool holdsFinalInversionView() const { return viewAwaitingFinalInversion_.has_value(); }
    bool awaitsFinalConfirmation() const { return finalConfirmationPending_; }

private:
    void emitState(AiAlignmentFlowState state);
    QCoro::Task<void> takeUpStoredSession();
    // Shows the notice while the future runs; its failure passes on.
    QCoro::Task<void> waitWithNotice(AsyncSlot<Nothing> future, QString notice);
    // The step that waited for the service still belongs to the session noted before the wait.
    bool stillServes(const std::optional<QString>& notedSessionId) const;
    void resetSessionBookkeeping();
    void endOnServiceWord(const AlignmentSessionView& view);
    QCoro::Task<void> answer(bool approve, std::optional<QString> action = std::nullopt,
                             std::function<void()> onceTaken = {});
    QCoro::Task<void> answerWithAlternative(AlignmentAlternative alternative);
    QCoro::Task<void> leaveSession();
    void holdForLostProcessor();
    QCoro::Task<void> giveBackAndResume(std::shared_ptr<const CaptureOperation> operation);
    void followTieEvent(ProcessorTieEvent event);
    QCoro::Task<void> endSession();
    void forgetEndedSession();
    void rememberDeclaredSystem(const QList<AiViaConfig>& vias);
    nlohmann::json activeSessionConfig() const;

    class SessionRelay;

    // ---- Measurement rounds, level setup, live measurement and capture store ----
    void cancelCapture();
    std::shared_ptr<const CaptureOperation> beginCaptureOperation();
    void keepLevelWork(QCoro::Task<void> work);
    QCoro::Task<void> startLevelSetup();
    // How a level meter's start ended: cancelled, failed with a text, or started.
    struct MeterStart {
        bool cancelled = false;
        std::optional<QString> failure;
    };
    QCoro::Task<MeterStart> startMeter(AlignmentLevelMeter* meter);
    void onLevelReading(const LevelSetupReading& reading);
    QCoro::Task<void> autoLevelTick(LevelSetupReading reading);
    QCoro::Task<void> finishLevelSetup(std::function<QCoro::Task<void>()> beforeMeasuring);
    QCoro::Task<void> openRoundAfterLevelSetup(std::function<QCoro::Task<void>()> beforeMeasuring);
    QCoro::Task<void> stopLevelSetup();
    QCoro::Task<void> stopLevelMeter();
    QCoro::Task<void> raiseForIsolatedWays(int turn);
    // Up to three reads in one master transaction, on the grid; none without a ready automation.
    QCoro::Task<std::optional<double>> readConfirmedMaster(int turn);
    QCoro::Task<void> releaseViasIntoVolume();
    void startStepSum();
    void endStepSum();
    void holdReferenceBackByFirstArrival();
    QCoro::Task<void> redoLevelSetup();
    void onRedoReading(const LevelSetupReading& reading);
    QCoro::Task<void> redoStep(LevelSetupReading reading);
    bool redoIsCurrent() const;
    void armRedoWatchdog();
    void stopListeningToRedo();
    // Ends the redo: no more readings, the meter stopped; true while its turn is current.
    QCoro::Task<bool> endRedo();
    // Ends the redo and reads the master confirmed; without one the round goes on at the volume of before.
    QCoro::Task<std::optional<double>> endRedoAtConfirmedMaster();
    QCoro::Task<void> keepRedoneLevel();
    QCoro::Task<void> keepWeakViaRaise();
    QCoro::Task<void> giveRedoUp();
    QCoro::Task<void> leaveAtVolumeOfBefore();
    QCoro::Task<void> stopRaiseOverTheTop();
    QCoro::Task<void> runLiveStart();
    QCoro::Task<std::optional<QString>> recognizeTransducer(std::shared_ptr<const CaptureOperation> operation,
                                                           std::optional<SweepBand>& band);
    void subscribeToEngine(AlignmentAudioEngine* engine);
    void unsubscribeFromEngine();
    void clearFrameWindow();
    void onFrame(const AlignmentTfFrame& frame);
    void captureIfFinalCaptureDue();
    void onLevelFrame(const AlignmentLevelFrame& frame);
    void onStage(const CaptureProgress& progress);
    void drainEngineNotices();
    void publishCapturePhase(CapturePhase phase);
    QCoro::Task<void> stopLiveIfNeeded(std::shared_ptr<const CaptureOperation> operation);
    QCoro::Task<std::shared_ptr<const CaptureOperation>> endCapture();
    AsyncSlot<Nothing> haltAudibleWork();
    QCoro::Task<void> storeCurrentCapture(AlignmentTfFrame frame);
    QCoro::Task<std::optional<QList<std::optional<double>>>> readDelayOfCurrentVia(
        std::shared_ptr<const CaptureOperation> operation, QString viaId);
    void holdStoredCurve();
    void releaseStoredCurve();
    QCoro::Task<void> restartRoundUnderNewOperation();
    QCoro::Task<void> restartLevelMeterOnResume();
    void goOnAfterReconnect();
    void forgetMeasurementFacts();

    // ---- Submission, demo rounds and the final inversion check ----
    void resetFinalInversion();
    // Begins the check of a verification naming ways to invert, once per session and interrupt.
    void startFinalInversionIfDue(const AlignmentSessionView& view, const QStringList& viaIds);
    // A re-read while the check finishes or its confirmation is awaited; true when the check took it.
    QCoro::Task<bool> followFinalInversionOnResync(const AlignmentSessionView& view);
    bool inFinalInversion() const;
    QCoro::Task<void> failFinalInversionOnMalformedRead(QString error);
    AsyncSlot<Nothing> postFinalConfirmation();
    QCoro::Task<void> answerFinalInversion(int retriesRemaining);
    QCoro::Task<void> finishFinalInversion(AlignmentSessionView view);
    QCoro::Task<void> failFinalInversion(QString message);
    void armFinalInversionTimers();
    // The round of the purpose: for a demo its payload is fetched first.
    void openRoundOf(const QString& purpose);
    bool stillRunsFinalInversion(const QString& interruptId) const;

    LiveCapture liveCapture_;
    std::optional<nlohmann::json> demoPayload_;
    Millis summedCaptureDuration_{2000};
    std::optional<PendingInterrupt> finalInversionInterrupt_;
    QStringList finalInversionViaIds_;
    std::optional<bool> finalInversionResult_;
    bool finalCaptureDue_ = false;
    std::optional<nlohmann::ordered_json> finalConfirmation_;
    bool finalConfirmationPending_ = false;
    std::optional<AsyncSlot<Nothing>> finalAnswer_;
    std::optional<AlignmentSessionView> viewAwaitingFinalInversion_;
    TimerHandle finalCaptureTimer_;
    TimerHandle finalInversionTimeout_;

    Components components_;
    Scheduler& scheduler_;
    std::shared_ptr<PreferenceStore> preferences_;
    AiBackendSettingsService settings_;
    ClientFactory clientFactory_;
    ContextLoader loadContext_;
    QString baseUrl_;
    std::shared_ptr<AiAlignmentApiClient> cachedClient_;
    std::unique_ptr<OutcomeOutbox> outbox_;
    std::shared_ptr<PrefsPlanStore> planStore_;
    std::optional<SessionContext> sessionContext_;

    AiAlignmentFlowState state_;
    ListenableValue<int> observable_{0};
    // The processor side reads the session through the relay, which outlives the controller.
    std::shared_ptr<SessionRelay> relay_;
    std::shared_ptr<AlignmentProcessorSide> processor_;
    ProcessorTie tie_ = ProcessorTie::none;
    std::set<QString> startedFinalInversions_;

    bool disposed_ = false;
    bool paused_ = false;
    bool takeUpPending_ = false;
    bool waitsForPreviousGiveBack_ = false;
    std::optional<AsyncSlot<Nothing>> leaving_;
    std::optional<AsyncSlot<Nothing>> stageApplication_;
    std::shared_ptr<CaptureOperation> reconnectOperation_ = std::make_shared<CaptureOperation>();
    std::optional<AsyncSlot<Nothing>> resuming_;
    std::optional<AsyncSlot<Nothing>> haltOnLoss_;
    // ---- Measurement rounds, level setup, live measurement and capture store ----
    std::shared_ptr<CaptureOperation> captureOperation_ = std::make_shared<CaptureOperation>();
    std::optional<AsyncSlot<Nothing>> levelWork_;
    QMetaObject::Connection levelReadings_;
    bool masterWriteInFlight_ = false;
    bool skipNextReading_ = false;
    bool levelActionInFlight_ = false;
    bool loopbackMuted_ = false;
    std::optional<double> firstMasterFoundDb_;
    std::optional<double> masterFoundDb_;
    std::optional<LevelSetupReading> lastLevelReading_;
    TransferAccumulator stepSum_;
    QMetaObject::Connection stepSumFrames_;
    bool owesLevelRedo_ = false;
    bool weakViaRaisePending_ = false;
    std::optional<QString> weakViaRaiseKey_;
    std::optional<double> weakViaRaiseCeilingDb_;
    int levelRedoTurn_ = -1;
    bool levelRedoDone_ = false;
    bool levelRedoStepping_ = false;
    TimerHandle redoWatchdog_;
    QList<AlignmentTfFrame> frameWindow_;
    QList<Millis> frameTimes_;
    TransferAccumulator liveSum_;
    FrameStability frameStability_;
    AccumulatedStability accumulatedStability_;
    QList<QMetaObject::Connection> engineSubscriptions_;
    bool autoCaptureArmed_ = false;
    std::optional<AsyncSlot<Nothing>> liveStart_;
    std::optional<Millis> liveStartedAt_;
    std::optional<AsyncSlot<Nothing>> captureInFlight_;
    int redoRequestsInFlight_ = 0;
    std::optional<AsyncSlot<Nothing>> storedCurveHold_;
    TimerHandle storedCurveTimer_;
    std::optional<double> sessionWorstRulerDb_;
    std::optional<double> workingVolumeStartDb_;
    AlignmentProcessorSide::Automation attachedAutomation_;
    // ---- end of the measurement block ----

    // Guards the controller's tasks: they check it after every wait.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The three default declared ways of a demo: low, mid and tweeter, one default transducer each.
QList<AiViaConfig> demoVias(const QList<AiViaConfig>& given);

}  // namespace quorvalen
