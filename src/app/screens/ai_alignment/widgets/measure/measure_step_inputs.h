#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/models/ai_alignment_flow_state.h"

namespace quorvalen {

// What the step dispatch hands the measuring view and its live sheet; every action goes to the
// session controller.
struct MeasureStepInputs {
    static constexpr Millis kAutoAdvanceAfter{7000};

    AiAlignmentFlowState state;
    std::function<void()> onStart;
    std::function<void()> onStop;
    std::function<void()> onCapture;
    std::function<void()> onRedo;
    std::function<void()> onConfirmLabelMismatch;
    std::function<void()> onCancelLabelMismatch;
    std::function<void()> onCancelAutoAdvance;
    std::function<void()> onAdvance;
    Millis autoAdvanceAfter = kAutoAdvanceAfter;
    bool automationOn = false;
    bool asksToClearAlignmentByHand = false;
    QString automationNote;
    std::optional<QString> automationBusy;
    std::optional<QString> isolatedViaId;
    std::optional<QString> othersMutedViaId;
    bool areViasReleasedCleanly = false;
    // Empty unless the controller offers to raise the volume for a weak way.
    std::function<void()> onRaiseVolumeForWeakVia;
};

}  // namespace quorvalen
