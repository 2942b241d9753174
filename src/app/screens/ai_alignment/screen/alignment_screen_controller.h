#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "screens/ai_alignment/models/ai_alignment_flow_state.h"
#include "screens/ai_alignment/models/level_setup_window.h"
#include "screens/ai_alignment/models/processor_tie.h"
#include "screens/ai_alignment/widgets/config_step/alignment_start_request.h"
#include "screens/device_control/state/async_mutex_state.h"
#include "screens/device_control/models/input_source.h"

namespace quorvalen {

class AlignmentAutomation;
class WorkingVolumeController;
class AppScope;
class AudioDeviceProvider;
class DeviceControlController;

// What the level and measuring views show of the controller and its processor side.
struct AlignmentStepReadings {
    LevelSetupWindow levelWindow;
    bool automationOn = false;
    std::optional<AsyncMutexState<double>> masterActivity;
    bool asksToClearAlignmentByHand = false;
    std::optional<QString> isolatedViaId;
    std::optional<QString> othersMutedViaId;
    bool areViasReleasedCleanly = false;
    bool offersWeakViaRaise = false;
};

// The actions of the level and measuring views.
enum class AlignmentStepAction {
    confirmLevelSetup,
    skipLevelSetup,
    leaveLoopbackGain,
    startLiveMeasurement,
    stopLiveMeasurement,
    captureCurrent,
    redoPreviousCapture,
    confirmLabelMismatch,
    restartMeasurementRound,
    cancelAutoAdvance,
    advance,
    raiseVolumeForWeakVia,
};

// What the alignment screen reads of the session controller and asks of it. The route makes it
// through one factory, so the screen can be driven by a scripted controller.
class AlignmentScreenController {
public:
    virtual ~AlignmentScreenController() = default;

    virtual int addListener(std::function<void()> listener) = 0;
    virtual void removeListener(int key) = 0;
    virtual const AiAlignmentFlowState& state() const = 0;
    virtual ProcessorTie tie() const = 0;
    virtual QString automationNote() const = 0;
    // A write of the automation runs, with this text on the processor-activity overlay.
    virtual std::optional<QString> automationBusyText() const = 0;
    // Waits, with its notice on the overlay, for an earlier visit's give-back on the processor.
    virtual bool isWaitingWithNotice() const = 0;
    virtual bool hasAutomation() const = 0;
    // The level setup waits for a zeroing that could not be confirmed.
    virtual bool awaitsZeroing() const = 0;
    virtual std::optional<MasterNotAtMinimum> masterNotAtMinimum() const = 0;
    // The automation over the connected processor, or none.
    virtual void setAutomation(std::shared_ptr<AlignmentAutomation> automation) = 0;

    // Started without waiting for it.
    virtual void init(AudioDeviceProvider* devices) = 0;
    virtual void abandonSession() = 0;
    virtual void resumeAfterReconnect() = 0;
    virtual void resync() = 0;
    // Started without waiting for it.
    virtual void restartLevelSetup() = 0;
    virtual void handleAppPaused() = 0;
    virtual void handleAppResumed() = 0;
    virtual void dispose() = 0;

    // Whether the alignment service answers.
    virtual QCoro::Task<bool> pingBackend() = 0;
    // Whether a service address is set up at all, so a failed test can say which failure it was.
    virtual bool hasServiceAddress() const = 0;
    virtual QCoro::Task<void> startSession(AlignmentStartRequest start) = 0;
    virtual QCoro::Task<void> startDemoSession(AlignmentEngineKind engine, QList<AiViaConfig> vias) = 0;
    virtual AlignmentStepReadings stepReadings() const = 0;
    // Started without waiting for it.
    virtual void run(AlignmentStepAction action) = 0;
    // Answers to the service's pending question, started without waiting for them.
    virtual void approve() = 0;
    virtual void reject() = 0;
    virtual void measureAlignmentAgain() = 0;
    virtual void continueWithoutAlignment() = 0;
    virtual void retryBlamedStage() = 0;
    virtual void restartMeasurementRound() = 0;
    virtual void retryRefusedCaptures() = 0;
    // The refused way gives no signal even at its ceiling.
    virtual bool isWeakViaAtCeiling() const = 0;
    virtual std::set<int> stagesWrittenToProcessor() const = 0;
    // The service sent gains in a session that keeps them: trying again cannot help.
    virtual bool receivedGainsWhileKeepingGains() const = 0;
    // Whether the final inversion stayed (true) or was undone (false); none without one.
    virtual std::optional<bool> finalInversionResult() const = 0;
    // The labels of the ways the final inversion turned over.
    virtual QString finalInvertedViaLabels() const = 0;

    // The working-volume step after the session: over the current automation, the session's
    // give-back check, a music meter, the last alignment volume and the session's ruler.
    virtual std::shared_ptr<WorkingVolumeController> makeWorkingVolumeController() = 0;

    // The client's input source the session moved the processor away from, or none.
    virtual std::optional<InputSource> clientInputSource() const = 0;
    // The connected processor that source is to be given back to, or none.
    virtual std::shared_ptr<DeviceControlController> clientInputSourceDevice() const = 0;
    virtual QCoro::Task<void> returnClientInputSource() = 0;
};

using AlignmentScreenControllerFactory = std::function<std::unique_ptr<AlignmentScreenController>(AppScope& scope)>;

// The session controller over the app's audio, account and backend, with its engines and meters.
std::unique_ptr<AlignmentScreenController> makeLiveAlignmentController(AppScope& scope);

}  // namespace quorvalen
