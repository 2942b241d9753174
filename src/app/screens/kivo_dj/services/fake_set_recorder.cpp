/*
 * Simulates the states of a set recording without writing a file: start leads from idle to
 * recording, stop to stopping, and the test controls back to idle.
 */
#include "screens/kivo_dj/services/fake_set_recorder.h"

namespace quorvalen {

SetRecordingStart FakeSetRecorder::start(const QString& folder, const QString& baseName) {
    // A recording that is still stopping also refuses a new start.
    if (state != SetRecordingState::idle) return SetRecordingStart::alreadyRecording;
    const QString file = folder + QLatin1Char('/') + baseName + QStringLiteral(".wav");
    // Paths stay listed after their recording has ended: a second start with folder "sets" and
    // name "a" finds "sets/a.wav" taken.
    if (startedPaths.contains(file)) return SetRecordingStart::nameTaken;
    startedPaths.insert(file);
    state = SetRecordingState::recording;
    recordedFrames = 0;
    path = file;
    stopReason = SetRecordingStopReason::none;
    return SetRecordingStart::started;
}

void FakeSetRecorder::stop() {
    // Has no effect when idle or already stopping, so repeated stops do no harm.
    if (state == SetRecordingState::recording) state = SetRecordingState::stopping;
}

SetRecordingSnapshot FakeSetRecorder::snapshot() const {
    return SetRecordingSnapshot{state, 0, path, roomLeftFrames, SetRecordingStopReason::none, 0};
}

}  // namespace quorvalen
