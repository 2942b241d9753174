#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/time/scheduler.h"
#include "ffi/audio_devices_ffi_service.h"

namespace quorvalen {

// What the duplex stream needs from the native side.
class DuplexDevice {
public:
    virtual ~DuplexDevice() = default;
    virtual bool setInputDevice(const QString& name) = 0;
    // 0 when the stream runs, else the gateway's start code.
    virtual int startDuplex(int sampleRate, int periodFrames) = 0;
    // One count of samples from both inputs and the sent noise, in step.
    virtual int readDuplex(float* left, float* right, float* reference, int n) = 0;
    virtual bool setDuplexVolume(double volume) = 0;
    virtual bool stopDuplex() = 0;
};

// The gateway device service as a duplex device.
class FfiDuplexDevice : public DuplexDevice {
public:
    explicit FfiDuplexDevice(AudioDevicesFfiService& service) : service_(service) {}
    bool setInputDevice(const QString& name) override { return service_.setInputDevice(name); }
    int startDuplex(int sampleRate, int periodFrames) override { return service_.startDuplex(sampleRate, periodFrames); }
    int readDuplex(float* left, float* right, float* reference, int n) override {
        return service_.readDuplex(left, right, reference, n);
    }
    bool setDuplexVolume(double volume) override { return service_.setDuplexVolume(volume); }
    bool stopDuplex() override { return service_.stopDuplex(); }

private:
    AudioDevicesFfiService& service_;
};

// The gateway's duplex stream shared by the generator, whose noise it plays on both outputs, and the
// analyser, which takes both inputs beside the noise as it was sent, sample for sample. It runs while
// either holds it and is silent while the generator does not.
class DuplexNoiseStream {
public:
    static constexpr int kSampleRate = 48000;
    // The shortest period this sound server settles on quickly; the lag still moves for a moment.
    static constexpr int kPeriodFrames = 256;
    static constexpr Millis kPollInterval{10};
    static constexpr int kReadFrames = 4096;
    // A running stream that delivered and then delivers nothing for this long has stalled (seen after an
    // underrun on a busy sound server): it restarts.
    static constexpr Millis kStallRestart{1000};
    // A stream that has delivered nothing this long since it started never will (its device thread failed at the
    // start, seen on a busy sound server): it restarts, once until it delivers.
    static constexpr Millis kStartRestart{4000};

    using Listener = std::function<void(const float* left, const float* right, const float* reference, std::size_t count)>;

    DuplexNoiseStream(std::shared_ptr<DuplexDevice> device, Scheduler& scheduler);
    ~DuplexNoiseStream();
    DuplexNoiseStream(const DuplexNoiseStream&) = delete;
    DuplexNoiseStream& operator=(const DuplexNoiseStream&) = delete;

    // The generator's side, on the named input when the stream starts now (none keeps the gateway's
    // choice); false when the stream does not start.
    bool startNoise(double level, const std::optional<QString>& inputName = std::nullopt);
    void setLevel(double level);
    void stopNoise();
    bool isNoiseOn() const { return noiseOn_; }
    // How many times the noise came on (a restart counts too).
    int noiseStarts() const { return noiseStarts_; }

    // The analyser's side: selects the named input (restarting a running stream on it) and hands the
    // listener every period read from now on; false when the stream does not start.
    bool startCapture(const std::optional<QString>& inputName, Listener listener);
    void stopCapture();
    bool isCapturing() const { return static_cast<bool>(listener_); }
    bool isRunning() const { return running_; }
    // Stops and starts the running stream on the same input with the same holders, so that the sound
    // server's lag between the noise and the inputs starts afresh; false when it does not start again.
    bool restart();

private:
    bool run();
    void halt();
    // Selects the input for the next start, restarting a running stream when it changes; false when the
    // input cannot be selected.
    bool selectInput(const std::optional<QString>& inputName);
    void stopWhenUnused();
    void applyLevel();
    // Reads everything the rings hold; a listener gets it, otherwise it is dropped.
    void drain();

    std::shared_ptr<DuplexDevice> device_;
    Scheduler& scheduler_;
    TimerHandle timer_;
    bool running_ = false;
    bool noiseOn_ = false;
    int noiseStarts_ = 0;
    double level_ = 0.5;
    std::optional<QString> inputName_;
    Listener listener_;
    std::vector<float> left_, right_, reference_;
    // When the running stream last delivered, and when it started.
    std::optional<Millis> quietSince_;
    Millis startedAt_{0};
    bool restartedUndelivered_ = false;
};

}  // namespace quorvalen
