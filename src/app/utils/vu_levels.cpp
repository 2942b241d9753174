/*
 * Turns RMS amplitudes into decibels, and decibels into gated meter levels and colour zones, with
 * no state between calls.
 */
#include "utils/vu_levels.h"

#include <algorithm>
#include <cmath>

namespace quorvalen {

namespace {
// Positive infinity pins to 0; NaN fails the comparison and lands on -60, as negative infinity
// does.
double clampedDbfs(double dbfs) { return std::isfinite(dbfs) ? std::clamp(dbfs, -60.0, 0.0) : (dbfs > 0 ? 0.0 : -60.0); }
}  // namespace

double applyVuNoiseGateDbfs(double dbfs) {
    if (!std::isfinite(dbfs)) return -60.0;
    const double clamped = std::clamp(dbfs, -60.0, 0.0);
    // -55 itself passes, so a falling reading drops from -55 straight to -60.
    return clamped < -55.0 ? -60.0 : clamped;
}

double dbfsFromRms(double rms) { return rms > 1e-12 ? 20.0 * std::log10(rms) : -120.0; }

VuZone zoneForDbfs(double dbfs) {
    const double level = std::isnan(dbfs) ? -60.0 : clampedDbfs(dbfs);
    if (level <= -24.0) return VuZone::green;
    if (level > -6.0) return VuZone::red;
    return VuZone::yellow;
}

}  // namespace quorvalen
