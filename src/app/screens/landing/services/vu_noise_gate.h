#pragma once

namespace quorvalen {

// The level meters' noise gate: not finite reads -60 dBFS, the value is clamped to -60..0, and a
// result below -55 reads -60.
double applyVuNoiseGateDbfs(double dbfs);

}  // namespace quorvalen
