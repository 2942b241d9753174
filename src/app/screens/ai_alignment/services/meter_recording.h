#pragma once

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

#include "core/async/capture_signal.h"
#include "core/async/shared_completion.h"
#include "screens/ai_alignment/services/sweep_audio_io.h"

namespace quorvalen {

// The microphone recording of a level meter: one start and one stop at a time over the audio I/O.
// Create with std::make_shared: running steps keep it alive.
class MeterRecording : public std::enable_shared_from_this<MeterRecording> {
public:
    explicit MeterRecording(std::shared_ptr<SweepAudioIo> io) : io_(std::move(io)) {}

    // Waits for a stop still under way (its failure ignored), configures the audio session and starts
    // a mono recording. Throws CaptureCancelled once the signal fired; a recording that started after
    // that is stopped again first.
    QCoro::Task<SweepRecordingSession> start(int sampleRate, HeldCaptureSignal signal);
    bool isStopping() const { return stopping_.has_value(); }
    // The stop under way; completes at once without one.
    QCoro::Task<void> awaitStop() const;
    // Stops the recording; other callers share this stop through awaitStop until it ends.
    QCoro::Task<void> stop();

    SweepAudioIo& io() const { return *io_; }

private:
    std::shared_ptr<SweepAudioIo> io_;
    std::optional<SharedCompletion<void>> stopping_;
};

}  // namespace quorvalen
