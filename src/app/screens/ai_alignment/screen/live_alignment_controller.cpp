/*
 * Adapts the alignment session controller to the interface the screen works against, and puts
 * together the engines, audio I/O and services that the controller runs on. Most calls pass
 * straight through; where the screen's method is void but the work is a task, the task goes to
 * detach with a text label and the screen gets nothing back to await. makeLiveAlignmentController
 * builds the set from the app scope, and the adapter then owns the controller and shares the level
 * setup's audio I/O with the engine inside it. init has to come before
 * makeWorkingVolumeController, because the device provider handed to the meter is null until then.
 */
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
#include "screens/ai_alignment/services/music_working_volume_meter.h"
#include "screens/ai_alignment/services/working_volume_controller.h"
#include "screens/ai_alignment/services/sweep_audio_engine.h"
#include "screens/ai_alignment/services/sweep_audio_io.h"
#include "services/audio_device_provider.h"
#include "services/auth_provider.h"

namespace quorvalen {

namespace {

// The screen's view of the real session controller.
class LiveAlignmentController final : public AlignmentScreenController {
public:
    // A new working-volume meter over its own audio I/O, which records from the given devices' input.
    using MeterFactory = std::function<std::shared_ptr<MusicWorkingVolumeMeter>(AudioDeviceProvider*)>;

    // Takes sole ownership of the controller and a share of the level setup's audio I/O. The
    // scheduler is held by reference, so it has to outlive this object.
    LiveAlignmentController(std::unique_ptr<AiAlignmentController> controller, Scheduler& scheduler, MeterFactory meters,
                            std::shared_ptr<SweepAudioIo> levelSetupIo)
        : controller_(std::move(controller)),
          scheduler_(scheduler),
          meters_(std::move(meters)),
          levelSetupIo_(std::move(levelSetupIo)) {}

    // The key comes from the wrapped controller and no list is kept here, so removeListener has to
    // be given that same number back.
    int addListener(std::function<void()> listener) override { return controller_->addListener(std::move(listener)); }
    void removeListener(int key) override { controller_->removeListener(key); }
    const AiAlignmentFlowState& state() const override { return controller_->state(); }
    ProcessorTie tie() const override { return controller_->tie(); }
    QString automationNote() const override { return controller_->automationNote(); }
    std::optional<QString> automationBusyText() const override {
        return controller_->processorSide().notes().automationBusyText();
    }
    bool isWaitingWithNotice() const override { return controller_->waitsForPreviousGiveBack(); }
    bool hasAutomation() const override { return controller_->hasAttachedAutomation(); }
    bool awaitsZeroing() const override { return controller_->processorSide().awaitsZeroing(); }
    std::optional<MasterNotAtMinimum> masterNotAtMinimum() const override {
        return controller_->processorSide().masterNotAtMinimum();
    }
    void setAutomation(std::shared_ptr<AlignmentAutomation> automation) override {
        controller_->setAutomation(std::move(automation));
    }
    void handleAppPaused() override { controller_->handleAppPaused(); }
    // Pausing is a plain call, whereas resuming is a task that is detached here, so the caller
    // cannot tell from the return that the resume has finished.
    void handleAppResumed() override { detach(controller_->handleAppResumed(), "ai_alignment_resume"); }
    // The level setup I/O gets the provider before the controller's init task is started, so that
    // task finds it in place from its first step. The pointer is also kept for the meters that
    // makeWorkingVolumeController asks for later.
    void init(AudioDeviceProvider* devices) override {
        devices_ = devices;
        levelSetupIo_->setDeviceProvider(devices);
        detach(controller_->init(devices), "ai_alignment_init");
    }
    void abandonSession() override { controller_->abandonSession(); }
    void resumeAfterReconnect() override { controller_->resumeAfterReconnect(); }
    void resync() override { detach(controller_->resync(), "ai_alignment_resync"); }
    void restartLevelSetup() override { detach(controller_->restartLevelSetup(), "ai_alignment_restart_level"); }
    void dispose() override { controller_->dispose(); }
    QCoro::Task<bool> pingBackend() override { return controller_->pingBackend(); }
    bool hasServiceAddress() const override { return controller_->hasServiceAddress(); }
    // Copies the screen's request into the controller's own start type, moving the via list
    // because the request was taken by value. This is a plain function rather than a coroutine:
    // the task it returns is the controller's own, for the caller to await.
    QCoro::Task<void> startSession(AlignmentStartRequest start) override {
        AiAlignmentController::SessionStart session{.engine = start.engine,
                                                    .curveType = start.curve,
                                                    .vias = std::move(start.vias),
                                                    .boostDb = start.boostDb,
                                                    .trebleDb = start.trebleDb,
                                                    .outputGains = start.outputGains};
        // With no source in the request, the session's inputSource keeps its default. A source
        // without a processor id is still passed on, with an empty string as the id.
        if (start.inputSource)
            session.inputSource = AlignmentProcessorSide::ProcessorInputSource{start.inputSource->processorId.value_or(QString()),
                                                                              start.inputSource->source};
        return controller_->startSession(std::move(session));
    }
    QCoro::Task<void> startDemoSession(AlignmentEngineKind engine, QList<AiViaConfig> vias) override {
        return controller_->startDemoSession(engine, std::move(vias));
    }

