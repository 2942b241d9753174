#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

#include "core/async/capture_signal.h"
#include "screens/ai_alignment/models/ai_alignment_flow_state.h"
#include "screens/ai_alignment/models/processor_tie.h"

namespace quorvalen {

// What the processor side of a guided alignment reads of the session it serves, and what it asks of
// it: to tell the listeners, to change the flow state, and to end the session.
class AlignmentSessionPort {
public:
    virtual ~AlignmentSessionPort() = default;

    virtual const AiAlignmentFlowState& flowState() const = 0;
    virtual std::optional<QString> sessionId() const = 0;
    virtual ProcessorTie tie() const = 0;
    virtual bool isDisposed() const = 0;
    virtual void notifyListeners() = 0;
    // Replaces the flow state by a changed copy and tells the listeners.
    virtual void emitChanges(const AiAlignmentFlowState::Changes& changes) = 0;
    virtual void abandonSession() = 0;
    // A final inversion check is running; its sum capture ends with the inversion.
    virtual bool runsFinalInversionCheck() const = 0;
    // Inverts the ways of the running final inversion check; the reason the capture does not start, or none.
    virtual QCoro::Task<std::optional<QString>> flipFinalPolarity(std::shared_ptr<const CaptureSignal> signal) = 0;
    // The measuring step holds a complete round that nothing is still capturing or redoing.
    virtual bool completedRoundWaits() const = 0;
    // Sends the stored captures of the round to the service.
    virtual QCoro::Task<void> submitMeasurements(bool allowLabelMismatch) = 0;
    // An approved stage is on its way to the processor: the next round is measured at a new level.
    virtual void oweLevelRedoFor(int stage) = 0;

    // A session is open that is neither terminal nor being left.
    bool hasSessionToEnd() const {
        const AiAlignmentFlowState& state = flowState();
        return state.session && !state.session->isTerminal() && !state.isLeaving;
    }
};

}  // namespace quorvalen
