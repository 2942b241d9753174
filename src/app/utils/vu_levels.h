#pragma once

namespace quorvalen {

enum class VuZone { green, yellow, red };

// The level meters' noise gate: not finite reads -60; clamped to -60..0; below -55 reads -60.
double applyVuNoiseGateDbfs(double dbfs);
// 20 log10(rms), or -120 at or below 1e-12.
double dbfsFromRms(double rms);
// Clamped to -60..0 first: up to -24 green, above -6 red, between yellow.
VuZone zoneForDbfs(double dbfs);

}  // namespace quorvalen
