#pragma once

// The engine library's track analysis: one call analyses a whole file (tempo, beat grid, key, length and
// the wave columns) on the caller's thread and hands back a block that kdj_analysis_free releases.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum KdjAnalysisStatus {
    KDJ_ANALYSIS_DONE = 0,
    KDJ_ANALYSIS_UNREADABLE,
    KDJ_ANALYSIS_UNSUPPORTED,
    KDJ_ANALYSIS_CANCELLED,
    KDJ_ANALYSIS_NO_MEMORY,
};

// Called now and then with the part done (0..1); an answer other than 0 stops the analysis.
typedef int32_t (*KdjAnalysisProgress)(void* user, double fraction);

typedef struct KdjTrackAnalysis {
    int32_t status;           // KdjAnalysisStatus
    int32_t key;              // 0..11 major on C..B, 12..23 minor on C..B, -1 when none was found
    double lengthSeconds;
    double bpm;               // 0 when no steady beat was found
    double firstBeatSeconds;  // the grid: firstBeatSeconds + n * 60 / bpm
    int64_t waveColumnCount;  // peaks (0..1), kdj_analysis_wave_columns_per_second of them a second
    const float* waveColumns;
} KdjTrackAnalysis;

// Null only when not even the answer could be allocated.
typedef KdjTrackAnalysis* (*KdjAnalysisRun)(const char* path, KdjAnalysisProgress progress, void* user);
typedef void (*KdjAnalysisFree)(KdjTrackAnalysis* analysis);

#ifdef __cplusplus
}
#endif
