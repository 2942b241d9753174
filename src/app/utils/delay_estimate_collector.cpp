/*
 * Gathers offset delay estimates in sequence order; two independent helpers find a value that
 * enough delays share and print a signed difference.
 */
#include "utils/delay_estimate_collector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quorvalen {

bool DelayEstimateCollector::add(std::optional<int> sequence, std::optional<double> delaySeconds) {
    if (!delaySeconds || !std::isfinite(*delaySeconds) || !sequence) return false;
    // A repeated or late sequence number is refused, so one estimate can't count twice.
    if (*sequence <= lastSequence_) return false;
    lastSequence_ = *sequence;
    samples_.push_back(*delaySeconds + offsetSeconds_);
    return true;
}

std::optional<double> findAgreedDelaySeconds(const std::vector<double>& values) {
    if (values.size() < 5) return std::nullopt;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    // An even count takes the upper middle value, index 3 of 6.
    const double median = sorted[sorted.size() / 2];
    const auto agreeing = std::count_if(values.begin(), values.end(),
                                        [median](double v) { return std::abs(v - median) <= 0.001; });
    return agreeing >= 5 ? std::optional<double>(median) : std::nullopt;
}

std::string formatSignedDelayDelta(double value) {
    // The negated test also turns NaN into zero.
    if (!(std::abs(value) >= 0.005)) value = 0.0;
    // Half away from zero at two decimals.
    const double rounded = std::copysign(std::floor(std::abs(value) * 100.0 + 0.5), value) / 100.0;
    char text[64];
    // Replaces negative zero, which would print as -0.00.
    std::snprintf(text, sizeof text, "%.2f", rounded == 0.0 ? 0.0 : rounded);
    std::string out(rounded > 0.0 ? "+" : "");
    out.append(text);
    return out;
}

}  // namespace quorvalen
