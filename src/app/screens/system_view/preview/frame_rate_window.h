#pragma once

#include <QList>
#include <cstdint>
#include <deque>
#include <optional>

namespace quorvalen {

// The phase times of one frame of the window, in microseconds on one monotonic clock.
struct FrameTiming {
    std::int64_t vsyncStart = 0;
    std::int64_t buildStart = 0;
    std::int64_t buildFinish = 0;
    std::int64_t rasterStart = 0;
    std::int64_t rasterFinish = 0;
};

// Frames per second and frame times of the last whole seconds.
struct FrameRateReading {
    double framesPerSecond = 0.0;
    int worstSecond = 0;
    std::int64_t averageFrame = 0;  // microseconds
    std::int64_t worstFrame = 0;    // microseconds

    bool operator==(const FrameRateReading&) const = default;
};

// The frames of the last 5 seconds; whole seconds are counted from the start or the last pause.
class FrameRateWindow {
public:
    static constexpr std::int64_t kSecond = 1'000'000;
    static constexpr std::int64_t kWindow = 5 * kSecond;

    struct Frame {
        std::int64_t at = 0;    // raster finish
        std::int64_t work = 0;  // build plus raster time
    };

    void add(const QList<FrameTiming>& timings);
    void forgetFramesOlderThanTheWindow();
    std::optional<FrameRateReading> reading() const;

    const std::deque<Frame>& frames() const { return frames_; }
    std::int64_t countingSince() const { return countingSince_; }

private:
    std::deque<Frame> frames_;
    std::int64_t countingSince_ = 0;
};

}  // namespace quorvalen
