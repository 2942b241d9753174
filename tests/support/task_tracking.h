#pragma once

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>
#include <string>

namespace quorvalen::testing {

// Outcome of a task run to its end in the background.
struct TaskResult {
    bool done = false;
    std::optional<std::string> error;
};

// Runs the task detached and records when it ends and what it threw.
std::shared_ptr<TaskResult> track(QCoro::Task<void> task);

}  // namespace quorvalen::testing
