#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvalen {

// Collects fresh streaming delay estimates for one delay measurement.
class DelayEstimateCollector {
public:
    DelayEstimateCollector(int targetCount, double offsetSeconds, int lastSequence)
        : targetCount_(targetCount), offsetSeconds_(offsetSeconds), lastSequence_(lastSequence) {}

    // Takes a finite delay with a sequence number above the last one taken, offset and with its sign.
    bool add(std::optional<int> sequence, std::optional<double> delaySeconds);

    int targetCount() const { return targetCount_; }
    double offsetSeconds() const { return offsetSeconds_; }
    int lastSequence() const { return lastSequence_; }
    std::span<const double> samples() const { return samples_; }

private:
    int targetCount_;
    double offsetSeconds_;
    int lastSequence_;
    std::vector<double> samples_;
};

// The median when at least 5 values lie within 1 ms of it; none otherwise.
std::optional<double> findAgreedDelaySeconds(const std::vector<double>& values);
// Two decimals with a "+" for positive values; magnitudes below 0.005 print as 0.00.
std::string formatSignedDelayDelta(double value);

}  // namespace quorvalen
