#pragma once

#include <QCoro/QCoroTask>
#include <string>

#include "core/time/scheduler.h"

namespace quorvalen {

// Awaits the task for at most the limit: true when it finished in time (its failure is passed
// on), false when the time ran out. The task is not cancelled; a late failure is logged with tag.
QCoro::Task<bool> withinTimeLimit(Scheduler& scheduler, QCoro::Task<void> task, Millis limit, std::string tag);

}  // namespace quorvalen
