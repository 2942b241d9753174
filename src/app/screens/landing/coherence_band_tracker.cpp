/*
 * Turns a list of coherence values into classes that stay steady while a value hovers near a
 * boundary. Each value is first classed on its own; where a change from the class held at that
 * index has a boundary, it must also be passed by the margin. The result becomes the history for
 * the next call, so one tracker should be fed successive frames of the same bands.
 */
#include "screens/landing/coherence_band_tracker.h"

#include <algorithm>
#include <cmath>

namespace quorvalen {

namespace {

// Boundaries are decimal figures; a value on a hysteresis edge counts as reaching it.
constexpr double kEdgeTolerance = 1e-9;

// Relies on the enum running full, medium, low, blanked: a higher rank is a worse class.
int rank(CoherenceBand band) { return static_cast<int>(band); }

CoherenceBand classAboveLow(double x) {
    if (x >= CoherenceBandTracker::kFullBoundary) return CoherenceBand::full;
    if (x >= CoherenceBandTracker::kMediumBoundary) return CoherenceBand::medium;
    return CoherenceBand::low;
}

}  // namespace

CoherenceBand CoherenceBandTracker::classifyValue(double x) const {
    if (threshold_) {
        if (std::isnan(x) || x < *threshold_) return CoherenceBand::blanked;
        return classAboveLow(x);
    }
    if (std::isnan(x) || x < kLowBoundary) return CoherenceBand::blanked;
    return classAboveLow(x);
}

std::optional<double> CoherenceBandTracker::transitionThreshold(CoherenceBand from, CoherenceBand to) const {
    if (threshold_ && (from == CoherenceBand::blanked || to == CoherenceBand::blanked)) return *threshold_;
    const int lower = std::min(rank(from), rank(to));
    const int upper = std::max(rank(from), rank(to));
    // A jump over a class has no single boundary, so classify takes it at once: full falling to
    // 0.25 becomes low.
    if (upper - lower != 1) return std::nullopt;
    switch (static_cast<CoherenceBand>(lower)) {
        case CoherenceBand::full: return kFullBoundary;
        case CoherenceBand::medium: return kMediumBoundary;
        case CoherenceBand::low: return kLowBoundary;
        case CoherenceBand::blanked: break;
    }
    return std::nullopt;
}

std::vector<CoherenceBand> CoherenceBandTracker::classify(const std::vector<double>& coherence) {
    std::vector<CoherenceBand> result;
    result.reserve(coherence.size());
    // History of another length, as on the first call, cannot be matched by index, so no margin
    // applies.
    const bool withHistory = previous_.size() == coherence.size();
    for (std::size_t i = 0; i < coherence.size(); ++i) {
        const double x = coherence[i];
        const CoherenceBand fresh = classifyValue(x);
        if (!withHistory) {
            result.push_back(fresh);
            continue;
        }
        const CoherenceBand old = previous_[i];
        const std::optional<double> boundary = fresh == old ? std::nullopt : transitionThreshold(old, fresh);
        if (fresh == old || !boundary) {
            result.push_back(fresh);
        } else if (rank(fresh) > rank(old)) {
            // From full, 0.46 stays full and 0.44 becomes medium; NaN fails the comparison and is
            // blanked at once.
            result.push_back(x >= *boundary - kHysteresis - kEdgeTolerance ? old : fresh);
        } else {
            // From medium, 0.54 stays medium and 0.55 becomes full.
            result.push_back(x < *boundary + kHysteresis - kEdgeTolerance ? old : fresh);
        }
    }
    previous_ = result;
    return result;
}

}  // namespace quorvalen
