/*
 * Gates one meter level; -57 reads -60, -55 stays, and +infinity skips the first check and reads
 * 0.
 */
#include "screens/landing/services/vu_noise_gate.h"

#include <algorithm>
#include <cmath>

namespace quorvalen {

double applyVuNoiseGateDbfs(double dbfs) {
    if (!std::isfinite(dbfs) && dbfs != INFINITY) return -60.0;
    const double clamped = std::clamp(dbfs, -60.0, 0.0);
    return clamped < -55.0 ? -60.0 : clamped;
}

}  // namespace quorvalen
