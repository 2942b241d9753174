#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "core/async/listenable_value.h"
#include "screens/ai_alignment/controller/alignment_processor_side.h"
#include "screens/ai_alignment/controller/alignment_session_port.h"
#include "screens/ai_alignment/models/alignment_alternative.h"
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

    // The automation over the connected processor, or none, on every change of the connection.
    void setAutomation(AlignmentProcessorSide::Automation automation);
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
    QCoro::Task<void> reject() { return answer(false); }
    QCoro::Task<void> retryBlamedStage() { return answer(true, QStringLiteral("retry")); }
    QCoro::Task<void> measureAlignmentAgain() { return answerWithAlternative(AlignmentAlternative::remeasure); }
    QCoro::Task<void> continueWithoutAlignment() { return answerWithAlternative(AlignmentAlternative::skip); }
    // An approved stage being written to the processor.
    const std::optional<AsyncSlot<Nothing>>& stageApplication() const { return stageApplication_; }

    // The end by request in flight, which a second request joins.
    const std::optional<AsyncSlot<Nothing>>& leaving() const { return leaving_; }
    // The ended session's settings are back on the processor.
    QCoro::Task<bool> isSessionReturned() { return processor_->isSessionReturned(); }

    // AlignmentSessionPort
    const AiAlignmentFlowState& flowState() const override { return state_; }
    std::optional<QString> sessionId() const override;
    ProcessorTie tie() const override { return tie_; }
    bool isDisposed() const override { return disposed_; }
    void notifyListeners() override;
    void emitChanges(const AiAlignmentFlowState::Changes& changes) override;
    void abandonSession() override;
    bool runsFinalInversionCheck() const override { return false; }
    QCoro::Task<std::optional<QString>> flipFinalPolarity() override;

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
    // Halts the measuring and the level meter; done once the meter stopped.
    AsyncSlot<Nothing> haltAudibleSteps();
    QCoro::Task<void> giveBackAndResume(std::shared_ptr<const CaptureOperation> operation);
    void followTieEvent(ProcessorTieEvent event);
    QCoro::Task<void> endSession();
    void forgetEndedSession();
    // The level meter of the session's engine kind.
    AlignmentLevelMeter* activeLevelMeter() const;
    // The round of the purpose: its purpose is the flow's.
    void beginRound(const QString& purpose);
    void rememberDeclaredSystem(const QList<AiViaConfig>& vias);
    nlohmann::json activeSessionConfig() const;

    class SessionRelay;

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
    // Guards the controller's tasks: they check it after every wait.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The three default declared ways of a demo: low, mid and tweeter, one default transducer each.
QList<AiViaConfig> demoVias(const QList<AiViaConfig>& given);

}  // namespace quorvalen
