#include "screens/ai_alignment/screen/alignment_screen_controller.h"

#include "core/async/detach.h"
#include "platform/audio_recorder.h"
#include "platform/plugin_registry.h"
#include "providers/app_scope.h"
#include "screens/ai_alignment/controller/ai_alignment_controller.h"
#include "screens/ai_alignment/services/demo_audio_engine.h"
#include "screens/ai_alignment/services/interface_level_meter.h"
#include "screens/ai_alignment/services/landing_audio_engine.h"
#include "screens/ai_alignment/services/level_setup_engine.h"
#include "screens/ai_alignment/services/sweep_audio_engine.h"
#include "screens/ai_alignment/services/sweep_audio_io.h"
#include "services/audio_device_provider.h"
#include "services/auth_provider.h"

namespace quorvalen {

namespace {

// The screen's view of the real session controller.
class LiveAlignmentController final : public AlignmentScreenController {
public:
    explicit LiveAlignmentController(std::unique_ptr<AiAlignmentController> controller)
        : controller_(std::move(controller)) {}

    int addListener(std::function<void()> listener) override { return controller_->addListener(std::move(listener)); }
    void removeListener(int key) override { controller_->removeListener(key); }
    const AiAlignmentFlowState& state() const override { return controller_->state(); }
    ProcessorTie tie() const override { return controller_->tie(); }
    QString automationNote() const override { return controller_->automationNote(); }
    std::optional<QString> automationBusyText() const override {
        return controller_->processorSide().notes().automationBusyText();
    }
    bool isWaitingWithNotice() const override { return controller_->waitsForPreviousGiveBack(); }
    bool hasAutomation() const override { return controller_->processorSide().automation() != nullptr; }
    void setAutomation(std::shared_ptr<AlignmentAutomation> automation) override {
        controller_->setAutomation(std::move(automation));
    }
    void handleAppPaused() override { controller_->handleAppPaused(); }
    void handleAppResumed() override { detach(controller_->handleAppResumed(), "ai_alignment_resume"); }
    void init(AudioDeviceProvider* devices) override { detach(controller_->init(devices), "ai_alignment_init"); }
    void abandonSession() override { controller_->abandonSession(); }
    void resumeAfterReconnect() override { controller_->resumeAfterReconnect(); }
    void resync() override { detach(controller_->resync(), "ai_alignment_resync"); }
    void dispose() override { controller_->dispose(); }
    QCoro::Task<bool> pingBackend() override { return controller_->pingBackend(); }
    QCoro::Task<void> startSession(AlignmentStartRequest start) override {
        AiAlignmentController::SessionStart session{.engine = start.engine,
                                                    .curveType = start.curve,
                                                    .vias = std::move(start.vias),
                                                    .boostDb = start.boostDb,
                                                    .trebleDb = start.trebleDb,
                                                    .outputGains = start.outputGains};
        if (start.inputSource)
            session.inputSource = AlignmentProcessorSide::ProcessorInputSource{start.inputSource->processorId.value_or(QString()),
                                                                              start.inputSource->source};
        return controller_->startSession(std::move(session));
    }
    QCoro::Task<void> startDemoSession(AlignmentEngineKind engine, QList<AiViaConfig> vias) override {
        return controller_->startDemoSession(engine, std::move(vias));
    }

private:
    std::unique_ptr<AiAlignmentController> controller_;
};

}  // namespace

std::unique_ptr<AlignmentScreenController> makeLiveAlignmentController(AppScope& scope) {
    Scheduler& scheduler = scope.scheduler();
    std::shared_ptr<platform::AudioPlayerFactory> players = scope.plugins() ? scope.plugins()->audioPlayer : nullptr;
    std::shared_ptr<platform::AudioRecorderFactory> recorders = scope.plugins() ? scope.plugins()->audioRecorder : nullptr;
    const QString temporaryDir = scope.directories().temporary;

    LandingController::Dependencies landing;
    landing.scheduler = &scheduler;
    landing.preferences = &scope.preferences();
    landing.recorders = [recorders]() -> std::unique_ptr<platform::AudioRecorder> {
        return recorders ? recorders->createRecorder() : nullptr;
    };
    landing.referenceAsset = [&scope](const QString& key) { return scope.assets().load(key); };
    landing.players = players;

    RealSweepAudioIo::Dependencies io;
    io.players = players;
    io.recorders = recorders;
    io.channels = scope.plugins() ? scope.plugins()->methodChannels : nullptr;
    io.preferences = &scope.preferences();
    io.temporaryDir = temporaryDir;
    auto sweepIo = std::make_shared<RealSweepAudioIo>(io);

    AiAlignmentController::Components components;
    auto interfaceEngine = std::make_unique<LandingAudioEngine>(std::move(landing));
    components.interfaceLevelMeter = std::make_unique<InterfaceLevelMeter>(*interfaceEngine);
    components.interfaceEngine = std::move(interfaceEngine);
    components.demoEngine = std::make_unique<DemoAudioEngine>(scheduler, players, temporaryDir);
    components.sweepEngine = std::make_unique<SweepAudioEngine>(scheduler, sweepIo);
    components.levelSetupEngine = std::make_unique<LevelSetupEngine>(sweepIo, players);
    AuthProvider* account = &scope.account();
    components.idTokenSource = [account](bool forceRefresh) { return account->getIdToken(forceRefresh); };

    // The store lives as long as the scope, which outlives every screen.
    std::shared_ptr<PreferenceStore> preferences(&scope.preferences(), [](PreferenceStore*) {});
    AiAlignmentController::Services services{scheduler, preferences, scope.backendBaseUrl()};
    return std::make_unique<LiveAlignmentController>(
        std::make_unique<AiAlignmentController>(std::move(components), std::move(services)));
}

}  // namespace quorvalen
