/*
 * Keeps recent frame records and turns them into a reading over up to five whole seconds, counted
 * back from the newest frame.
 */
#include "screens/system_view/preview/frame_rate_window.h"

#include <algorithm>
#include <vector>

namespace quorvalen {

void FrameRateWindow::add(const QList<FrameTiming>& timings) {
    for (const FrameTiming& timing : timings) {
        // A frame that starts more than a second after the last finish restarts the count, so idle
        // time does not lower the rate.
        if (frames_.empty() || timing.vsyncStart > frames_.back().at + kSecond) countingSince_ = timing.rasterFinish;
        frames_.push_back({timing.rasterFinish, (timing.buildFinish - timing.buildStart) +
                                                    (timing.rasterFinish - timing.rasterStart)});
    }
    forgetFramesOlderThanTheWindow();
}

void FrameRateWindow::forgetFramesOlderThanTheWindow() {
    if (frames_.empty()) return;
    const std::int64_t newest = frames_.back().at;
    while (frames_.size() > 1 && frames_.front().at <= newest - kWindow) frames_.pop_front();
}

std::optional<FrameRateReading> FrameRateWindow::reading() const {
    if (frames_.empty()) return std::nullopt;
    const std::int64_t newest = frames_.back().at;
    // Counting from 0 with the newest finish at 2.5 s gives 2, so frames finished by 0.5 s are
    // skipped below.
    const std::int64_t seconds = std::min<std::int64_t>(5, (newest - countingSince_) / kSecond);
    if (seconds < 1) return std::nullopt;
    std::vector<int> counters(static_cast<size_t>(seconds), 0);
    int count = 0;
    std::int64_t sum = 0, worst = 0;
    for (const Frame& frame : frames_) {
        // The newest frame has k = 0, so count ends up at least 1 and can be divided by.
        const std::int64_t k = (newest - frame.at) / kSecond;
        if (k >= seconds) continue;
        ++counters[static_cast<size_t>(k)];
        ++count;
        sum += frame.work;
        worst = std::max(worst, frame.work);
    }
    return FrameRateReading{double(count) / double(seconds), *std::min_element(counters.begin(), counters.end()),
                            sum / count, worst};
}

}  // namespace quorvalen
