#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "analysis/beat_grid.h"
#include "analysis/key_detector.h"
#include "analysis/onset_envelope.h"
#include "track_decoder.h"

namespace kivo_engine::analysis {

// The rate tracks are decoded at for analysis.
inline constexpr int kAnalysisRate = 22050;
inline constexpr int kWaveColumnsPerSecond = 100;

struct TrackAnalysis {
    DecodeStatus status = DecodeStatus::unreadable;  // loaded when the analysis went through
    double lengthSeconds = 0;
    std::optional<BeatGrid> grid;
    int key = -1;
    std::vector<float> waveColumns;  // peak of either side per column, kWaveColumnsPerSecond a second
};

// Analysis of one stream of float stereo at kAnalysisRate, fed block by block; what it keeps grows with
// the length only by the envelopes (a few hundred values a second).
class TrackAnalyzer {
public:
    TrackAnalyzer();
    void reserveSeconds(double seconds);
    void push(const float* stereo, int frames);
    TrackAnalysis finish();

private:
    OnsetEnvelope onsets_;
    KeyDetector key_;
    std::vector<float> mono_;
    std::vector<float> columns_;
    std::int64_t frames_ = 0;
    float columnPeak_ = 0;
    std::int64_t columnEnd_ = 0;
};

// Decodes and analyses a file. progress (may be empty) gets the part done now and then and answers false
// to stop, which ends the analysis as cancelled.
TrackAnalysis analyzeTrackFile(const char* path, const std::function<bool(double)>& progress);

}  // namespace kivo_engine::analysis
