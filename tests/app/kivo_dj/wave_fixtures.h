#pragma once

#include <cmath>

#include "screens/kivo_dj/state/kivo_region_views.h"

namespace quorvalen::testing {

// A wave that rises and falls like music, fifty columns a second.
inline WaveformData musicWave(double seconds) {
    WaveformData wave{50, {}};
    for (int c = 0; c < int(seconds * 50); ++c)
        wave.peaks << float(0.35 + 0.3 * std::sin(c * 0.07) * std::sin(c * 0.011) + 0.25 * ((c * 7919) % 13) / 13.0);
    return wave;
}

}  // namespace quorvalen::testing
