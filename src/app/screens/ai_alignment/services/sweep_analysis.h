#pragma once

#include <optional>
#include <vector>

#include "screens/ai_alignment/services/sweep_signal.h"

namespace quorvalen {

// How a recorded sweep is deconvolved and read; the engine uses the defaults.
struct SweepAnalysisConfig {
    double preWindowSeconds = 0.02;
    double irWindowSeconds = 0.3;
    double riseSeconds = 0.008;
    double fallSeconds = 0.05;
    double maxLatencySeconds = 1.0;
    double noiseGapSeconds = 0.15;
    double clipThreshold = 0.99;
    double minSnrDb = 6.0;
    double goodSnrDb = 20.0;
    int bandCount = 1200;
    double minFrequencyHz = 20.0;
    double maxFrequencyHz = 20000.0;

    friend bool operator==(const SweepAnalysisConfig&, const SweepAnalysisConfig&) = default;
};

// One sweep pass read as a magnitude curve on logarithmic bands, or the average of several.
struct SweepAnalysis {
    std::vector<double> frequenciesHz;
    std::vector<double> magnitudeDb;  // against the sweep's own reference
    std::vector<double> confidence;   // 0..1
    std::vector<double> snrDb;
    double confidenceMean = 0.0;
    bool clipped = false;
    int clippedSamples = 0;
    double peakDbfs = -120.0;
    double rmsDbfs = -120.0;
    double latencySeconds = 0.0;
    bool noiseEstimated = false;
    std::optional<double> repeatRulerDb;  // set only by the averaging of passes

    friend bool operator==(const SweepAnalysis&, const SweepAnalysis&) = default;
};

// Deconvolves the recording with the inverse of the played sweep (rebuilt at the recording's rate) and
// reads the windowed arrival against the sweep's own response. None when the recording is shorter than
// half the sweep or no arrival window fits. Pure computation.
std::optional<SweepAnalysis> analyzeSweep(const SweepAnalysisConfig& config, const std::vector<double>& recorded,
                                          const SweepSignal& sweep);

// The smallest power of two not below n.
int nextPowerOfTwo(long long n);

}  // namespace quorvalen
