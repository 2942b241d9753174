#pragma once

#include <memory>

namespace soundtouch {
class SoundTouch;
}

namespace kivo_engine {

// Tempo change that keeps the pitch (WSOLA through SoundTouch), stereo at 48 kHz. Its buffers are sized
// when it is made, so put, take, reset and setTempo never allocate on the audio thread as long as no put
// exceeds kFeedFrames and no take exceeds kMaxTake.
class TimeStretch {
public:
    static constexpr int kFeedFrames = 256;
    static constexpr int kMaxTake = 4096;
    static constexpr double kSlowest = 0.5;
    static constexpr double kFastest = 2.0;
    // The stretched sound comes this much later than the frames put in, on average (measured with clicks
    // at 0.97..1.07): a deck reads that far ahead of its position.
    static constexpr int kLeadFrames = 115;

    TimeStretch();
    ~TimeStretch();
    TimeStretch(const TimeStretch&) = delete;
    TimeStretch& operator=(const TimeStretch&) = delete;

    // Drops everything it holds; the next frames start a new stream.
    void reset();
    // Clamped to kSlowest..kFastest.
    void setTempo(double tempo);
    // Output frames ready to take.
    int ready() const;
    // count interleaved stereo frames in, count at most kFeedFrames.
    void put(const float* frames, int count);
    // Up to count frames out; answers how many it wrote.
    int take(float* out, int count);

private:
    std::unique_ptr<soundtouch::SoundTouch> touch_;
    double tempo_ = 1;
};

}  // namespace kivo_engine
