// The C interface of the track analysis.

#include <algorithm>
#include <new>
#include <vector>

#include "analysis/track_analyzer.h"
#include "kivo_dj_analysis_abi.h"

// Runs the analysis of one track and copies its result into a plain heap struct that the caller
// owns and gives back to kdj_analysis_free. Failures travel in the struct's status; a null pointer
// is returned only when the struct itself cannot be allocated.
#define KDJ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int32_t statusOf(kivo_engine::DecodeStatus status) {
    switch (status) {
        case kivo_engine::DecodeStatus::loaded: return KDJ_ANALYSIS_DONE;
        case kivo_engine::DecodeStatus::unreadable: return KDJ_ANALYSIS_UNREADABLE;
        case kivo_engine::DecodeStatus::unsupported:
        case kivo_engine::DecodeStatus::tooLong: return KDJ_ANALYSIS_UNSUPPORTED;
        case kivo_engine::DecodeStatus::noMemory: return KDJ_ANALYSIS_NO_MEMORY;
        case kivo_engine::DecodeStatus::cancelled: return KDJ_ANALYSIS_CANCELLED;
    }
    // Reached only by a value outside the enumerators above.
    return KDJ_ANALYSIS_UNREADABLE;
}

}  // namespace

KDJ_EXPORT KdjTrackAnalysis* kdj_analysis_run(const char* path, KdjAnalysisProgress progress, void* user) {
    auto* answer = new (std::nothrow) KdjTrackAnalysis{};
    if (!answer) return nullptr;
    // Zero would be a real key, since KeyDetector numbers its major keys from 0, so "no key" has
    // to be set explicitly.
    answer->key = -1;
    answer->status = KDJ_ANALYSIS_UNREADABLE;
    if (!path) return answer;
    try {
        const kivo_engine::analysis::TrackAnalysis analysis = kivo_engine::analysis::analyzeTrackFile(
            path, [progress, user](double done) { return !progress || progress(user, done) == 0; });
        answer->status = statusOf(analysis.status);
        answer->lengthSeconds = analysis.lengthSeconds;
        answer->key = analysis.key;
        // Without a steady beat both grid fields keep their zeros.
        if (analysis.grid) {
            answer->bpm = analysis.grid->bpm;
            answer->firstBeatSeconds = analysis.grid->firstBeatSeconds;
        }
        if (!analysis.waveColumns.empty()) {
            // If this allocation throws, the struct does not yet point to any columns, so the
            // reset in the handler loses no memory.
            auto* columns = new float[analysis.waveColumns.size()];
            std::copy(analysis.waveColumns.begin(), analysis.waveColumns.end(), columns);
            answer->waveColumns = columns;
            answer->waveColumnCount = int64_t(analysis.waveColumns.size());
        }
    } catch (const std::bad_alloc&) {
        *answer = KdjTrackAnalysis{};
        // The reset clears fields already filled in, and the key with them.
        answer->key = -1;
        answer->status = KDJ_ANALYSIS_NO_MEMORY;
    }
    return answer;
}

// Takes null as well; each struct may be passed only once, because its columns go with it.
KDJ_EXPORT void kdj_analysis_free(KdjTrackAnalysis* analysis) {
    if (!analysis) return;
    delete[] analysis->waveColumns;
    delete analysis;
}
