/*
 * Keeps a set recorder's state in plain public fields, beginning idle with zero frames and no path
 * or stop reason, so that other code can read or set it directly.
 */
#pragma once

#include <QSet>

#include "screens/kivo_dj/models/kivo_snapshot.h"

namespace quorvalen {

// The engine double's set recorder; it remembers every path it started.
class FakeSetRecorder {
public:
    // Inside the initialiser the inner name is the parameter and the outer one the field.
    explicit FakeSetRecorder(std::int64_t roomLeftFrames) : roomLeftFrames(roomLeftFrames) {}

    SetRecordingStart start(const QString& folder, const QString& baseName);
    void stop();
    SetRecordingSnapshot snapshot() const;

    std::int64_t roomLeftFrames;
    QSet<QString> startedPaths;
    SetRecordingState state = SetRecordingState::idle;
    std::int64_t recordedFrames = 0;
    std::optional<QString> path;
    SetRecordingStopReason stopReason = SetRecordingStopReason::none;
    std::int64_t droppedFrames = 0;
};

}  // namespace quorvalen
