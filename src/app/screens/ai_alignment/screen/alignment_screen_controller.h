#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "screens/ai_alignment/models/ai_alignment_flow_state.h"
#include "screens/ai_alignment/models/processor_tie.h"
#include "screens/ai_alignment/widgets/config_step/alignment_start_request.h"

namespace quorvalen {

class AlignmentAutomation;
class AppScope;
class AudioDeviceProvider;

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
    // The automation over the connected processor, or none.
    virtual void setAutomation(std::shared_ptr<AlignmentAutomation> automation) = 0;

    // Started without waiting for it.
    virtual void init(AudioDeviceProvider* devices) = 0;
    virtual void abandonSession() = 0;
    virtual void resumeAfterReconnect() = 0;
    virtual void resync() = 0;
    virtual void handleAppPaused() = 0;
    virtual void handleAppResumed() = 0;
    virtual void dispose() = 0;

    // Whether the alignment service answers.
    virtual QCoro::Task<bool> pingBackend() = 0;
    virtual QCoro::Task<void> startSession(AlignmentStartRequest start) = 0;
    virtual QCoro::Task<void> startDemoSession(AlignmentEngineKind engine, QList<AiViaConfig> vias) = 0;
};

using AlignmentScreenControllerFactory = std::function<std::unique_ptr<AlignmentScreenController>(AppScope& scope)>;

// The session controller over the app's audio, account and backend, with its engines and meters.
std::unique_ptr<AlignmentScreenController> makeLiveAlignmentController(AppScope& scope);

}  // namespace quorvalen
