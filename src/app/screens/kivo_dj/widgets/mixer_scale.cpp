/*
 * Converts between a value and its place along a control, with a separate scale on each side of
 * zero.
 */
#include "screens/kivo_dj/widgets/mixer_scale.h"

#include <algorithm>
#include <cmath>

namespace quorvalen {

// With 2 steps below and 6 above, 0.5 gives (0.5 * 6 + 2) / 8 = 0.625; positionAt(0.625) returns
// 0.5.
double MixerScale::positionOf(double value) const {
    const double v = std::clamp(value, -1.0, 1.0);
    const int n = v >= 0 ? above_ : below_;
    return (v * n + below_) / (below_ + above_);
}

double MixerScale::positionAt(double position) const {
    const double p = std::clamp(position, 0.0, 1.0);
    const double d = p * (below_ + above_) - below_;
    return d >= 0 ? d / above_ : d / below_;
}

int MixerScale::stepsAt(double value) const {
    return int(std::round(value >= 0 ? value * above_ : value * below_));
}

}  // namespace quorvalen