    // Collects a snapshot from the controller and its processor side in one go. The result does
    // not follow later changes, so a view has to ask for new readings at every refresh.
    AlignmentStepReadings stepReadings() const override {
        const AlignmentProcessorSide& side = controller_->processorSide();
        AlignmentStepReadings readings;
        readings.levelWindow = controller_->levelWindow();
        readings.automationOn = controller_->isAutomationOn();
        readings.masterActivity = side.masterActivity();
        readings.asksToClearAlignmentByHand = side.asksToClearAlignmentByHand();
        readings.isolatedViaId = side.isolatedViaId();
        // The reading and its origin have different names here and in the next line:
        // othersMutedViaId is filled from eliminatedViaId, and areViasReleasedCleanly from
        // summedOnAirClean.
        readings.othersMutedViaId = side.eliminatedViaId();
        readings.areViasReleasedCleanly = side.summedOnAirClean();
        readings.offersWeakViaRaise = controller_->offersWeakViaRaise();
        return readings;
    }

    // Single entry point for the buttons of the step views. The switch has no default, so a
    // compiler that checks enum coverage points at an action added without a case here. Related
    // tasks share a label: the three level setup actions all use "ai_alignment_level".
    void run(AlignmentStepAction action) override {
        AiAlignmentController& c = *controller_;
        switch (action) {
            case AlignmentStepAction::confirmLevelSetup: detach(c.confirmLevelSetup(), "ai_alignment_level"); return;
            case AlignmentStepAction::skipLevelSetup: detach(c.skipLevelSetup(), "ai_alignment_level"); return;
            case AlignmentStepAction::leaveLoopbackGain: detach(c.leaveLoopbackGain(), "ai_alignment_level"); return;
            case AlignmentStepAction::startLiveMeasurement: c.startLiveMeasurement(); return;
            case AlignmentStepAction::stopLiveMeasurement: detach(c.stopLiveMeasurement(), "ai_alignment_live"); return;
            case AlignmentStepAction::captureCurrent: c.captureCurrent(); return;
            case AlignmentStepAction::redoPreviousCapture: detach(c.redoPreviousCapture(), "ai_alignment_redo"); return;
            case AlignmentStepAction::confirmLabelMismatch: detach(c.confirmLabelMismatch(), "ai_alignment_submit"); return;
            case AlignmentStepAction::restartMeasurementRound: c.restartMeasurementRound(); return;
            case AlignmentStepAction::cancelAutoAdvance: c.cancelAutoAdvance(); return;
            case AlignmentStepAction::advance: c.advance(); return;
            case AlignmentStepAction::raiseVolumeForWeakVia: detach(c.raiseVolumeForWeakVia(), "ai_alignment_raise"); return;
        }
    }
    void approve() override { detach(controller_->approve(), "ai_alignment_approve"); }
    void reject() override { detach(controller_->reject(), "ai_alignment_reject"); }
    void measureAlignmentAgain() override { detach(controller_->measureAlignmentAgain(), "ai_alignment_remeasure"); }
    void continueWithoutAlignment() override { detach(controller_->continueWithoutAlignment(), "ai_alignment_skip"); }
    void retryBlamedStage() override { detach(controller_->retryBlamedStage(), "ai_alignment_retry"); }
    // Leads to the same controller call as run with AlignmentStepAction::restartMeasurementRound,
    // so a change to one route has to be made to the other as well.
    void restartMeasurementRound() override { controller_->restartMeasurementRound(); }
    void retryRefusedCaptures() override { controller_->retryRefusedCaptures(); }
    bool isWeakViaAtCeiling() const override { return controller_->isWeakViaAtCeiling(); }
    std::set<int> stagesWrittenToProcessor() const override {
        return controller_->processorSide().stagesWrittenToProcessor();
    }
    // Answers with the processor side's gainProposedInKeptSession under another name.
    bool receivedGainsWhileKeepingGains() const override { return controller_->processorSide().gainProposedInKeptSession(); }
    // An empty result is distinct from false, so callers have to test for a value before they read
    // it.
    std::optional<bool> finalInversionResult() const override { return controller_->finalInversionResult(); }
    QString finalInvertedViaLabels() const override { return controller_->finalInvertedViaLabels(); }

