#pragma once

#include <optional>
#include <vector>

namespace kivo_engine::analysis {

// A steady beat: beats at firstBeatSeconds + n * 60 / bpm, firstBeatSeconds in [0, 60 / bpm).
struct BeatGrid {
    double bpm = 0;
    double firstBeatSeconds = 0;
};

inline constexpr double kLowestBpm = 60;
inline constexpr double kHighestBpm = 200;

// The grid of an onset envelope (OnsetEnvelope values of a stream at rate); none for less than a few
// seconds or without a clear steady beat.
std::optional<BeatGrid> estimateBeatGrid(const std::vector<float>& flux, int rate);

}  // namespace kivo_engine::analysis
