#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/models/alignment_engine_kind.h"
#include "screens/ai_alignment/models/mic_option.h"

class QWidget;

namespace quorvalen {

class DeviceMicCatalog;
class PhoneVolume;

// The checks before a session starts. Each answers whether to go on; a dismissed dialog, a screen
// that went away or a start no longer wanted stop it.

// The media volume must be at 80 % or more; without a reading the start goes on.
QCoro::Task<bool> checkPhoneVolumeBeforeStart(QWidget* context, std::shared_ptr<const PhoneVolume> volume,
                                              Scheduler& scheduler, std::function<bool()> stillWanted);
// The audio interface's gains, confirmed with "Continue".
QCoro::Task<bool> askInterfaceGainsBeforeStart(QWidget* context);
// The microphone (sweep) or the audio interface to measure with, when there is a choice.
QCoro::Task<bool> chooseMicBeforeStart(QWidget* context, DeviceMicCatalog& catalog, AlignmentEngineKind kind,
                                       Scheduler& scheduler, std::function<bool()> stillWanted);
// The option the user chose, none when the dialog was dismissed.
QCoro::Task<std::optional<MicOption>> askWhichMic(QWidget* context, MicQuestion question, Scheduler& scheduler);

}  // namespace quorvalen
