#pragma once

#include <optional>
#include <vector>

#include "core/time/scheduler.h"
#include "utils/complex.h"

namespace quorvalen {

// Exponential smoothing over time of the published magnitude, phase and coherence curves.
// Each slot keeps its own state; the curves are smoothed in place.
class TemporalAveraging {
public:
    // The scheduler gives "now" when no elapsed time is passed; without one such calls pass through.
    explicit TemporalAveraging(const Scheduler* scheduler = nullptr) : scheduler_(scheduler) {}

    void smoothMagnitude(std::vector<double>& curve, std::optional<double> elapsedSeconds, double tauSeconds);
    void smoothPhase(std::vector<double>& curveDegrees, std::optional<double> elapsedSeconds, double tauSeconds);
    // smoothPhase of the phases of z (curveDegrees.size() values) into curveDegrees; a step of the average takes
    // the unit vectors of z without their angles.
    void smoothPhaseOf(const Complex* z, std::vector<double>& curveDegrees, std::optional<double> elapsedSeconds,
                       double tauSeconds);
    void smoothCoherence(std::vector<double>& curve, std::optional<double> elapsedSeconds, double tauSeconds);
    void reset();

private:
    struct Slot {
        bool present = false;
        std::vector<double> a;  // previous output, or the cosine curve
        std::vector<double> b;  // the sine curve
        std::optional<double> time;
    };
    enum class Kind { magnitude, phase, coherence };
    void smooth(Slot& slot, Kind kind, std::vector<double>& x, std::optional<double> elapsed, double tau);
    // The factor of the next step of a slot that holds values (its time moves on), or none when no time passed.
    std::optional<double> stepFactor(Slot& slot, std::optional<double> elapsed, double tau) const;
    std::optional<double> nowSeconds() const;

    const Scheduler* scheduler_;
    Slot magnitude_, phase_, coherence_;
    std::vector<double> unitCos_, unitSin_;
};

}  // namespace quorvalen
