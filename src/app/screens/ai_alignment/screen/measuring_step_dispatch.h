#pragma once

#include "core/time/scheduler.h"
#include "screens/ai_alignment/screen/alignment_screen_controller.h"

class QWidget;

namespace quorvalen {

// The views of the level setup and measuring steps, built from the flow state and kept up to date.
namespace measuring_step_dispatch {

// The view of the step, or null when the step is neither level setup nor measuring.
QWidget* build(Scheduler& scheduler, AlignmentScreenController& controller, const AiAlignmentFlowState& state);
// Gives the shown view the new state; false when another view must be built instead.
bool refresh(QWidget* view, AlignmentScreenController& controller, const AiAlignmentFlowState& state);

}  // namespace measuring_step_dispatch

}  // namespace quorvalen
