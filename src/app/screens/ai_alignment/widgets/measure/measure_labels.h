#pragma once

#include <QString>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/models/ai_alignment_flow_state.h"

namespace quorvalen {

class AppLocalizations;

// The labels of the measuring step and of its live sheet.
namespace measure_labels {

QString phaseLabel(const AppLocalizations& l10n, const AiAlignmentFlowState& state);
QString targetLabel(const AppLocalizations& l10n, const AiAlignmentFlowState& state,
                    const std::optional<QString>& targetId);
std::optional<QString> currentTargetId(const AiAlignmentFlowState& state);
QString storedLabel(const AppLocalizations& l10n, const AiAlignmentFlowState& state);
QString criterionLabel(const AppLocalizations& l10n, CaptureCriterion criterion, AlignmentEngineKind engine);
// Metres with one decimal, none when whole, and a decimal comma in every language.
QString formatMeters(double meters);
bool showsChecklist(const AiAlignmentFlowState& state);
// The distance line of a guidance entry; empty when it has no distance.
QString distanceLine(const AppLocalizations& l10n, const MicrophoneGuidance& guidance);
// The instruction of the measuring step.
QString instructionText(const AppLocalizations& l10n, const AiAlignmentFlowState& state, bool automationOn,
                        const std::optional<QString>& isolatedViaId);
// The "before measuring" hint, or none.
std::optional<QString> beforeMeasuringHint(const AppLocalizations& l10n, const AiAlignmentFlowState& state,
                                           bool automationOn, bool asksToClearAlignmentByHand);
// The status text of the automation badge while nothing runs on the processor.
QString automationStatus(const AppLocalizations& l10n, const AiAlignmentFlowState& state,
                         const std::optional<QString>& isolatedViaId, const std::optional<QString>& othersMutedViaId,
                         bool areViasReleasedCleanly);
// Whole seconds left of a countdown of the given length at progress t (0..1).
int countdownSeconds(Millis duration, double t);

}  // namespace measure_labels

}  // namespace quorvalen
