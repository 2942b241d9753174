/*
 * Turns a stream of stereo blocks into one result: length, beat grid, key and a waveform of peaks.
 * push mixes each block down to mono for the onset and key analysis while it cuts the stereo peaks
 * into columns; finish closes the last column and draws the estimates from what has gathered.
 * analyzeTrackFile drives this from the decoder's callback and calls finish only when decoding
 * ended as loaded. finish moves the columns out, so an analyzer serves one stream.
 */
#include "analysis/track_analyzer.h"

#include <algorithm>
#include <cmath>

namespace kivo_engine::analysis {

namespace {
// The first frame past a column. Multiplying before the integer division keeps the ends from
// drifting although 22050 / 100 is not whole: columns 0, 1 and 2 end at 220, 441 and 661.
std::int64_t columnEndOf(std::int64_t column) {
    return (column + 1) * kAnalysisRate / kWaveColumnsPerSecond;
}
}  // namespace

TrackAnalyzer::TrackAnalyzer() : onsets_(kAnalysisRate), key_(kAnalysisRate), columnEnd_(columnEndOf(0)) {}

void TrackAnalyzer::reserveSeconds(double seconds) {
    onsets_.reserveSeconds(seconds, kAnalysisRate);
    if (seconds > 0) columns_.reserve(std::size_t(seconds * kWaveColumnsPerSecond) + 2);
}

void TrackAnalyzer::push(const float* stereo, int frames) {
    mono_.resize(std::size_t(frames));
    for (int i = 0; i < frames; ++i) {
        const float left = stereo[2 * i], right = stereo[2 * i + 1];
        mono_[i] = 0.5f * (left + right);
        columnPeak_ = std::max({columnPeak_, std::abs(left), std::abs(right)});
        // The count and the peak live across calls, so a column may span two blocks.
        if (++frames_ == columnEnd_) {
            columns_.push_back(std::min(columnPeak_, 1.0f));
            columnPeak_ = 0;
            columnEnd_ = columnEndOf(std::int64_t(columns_.size()));
        }
    }
    onsets_.push(mono_.data(), frames);
    key_.push(mono_.data(), frames);
}

TrackAnalysis TrackAnalyzer::finish() {
    TrackAnalysis result;
    result.status = DecodeStatus::loaded;
    // The last column may be short.
    const std::int64_t columnStart = columns_.empty() ? 0 : columnEndOf(std::int64_t(columns_.size()) - 1);
    // With 500 frames, two full columns end at 441 and the 59 frames left make a third.
    if (frames_ > columnStart) columns_.push_back(std::min(columnPeak_, 1.0f));
    result.lengthSeconds = double(frames_) / kAnalysisRate;
    result.grid = estimateBeatGrid(onsets_.values(), kAnalysisRate);
    result.key = key_.key();
    result.waveColumns = std::move(columns_);
    return result;
}

TrackAnalysis analyzeTrackFile(const char* path, const std::function<bool(double)>& progress) {
    TrackAnalyzer analyzer;
    double expected = 0;
    std::int64_t frames = 0;
    std::int64_t nextReport = 0;
    bool reserved = false;
    const DecodeStatus status = streamAudioFile(
        path, kAnalysisRate,
        [&](const float* samples, int count) -> std::optional<DecodeStatus> {
            if (!reserved) {
                analyzer.reserveSeconds(expected);
                reserved = true;
            }
            analyzer.push(samples, count);
            frames += count;
            if (progress && frames >= nextReport) {
                // About two hundred reports over a track of known length, one a second otherwise.
                const double seconds = double(frames) / kAnalysisRate;
                // Held at 0.99 because the grid and key estimates still follow the last block; 1.0
                // is sent after them.
                const double done = expected > 0 ? std::min(0.99, seconds / expected) : 0.0;
                if (!progress(done)) return DecodeStatus::cancelled;
                // A 200 s track reports every 22050 frames; for 10 s the share would be 1102, so
                // the floor of 2205 applies.
                nextReport = frames + (expected > 0 ? std::max<std::int64_t>(kAnalysisRate / 10, std::int64_t(expected * kAnalysisRate / 200))
                                                    : kAnalysisRate);
            }
            return std::nullopt;
        },
        &expected);
    if (status != DecodeStatus::loaded) {
        TrackAnalysis failed;
        failed.status = status;
        return failed;
    }
    TrackAnalysis result = analyzer.finish();
    if (progress) progress(1.0);
    return result;
}

}  // namespace kivo_engine::analysis
