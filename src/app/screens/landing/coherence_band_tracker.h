#pragma once

#include <optional>
#include <vector>

#include "utils/coherence_band.h"

namespace quorvalen {

// Sorts per-band coherence into classes and holds each band in its class until the value has
// crossed the boundary by the hysteresis margin.
class CoherenceBandTracker {
public:
    static constexpr double kFullBoundary = 0.5;
    static constexpr double kMediumBoundary = 0.3;
    static constexpr double kLowBoundary = 0.2;
    static constexpr double kHysteresis = 0.05;

    // No threshold: the fixed boundaries; with one, everything below it is blanked.
    explicit CoherenceBandTracker(std::optional<double> threshold = std::nullopt) : threshold_(threshold) {}

    // One class per value; remembers the result for the next call.
    std::vector<CoherenceBand> classify(const std::vector<double>& coherence);
    CoherenceBand classifyValue(double coherence) const;
    std::optional<double> transitionThreshold(CoherenceBand from, CoherenceBand to) const;

    const std::optional<double>& threshold() const { return threshold_; }
    const std::vector<CoherenceBand>& previous() const { return previous_; }

private:
    std::optional<double> threshold_;
    std::vector<CoherenceBand> previous_;
};

}  // namespace quorvalen
