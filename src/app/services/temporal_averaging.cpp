/*
 * Smooths magnitude, phase and coherence curves over time with an exponential average, each in a
 * slot of its own. The first curve, or one of a new length, fills the slot and passes through
 * unchanged; later curves are blended with the stored one by a factor worked out from the elapsed
 * time. Phase is stored as cosine and sine, so that averaging works across the wrap of the angle.
 */
#include "services/temporal_averaging.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "utils/analysis_config.h"
#include "utils/fft.h"
#include "utils/fft_kernels.h"
#include "utils/phase_math.h"

namespace quorvalen {

void TemporalAveraging::smoothMagnitude(std::vector<double>& curve, std::optional<double> elapsed, double tau) {
    smooth(magnitude_, Kind::magnitude, curve, elapsed, tau);
}

void TemporalAveraging::smoothPhase(std::vector<double>& curve, std::optional<double> elapsed, double tau) {
    smooth(phase_, Kind::phase, curve, elapsed, tau);
}

void TemporalAveraging::smoothCoherence(std::vector<double>& curve, std::optional<double> elapsed, double tau) {
    smooth(coherence_, Kind::coherence, curve, elapsed, tau);
}

// Gives smoothed phase straight from complex values. When a stored average fits, it steps on unit
// vectors and needs no conversion to degrees beforehand; otherwise it fills the curve with degrees
// and leaves the rest to smooth(). The curve's size on entry sets how many values are read from z,
// and its old contents are overwritten.
void TemporalAveraging::smoothPhaseOf(const Complex* z, std::vector<double>& curve, std::optional<double> elapsed,
                                      double tau) {
    const int n = static_cast<int>(curve.size());
    if (n > 0 && tau > 0.0 && phase_.present && phase_.a.size() == curve.size()) {
        if (const std::optional<double> alpha = stepFactor(phase_, elapsed, tau)) {
            unitCos_.resize(curve.size());
            unitSin_.resize(curve.size());
            unitVectors(z, n, unitCos_.data(), unitSin_.data());
            circularEmaStepOfUnits(phase_.a.data(), phase_.b.data(), unitCos_.data(), unitSin_.data(), n, *alpha,
                                   curve.data());
            return;
        }
        // With no time elapsed the raw phase is shown and the stored average stays untouched.
        phaseDegrees(z, n, curve.data());
        return;
    }
    phaseDegrees(z, n, curve.data());
    smooth(phase_, Kind::phase, curve, elapsed, tau);
}

std::optional<double> TemporalAveraging::stepFactor(Slot& slot, std::optional<double> elapsed, double tau) const {
    const std::optional<double> previous = slot.time;
    const std::optional<double> now = nowSeconds();
    // The time is renewed even if no step follows or the caller gave the elapsed time, so the next
    // difference counts from this call.
    slot.time = now;
    double dt = 0.0;
    // A given elapsed time wins over the clock. With neither that nor two clock readings dt stays
    // 0 and no step is made.
    if (elapsed) dt = *elapsed;
    else if (previous && now) dt = *now - *previous;
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(dt > 0.0)) return std::nullopt;
    return AnalysisConfig::computeEmaAlpha(dt, tau);
}

void TemporalAveraging::reset() {
    // Clearing the flags is enough: the vectors keep their storage, and the next curve with
    // averaging on refills them.
    magnitude_.present = phase_.present = coherence_.present = false;
    magnitude_.time = phase_.time = coherence_.time = std::nullopt;
}

std::optional<double> TemporalAveraging::nowSeconds() const {
    if (!scheduler_) return std::nullopt;
    return std::chrono::duration<double>(scheduler_->now()).count();
}

void TemporalAveraging::smooth(Slot& slot, Kind kind, std::vector<double>& x, std::optional<double> elapsed,
                               double tau) {
    if (x.empty()) return;
    const std::size_t n = x.size();
    auto store = [&] {
        slot.present = true;
        slot.time = nowSeconds();
        // Averaging degrees directly would put 350 and 10 at 180, while their cosines and sines
        // average to a direction of 0.
        if (kind == Kind::phase) {
            slot.a.resize(n);
            slot.b.resize(n);
            constexpr double toRad = std::numbers::pi / 180.0;
            for (std::size_t i = 0; i < n; ++i) {
                slot.a[i] = std::cos(x[i] * toRad);
                slot.b[i] = std::sin(x[i] * toRad);
            }
        } else {
            slot.a.assign(x.begin(), x.end());
        }
    };
    // A tau that is not positive turns averaging off and leaves the curve as it came. Coherence
    // still stores it, so a later positive tau continues from there, whereas magnitude and phase
    // start afresh.
    if (!(tau > 0.0)) {
        if (kind == Kind::coherence) store();
        else slot.present = false;
        return;
    }
    if (slot.present && slot.a.size() == n) {
        const std::optional<double> factor = stepFactor(slot, elapsed, tau);
        // No factor means no time has passed, so the curve goes out as received.
        if (!factor) return;
        const double alpha = *factor;
        if (kind == Kind::phase) {
            circularEmaStepInPlace(slot.a.data(), slot.b.data(), x.data(), static_cast<int>(n), alpha);
            return;
        }
        // The curve is both input and output of the kernel, and the flag is true only for
        // coherence.
        fftKernelsFor(FftPlan::bestPath())
            .exponentialSteps(alpha, slot.a.data(), x.data(), static_cast<int>(n), kind == Kind::coherence, x.data());
        return;
    }
    // Reached when nothing is stored or the length has changed; the old average cannot be matched
    // point by point, so this curve becomes the new start.
    store();
}

}  // namespace quorvalen
