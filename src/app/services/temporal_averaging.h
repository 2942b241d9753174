#pragma once

#include <optional>
#include <vector>

#include "core/time/scheduler.h"

namespace quorvalen {

// Exponential smoothing over time of the published magnitude, phase and coherence curves.
// Each slot keeps its own state; the curves are smoothed in place.
class TemporalAveraging {
public:
    // The scheduler gives "now" when no elapsed time is passed; without one such calls pass through.
    explicit TemporalAveraging(const Scheduler* scheduler = nullptr) : scheduler_(scheduler) {}

    void smoothMagnitude(std::vector<double>& curve, std::optional<double> elapsedSeconds, double tauSeconds);
    void smoothPhase(std::vector<double>& curveDegrees, std::optional<double> elapsedSeconds, double tauSeconds);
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
    std::optional<double> nowSeconds() const;

    const Scheduler* scheduler_;
    Slot magnitude_, phase_, coherence_;
};

}  // namespace quorvalen
