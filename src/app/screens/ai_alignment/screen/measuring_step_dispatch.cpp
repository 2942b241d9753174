/*
 * Picks the widget for the level setup and measuring steps and supplies it with values and
 * callbacks from the screen controller. build makes the widget for a flow state, and refresh later
 * pushes new inputs into it for as long as its type still fits the state. Both go through the same
 * input helpers, so a refreshed view gets the same set of values as a new one. Button presses
 * travel back through the callbacks to the controller's run.
 */
#include "screens/ai_alignment/screen/measuring_step_dispatch.h"

#include "screens/ai_alignment/widgets/level_setup/level_setup_view.h"
#include "screens/ai_alignment/widgets/measure/measure_step_view.h"

namespace quorvalen::measuring_step_dispatch {

namespace {

// The step is captured by value but the controller by reference, so the controller has to outlive
// every widget that holds one of these callbacks.
std::function<void()> action(AlignmentScreenController& controller, AlignmentStepAction step) {
    return [&controller, step] { controller.run(step); };
}

// One set of inputs serves all three level views, so a callback added here reaches each of them.
LevelViewInputs levelInputs(AlignmentScreenController& controller, const AiAlignmentFlowState& state) {
    const AlignmentStepReadings readings = controller.stepReadings();
    LevelViewInputs inputs;
    inputs.state = state;
    inputs.window = readings.levelWindow;
    inputs.automationOn = readings.automationOn;
    inputs.automationNote = controller.automationNote();
    inputs.masterActivity = readings.masterActivity;
    inputs.confirm = action(controller, AlignmentStepAction::confirmLevelSetup);
    inputs.skip = action(controller, AlignmentStepAction::skipLevelSetup);
    inputs.leave = action(controller, AlignmentStepAction::leaveLoopbackGain);
    return inputs;
}

MeasureStepInputs measureInputs(AlignmentScreenController& controller, const AiAlignmentFlowState& state) {
    const AlignmentStepReadings readings = controller.stepReadings();
    MeasureStepInputs inputs;
    inputs.state = state;
    inputs.onStart = action(controller, AlignmentStepAction::startLiveMeasurement);
    inputs.onStop = action(controller, AlignmentStepAction::stopLiveMeasurement);
    inputs.onCapture = action(controller, AlignmentStepAction::captureCurrent);
    inputs.onRedo = action(controller, AlignmentStepAction::redoPreviousCapture);
    inputs.onConfirmLabelMismatch = action(controller, AlignmentStepAction::confirmLabelMismatch);
    // Declining the label mismatch has no action of its own: it starts the measurement round
    // again.
    inputs.onCancelLabelMismatch = action(controller, AlignmentStepAction::restartMeasurementRound);
    inputs.onCancelAutoAdvance = action(controller, AlignmentStepAction::cancelAutoAdvance);
    inputs.onAdvance = action(controller, AlignmentStepAction::advance);
    inputs.automationOn = readings.automationOn;
    inputs.asksToClearAlignmentByHand = readings.asksToClearAlignmentByHand;
    inputs.automationNote = controller.automationNote();
    inputs.automationBusy = controller.automationBusyText();
    inputs.isolatedViaId = readings.isolatedViaId;
    inputs.othersMutedViaId = readings.othersMutedViaId;
    inputs.areViasReleasedCleanly = readings.areViasReleasedCleanly;
    // Left at its default unless the raise is on offer. The inputs are built anew for every
    // refresh, so an earlier offer is not carried over.
    if (readings.offersWeakViaRaise)
        inputs.onRaiseVolumeForWeakVia = action(controller, AlignmentStepAction::raiseVolumeForWeakVia);
    return inputs;
}

}  // namespace

// The widget is created without a parent, so the caller has to take ownership of it.
QWidget* build(Scheduler& scheduler, AlignmentScreenController& controller, const AiAlignmentFlowState& state) {
    if (state.step == AiAlignmentStep::measuring) return new MeasureStepView(scheduler, measureInputs(controller, state));
    if (state.step != AiAlignmentStep::levelSetup) return nullptr;
    switch (levelViewFor(state)) {
        case LevelViewKind::loopback: return new LoopbackGainView(scheduler, levelInputs(controller, state));
        case LevelViewKind::redo: return new LevelRedoView(scheduler, levelInputs(controller, state));
        case LevelViewKind::setup: return new LevelSetupView(scheduler, levelInputs(controller, state));
    }
    return nullptr;
}

// A null view or one of another type fails the cast and gives false. For example, when the kind
// turns to redo while a LevelSetupView is shown, the cast to LevelRedoView fails and the caller
// has to build again. For steps other than these two the result is true, as there is nothing here
// to update.
bool refresh(QWidget* view, AlignmentScreenController& controller, const AiAlignmentFlowState& state) {
    if (state.step == AiAlignmentStep::measuring) {
        auto* measuring = qobject_cast<MeasureStepView*>(view);
        if (measuring) measuring->setInputs(measureInputs(controller, state));
        return measuring != nullptr;
    }
    if (state.step != AiAlignmentStep::levelSetup) return true;
    switch (levelViewFor(state)) {
        case LevelViewKind::loopback:
            // The comma runs setInputs first and then makes true the returned value.
            if (auto* loopback = qobject_cast<LoopbackGainView*>(view)) return loopback->setInputs(levelInputs(controller, state)), true;
            return false;
        case LevelViewKind::redo:
            if (auto* redo = qobject_cast<LevelRedoView*>(view)) return redo->setInputs(levelInputs(controller, state)), true;
            return false;
        case LevelViewKind::setup:
            if (auto* setup = qobject_cast<LevelSetupView*>(view)) return setup->setInputs(levelInputs(controller, state)), true;
            return false;
    }
    return true;
}

}  // namespace quorvalen::measuring_step_dispatch
