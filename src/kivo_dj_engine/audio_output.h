#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "mixer.h"
#include "portaudio_output.h"

namespace kivo_engine {

// Where the master and the headphone cue go on the device's channels.
struct OutputRouting {
    int mode = 0;       // 0 stereo, 1 split (master on one side, cue on the other), 2 multi (pairs)
    int splitSide = 0;  // 0 master left, 1 master right
    int masterPair = 0;
    int cuePair = 1;

    int channelsNeeded() const { return mode == 2 ? 2 * (std::max(masterPair, cuePair) + 1) : 2; }
};

// The default output device through PortAudio, driving the mixer from its callback.
class AudioOutput {
public:
    static constexpr int kBufferFrames = 512;
    // Deep enough that a busy machine's late wake-ups rarely starve the sound server, short enough for a desk.
    static constexpr double kSuggestedLatencySeconds = 0.04;

    explicit AudioOutput(Mixer& mixer);
    ~AudioOutput();

    // False when the device cannot be opened (error() says why).
    bool open(const OutputRouting& routing);
    void close();
    bool isOpen() const { return stream_.isOpen(); }
    // True when the stream ended on its own (the device went away) or stopped calling back.
    bool lost() { return stream_.lost(); }

    const std::string& deviceName() const { return stream_.deviceName(); }
    int deviceChannels() const { return stream_.deviceChannels(); }
    int channels() const { return channels_; }
    double latencyMs() const { return stream_.latencyMs(); }
    std::int64_t callbacks() const { return stream_.callbacks(); }
    std::int64_t drops() const { return stream_.drops(); }
    int error() const { return stream_.error(); }

    // The largest channel count of the default device, 0 without one.
    static int defaultDeviceChannels();

    // Writes count frames of master and cue onto interleaved device channels (tests use it directly).
    static void route(const OutputRouting& routing, const float* master, const float* cue, float* out, int channels,
                      int count);

private:
    static void fill(void* self, float* out, unsigned long frames);

    Mixer& mixer_;
    quorvalen::portaudio::OutputStream stream_;
    OutputRouting routing_;
    int channels_ = 2;
    float master_[2 * Mixer::kMaxBlock];
    float cue_[2 * Mixer::kMaxBlock];
};

}  // namespace kivo_engine
