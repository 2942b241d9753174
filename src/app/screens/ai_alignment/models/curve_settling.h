#pragma once

namespace quorvalen {

// How far the accumulated live curve has settled.
struct CurveSettling {
    double progress = 0.0;  // 0..1
    bool settled = false;
    bool atCeiling = false;  // the accumulation reached its frame ceiling
};

}  // namespace quorvalen
