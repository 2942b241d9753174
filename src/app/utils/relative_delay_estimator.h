#pragma once

#include <optional>
#include <string>
#include <vector>

#include "utils/complex.h"

namespace quorvalen {

// How the cross-correlation is searched: by absolute value of the real curve, or by its Hilbert envelope.
enum class CorrelationPeakReading { largestMagnitude, envelope };
std::string toString(CorrelationPeakReading reading);

struct RelativeDelayEstimatorConfig {
    double maxLagSeconds = 0.5;
    double minPeakRatio = 2.5;
    int minTransformLength = 65536;
    CorrelationPeakReading peakReading = CorrelationPeakReading::largestMagnitude;
};

struct RelativeDelayEstimate {
    double delaySeconds = 0.0;  // positive when the measurement is later
    double peakRatio = 0.0;
};

std::optional<RelativeDelayEstimate> estimateRelativeDelay(const RelativeDelayEstimatorConfig& config,
                                                           const std::vector<double>& measurement,
                                                           const std::vector<double>& reference, int sampleRate);

// Every factor-th sample from the first, without filtering; a copy for factor 1.
std::vector<double> downsampleSignal(const std::vector<double>& samples, int factor);

// The full linear convolution of a and b read as the strategy asks (length a + b - 1).
std::vector<double> correlationCurve(const std::vector<double>& b, int minTransformLength,
                                     CorrelationPeakReading reading, const std::vector<double>& a);

}  // namespace quorvalen