    // Makes a new controller with a new meter at every call. The automation, the starting volume
    // and the ruler are read from the session at that moment, so the session should already have
    // them when this is called.
    std::shared_ptr<WorkingVolumeController> makeWorkingVolumeController() override {
        AlignmentProcessorSide& side = controller_->processorSide();
        WorkingVolumeController::Dependencies d;
        d.scheduler = &scheduler_;
        d.automation = side.automation();
        // A weak pointer keeps the callback from holding the processor side alive after the
        // session is gone. weak_from_this needs the side to be owned by a shared_ptr; otherwise
        // the pointer is empty and the callback would answer false every time.
        std::weak_ptr<AlignmentProcessorSide> weakSide = side.weak_from_this();
        d.isSessionReturned = [weakSide] {
            // The lock keeps the side alive for the length of the call. Once the side is gone the
            // answer is false, so a vanished session does not count as returned.
            const std::shared_ptr<AlignmentProcessorSide> held = weakSide.lock();
            return held && held->isSessionReturnedNow();
        };
        d.meter = meters_(devices_);
        d.alignmentVolumeDb = controller_->workingVolumeStartDb();
        d.rulerDb = controller_->sessionWorstRulerDb();
        return std::make_shared<WorkingVolumeController>(std::move(d));
    }

    std::optional<InputSource> clientInputSource() const override {
        // The const reference works whether the getter returns a reference or a value, since
        // binding extends a temporary's life to the end of the function.
        const auto& client = controller_->processorSide().clientInputSource();
        return client ? std::optional<InputSource>(client->source) : std::nullopt;
    }
    std::shared_ptr<DeviceControlController> clientInputSourceDevice() const override {
        return controller_->processorSide().clientInputSourceDevice();
    }
    QCoro::Task<void> returnClientInputSource() override { return controller_->processorSide().returnClientInputSource(); }

private:
    std::unique_ptr<AiAlignmentController> controller_;
    Scheduler& scheduler_;
    MeterFactory meters_;
    // The same object the level setup engine holds, kept here so that init can give it the device
    // provider.
    std::shared_ptr<SweepAudioIo> levelSetupIo_;
    // Not owned, and null until init has run.
    AudioDeviceProvider* devices_ = nullptr;
};

}  // namespace

// The scope has to outlive the returned controller: the scheduler, preferences, assets and account
// are reached through references or plain pointers into it, and callbacks made here use them long
// after this function has returned.
std::unique_ptr<AlignmentScreenController> makeLiveAlignmentController(AppScope& scope) {
    Scheduler& scheduler = scope.scheduler();
    // Without plugins the player, recorder and channel pointers are null and the construction goes
    // on with them.
    std::shared_ptr<platform::AudioPlayerFactory> players = scope.plugins() ? scope.plugins()->audioPlayer : nullptr;
    std::shared_ptr<platform::AudioRecorderFactory> recorders = scope.plugins() ? scope.plugins()->audioRecorder : nullptr;
    const QString temporaryDir = scope.directories().temporary;

    LandingController::Dependencies landing;
    landing.scheduler = &scheduler;
    landing.preferences = &scope.preferences();
    // Captures the factory by value, which keeps it alive as long as the callback. With no factory
    // the callback returns a null recorder, so its user has to test for that.
    landing.recorders = [recorders]() -> std::unique_ptr<platform::AudioRecorder> {
        return recorders ? recorders->createRecorder() : nullptr;
    };
    landing.referenceAsset = [&scope](const QString& key) { return scope.assets().load(key); };
    landing.players = players;

    // The lambda below copies this struct, so every audio I/O it makes gets the same settings,
    // including those made after this function has returned. Fields therefore have to be set
    // before the lambda is created.
    RealSweepAudioIo::Dependencies io;
    io.players = players;
    io.recorders = recorders;
    io.channels = scope.plugins() ? scope.plugins()->methodChannels : nullptr;
    io.preferences = &scope.preferences();
    io.temporaryDir = temporaryDir;
    // Each user of the microphone owns its audio I/O: disposing one leaves the others recording.
    auto newSweepIo = [io] { return std::make_shared<RealSweepAudioIo>(io); };
    // Held in a variable because two owners need this one: the level setup engine and the
    // LiveAlignmentController, whose init sets its device provider.
    std::shared_ptr<SweepAudioIo> levelSetupIo = newSweepIo();

    AiAlignmentController::Components components;
    auto interfaceEngine = std::make_unique<LandingAudioEngine>(std::move(landing));
    // The meter takes a reference to the engine, so it has to be made before the next line moves
    // the pointer away and leaves the local null. The move does not change the engine's address,
    // so the meter's reference stays valid.
    components.interfaceLevelMeter = std::make_unique<InterfaceLevelMeter>(*interfaceEngine);
    components.interfaceEngine = std::move(interfaceEngine);
    components.demoEngine = std::make_unique<DemoAudioEngine>(scheduler, players, temporaryDir);
    components.sweepEngine = std::make_unique<SweepAudioEngine>(scheduler, newSweepIo());
    components.levelSetupEngine = std::make_unique<LevelSetupEngine>(levelSetupIo, players);
    AuthProvider* account = &scope.account();
    // Captures the account rather than a token, so each request asks the account again and can get
    // a renewed token.
    components.idTokenSource = [account](bool forceRefresh) { return account->getIdToken(forceRefresh); };

    // The store lives as long as the scope, which outlives every screen.
    std::shared_ptr<PreferenceStore> preferences(&scope.preferences(), [](PreferenceStore*) {});
    AiAlignmentController::Services services{scheduler, preferences, scope.backendBaseUrl()};
    // As with the preferences, the empty deleter lets shared-pointer users hold an object that
    // still belongs to the scope.
    std::shared_ptr<const AssetBundle> assets(&scope.assets(), [](const AssetBundle*) {});
    // Runs after this function has returned, so the I/O maker, players and assets are captured by
    // value. The scheduler can be captured by reference because the local name already refers to
    // the scope's object.
    auto meters = [&scheduler, newSweepIo, players, assets](AudioDeviceProvider* devices) {
        std::shared_ptr<SweepAudioIo> meterIo = newSweepIo();
        // Has to come before the next line, which moves meterIo into the meter and leaves the
        // local pointer null.
        meterIo->setDeviceProvider(devices);
        return std::make_shared<MusicWorkingVolumeMeter>(scheduler, std::move(meterIo), players, assets);
    };
    return std::make_unique<LiveAlignmentController>(
        std::make_unique<AiAlignmentController>(std::move(components), std::move(services)), scheduler, std::move(meters),
        std::move(levelSetupIo));
}

}  // namespace quorvalen
