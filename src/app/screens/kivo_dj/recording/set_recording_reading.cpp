/*
 * Turns the recording part of each engine snapshot into the value that the screens show. Snapshots
 * arrive through the stream's listener, are converted by shownOf and compared with the last value,
 * and only a difference is stored and signalled.
 */
#include "screens/kivo_dj/recording/set_recording_reading.h"

#include "screens/kivo_dj/state/kivo_snapshot_stream.h"

namespace quorvalen {

namespace {
// Two hours. The comparison in shownOf is strict, so exactly two hours left already gives no
// figure.
constexpr std::chrono::microseconds kNoRoomFigure{7'200'000'000LL};

SetRecordingFault faultOf(SetRecordingStopReason reason) {
    switch (reason) {
        case SetRecordingStopReason::none: return SetRecordingFault::none;
        case SetRecordingStopReason::diskFull: return SetRecordingFault::diskFull;
        case SetRecordingStopReason::writeFailed: return SetRecordingFault::writeFailed;
    }
    return SetRecordingFault::none;
}
}  // namespace

KivoRecordingStop kivoRecordingStopOf(SetRecordingFault fault) {
    switch (static_cast<int>(fault)) {
        case 0: return KivoRecordingStop::none;
        case 1: return KivoRecordingStop::diskFull;
        default: return KivoRecordingStop::writeFailed;
    }
}

SnapshotSetRecordingReading::SnapshotSetRecordingReading(KivoSnapshotStream& stream) {
    stream.listen(this, [this](const KivoSnapshot& snapshot) { readSnapshot(snapshot); });
}

std::chrono::microseconds SnapshotSetRecordingReading::durationOfFrames(std::int64_t frames) {
    // Multiplying first keeps fractions of a second: 24000 frames give 500000 microseconds, where
    // dividing first would give 0.
    return std::chrono::microseconds(frames * 1'000'000 / 48'000);
}

SetRecordingValue SnapshotSetRecordingReading::shownOf(const KivoSnapshot& snapshot) {
    const SetRecordingSnapshot& recording = snapshot.setRecording;
    SetRecordingValue value;
    // Set before the idle return, so the reason for a stop stays readable once the recording is
    // over.
    value.lastFault = faultOf(recording.stopReason);
    if (recording.state == SetRecordingState::idle) return value;
    value.isRecording = true;
    value.partBeingWritten = recording.path;
    const auto room = durationOfFrames(recording.roomLeftFrames);
    if (room < kNoRoomFigure) value.roomLeft = room;
    value.elapsed = durationOfFrames(recording.recordedFrames);
    value.lostAStretch = recording.droppedFrames > 0;
    return value;
}

void SnapshotSetRecordingReading::readSnapshot(const KivoSnapshot& snapshot) {
    if (disposed_) return;
    SetRecordingValue shown = shownOf(snapshot);
    if (shown == value_) return;
    // Stored before the signal, because listeners read value() from their slots.
    value_ = std::move(shown);
    emit changed();
}

void SnapshotSetRecordingReading::dispose() {
    // The flag turns away snapshots that still arrive; disconnect() drops the listeners of this
    // object's own signals.
    disposed_ = true;
    disconnect();
}

}  // namespace quorvalen
