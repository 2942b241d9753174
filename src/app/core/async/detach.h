#pragma once

#include <QCoro/QCoroTask>
#include <string>

namespace quorvalen {

// Runs a task nobody awaits: whatever it throws is caught and logged with the tag.
// CaptureCancelled ends it silently.
void detach(QCoro::Task<void> task, std::string tag);

}  // namespace quorvalen
