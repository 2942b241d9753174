/*
 * Holds back peaks by turning the sound down before they leave a short delay line. For each frame,
 * process() works out the gain that frame needs, takes the minimum over the last kLookAhead
 * frames, averages those minima and applies the result to the oldest delayed frame. Three rings
 * share index_, so they must advance together, once per frame. State carries over between calls,
 * so block size does not alter the sound.
 */
#include "limiter.h"

#include <algorithm>
#include <cmath>

namespace kivo_engine {

Limiter::Limiter()
    : ceiling_(std::pow(10.0, kCeilingDb / 20)), release_(1 - std::exp(-1.0 / (kReleaseSeconds * 48000))) {
    need_.fill(1);
    windowMin_.fill(1);
}

void Limiter::process(float* frames, int count) {
    double lowest = 1;
    double peak = 0;
    for (int i = 0; i < count; ++i) {
        const float l = frames[2 * i], r = frames[2 * i + 1];
        const double level = std::max(std::abs(l), std::abs(r));
        peak = std::max(peak, level);
        // With the ceiling at about 0.891, a level of 1.782 needs a gain of 0.5.
        need_[index_] = level > ceiling_ ? ceiling_ / level : 1.0;
        double m = 1;
        for (double n : need_) m = std::min(m, n);
        // The old minimum at this index leaves the sum before the next line overwrites it.
        windowSum_ += m - windowMin_[index_];
        windowMin_[index_] = m;
        // The running sum is summed afresh once per window, so rounding never builds up.
        if (index_ == kLookAhead - 1) {
            windowSum_ = 0;
            for (double w : windowMin_) windowSum_ += w;
        }
        const double average = std::min(1.0, windowSum_ / kLookAhead);
        // Falls at once, since the average already ramps down over the window; rises by a small
        // share of the gap per frame.
        gain_ = average < gain_ ? average : gain_ + (average - gain_) * release_;
        lowest = std::min(lowest, gain_);
        // The newest frame enters the delay line; the one kLookAhead - 1 frames older leaves it.
        delay_[2 * index_] = l;
        delay_[2 * index_ + 1] = r;
        index_ = (index_ + 1) % kLookAhead;
        const float outL = delay_[2 * index_], outR = delay_[2 * index_ + 1];
        const float c = float(ceiling_);
        // The gain already keeps the level under the ceiling; the clamp catches what rounding to
        // float may add.
        frames[2 * i] = std::clamp(float(outL * gain_), -c, c);
        frames[2 * i + 1] = std::clamp(float(outR * gain_), -c, c);
    }
    reductionDb_ = lowest < 1 ? -20 * std::log10(lowest) : 0;
    peakDb_ = peak > 0 ? std::max(-120.0, 20 * std::log10(peak)) : -120;
}

}  // namespace kivo_engine
