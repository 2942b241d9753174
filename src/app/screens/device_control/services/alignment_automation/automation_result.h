#pragma once

#include <QString>
#include <optional>

namespace quorvalen {

// What one automation operation (or a mute restore) did on the processor.
struct AutomationResult {
    int attempted = 0;
    int confirmed = 0;
    // Why nothing was done, or remarks on what was adjusted.
    std::optional<QString> note;
    // Only stage application refuses.
    bool refused = false;

    static AutomationResult nothingDone(QString note) { return {0, 0, std::move(note), false}; }
    static AutomationResult refusal(QString note) { return {0, 0, std::move(note), true}; }
    // Every write confirmed and nothing to remark.
    bool isClean() const { return attempted == confirmed && !note; }
    // One write, confirmed.
    bool isConfirmed() const { return attempted == 1 && confirmed == 1; }
    bool operator==(const AutomationResult& other) const = default;
};

}  // namespace quorvalen
