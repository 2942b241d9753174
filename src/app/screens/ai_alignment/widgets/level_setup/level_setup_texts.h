#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "screens/ai_alignment/models/ai_alignment_flow_state.h"
#include "screens/ai_alignment/models/level_setup_window.h"
#include "screens/ai_alignment/widgets/assistant/info_chip.h"
#include "screens/device_control/state/async_mutex_state.h"
#include "widgets/line_icon.h"

namespace quorvalen {

class AppLocalizations;

// low: the level must go up; high: it must come down; waiting: the app is busy.
enum class HintTone { low, good, high, waiting };

struct LevelHint {
    QString text;
    HintTone tone = HintTone::waiting;
    // An instruction the user must carry out now.
    bool emphasised = false;
    friend bool operator==(const LevelHint&, const LevelHint&) = default;
};

// The line under the header and the longer paragraph of the help.
struct LevelInstruction {
    QString line;
    QString help;
};

// One status chip with the paragraph of its help button, when it has one.
struct LevelStatusChip {
    LineIconKind icon = LineIconKind::info;
    QString text;
    InfoChipTone tone = InfoChipTone::info;
    QString key;
    QString helpKey;
    QString helpTitle;
    QString helpParagraph;
};

// Inclusive at both bounds; false without a reading.
bool isInLevelWindow(const LevelSetupWindow& window, std::optional<double> level);
bool isAboveLevelWindow(const LevelSetupWindow& window, std::optional<double> level);

// The short name of the microphone for notices.
QString micNameInNotice(const AppLocalizations& l10n, const MicSelection& mic);

namespace level_setup {

bool measuresThroughInterface(const AiAlignmentFlowState& state);
bool isWaitingForMasterBeforeMicOrder(const AiAlignmentFlowState& state, const LevelSetupWindow& window);
LevelInstruction instructionFor(const AppLocalizations& l10n, const AiAlignmentFlowState& state,
                                const LevelSetupWindow& window, bool automationOn);
LevelHint hintFor(const AppLocalizations& l10n, const AiAlignmentFlowState& state, const LevelSetupWindow& window);
LevelHint redoHintFor(const AppLocalizations& l10n, const AiAlignmentFlowState& state, const LevelSetupWindow& window);
QList<LevelStatusChip> statusChips(const AppLocalizations& l10n, const AiAlignmentFlowState& state,
                                   const LevelSetupWindow& window);
std::optional<LevelStatusChip> micChip(const AppLocalizations& l10n, const MicSelection& mic);
// The master-wait message, or none when the line shows nothing.
std::optional<QString> masterWaitMessage(const AppLocalizations& l10n, const AiAlignmentFlowState& state,
                                         const std::optional<AsyncMutexState<double>>& activity);

}  // namespace level_setup

}  // namespace quorvalen
