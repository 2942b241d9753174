#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/time/scheduler.h"
#include "services/byte_chunk_stream.h"
#include "services/exclusive_capture_device.h"

namespace quorvalen {

// The shared-mode input has fewer than two channels, so no dual-channel measurement is possible.
class MonoInterfaceException : public std::runtime_error {
public:
    explicit MonoInterfaceException(InputFormat format);
    InputFormat format;
};

// No stereo capture could be opened; carries the last capture error.
class StereoInputCaptureException : public std::runtime_error {
public:
    explicit StereoInputCaptureException(QString lastError);
    QString lastError;
};

struct ExclusiveCaptureStart {
    int sampleRate = 0;
    std::shared_ptr<ByteChunkStream> stream;
};

// The gateway's exclusive capture as a stream of PCM16 stereo chunks, polled on the scheduler.
// A lost block or a silence of the limit's length fails the stream and stops the capture.
class WindowsExclusiveCapture {
public:
    static constexpr Millis kPollInterval{10};
    static constexpr Millis kSilenceLimit{2000};

    WindowsExclusiveCapture(std::shared_ptr<ExclusiveCaptureDevice> device, Scheduler& scheduler,
                            Millis pollInterval = kPollInterval, Millis silenceLimit = kSilenceLimit);
    ~WindowsExclusiveCapture();
    WindowsExclusiveCapture(const WindowsExclusiveCapture&) = delete;
    WindowsExclusiveCapture& operator=(const WindowsExclusiveCapture&) = delete;

    // Selects the named input (none keeps the gateway's choice) and opens the first rate that
    // starts; none when the selection is refused or no rate opens.
    std::optional<ExclusiveCaptureStart> start(const std::optional<QString>& inputDeviceName,
                                               const std::vector<int>& sampleRates);
    void stop();
    bool isCapturing() const { return stream_ != nullptr; }
    std::optional<InputFormat> sharedFormat();
    // Throws MonoInterfaceException when the input's shared format is known and has fewer than
    // two channels.
    void refuseMonoInterface();

    static constexpr const char* kGapError = "the interface delivered audio with a gap";
    static constexpr const char* kSilenceError = "the interface stopped delivering audio";

private:
    void poll();
    void fail(const QString& message);

    std::shared_ptr<ExclusiveCaptureDevice> device_;
    Scheduler& scheduler_;
    Millis pollInterval_;
    Millis silenceLimit_;
    TimerHandle timer_;
    std::shared_ptr<ByteChunkStream> stream_;
    Millis lastDataAt_{0};
};

}  // namespace quorvalen
