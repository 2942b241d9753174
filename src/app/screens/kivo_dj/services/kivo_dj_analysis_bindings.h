#pragma once

#include <cstdint>

#include "ffi/native_library.h"
#include "screens/kivo_dj/services/kivo_dj_analysis_abi.h"
#include "screens/kivo_dj/services/kivo_dj_engine_abi.h"

namespace quorvalen {

// The four analysis exports of an opened engine library and its track analysis, each looked up on its
// first call.
// A missing export throws KivoLibraryError.
class KivoDjAnalysisBindings {
public:
    explicit KivoDjAnalysisBindings(NativeSymbolLookup lookup) : lookup_(std::move(lookup)) {}

    std::uint32_t kdj_analysis_version();
    void kdj_analysis_manual_bpm_limits(double* lowest, double* highest);
    double kdj_analysis_match_bpm_percent();
    std::int32_t kdj_analysis_wave_columns_per_second();
    // Any thread, once looked up (analysisCalls does that on the UI thread).
    KdjTrackAnalysis* kdj_analysis_run(const char* path, KdjAnalysisProgress progress, void* user) const;
    void kdj_analysis_free(KdjTrackAnalysis* analysis) const;
    void analysisCalls();

private:
    NativeSymbolLookup lookup_;
    KdjAnalysisVersion version_ = nullptr;
    KdjAnalysisManualBpmLimits manualBpmLimits_ = nullptr;
    KdjAnalysisMatchBpmPercent matchBpmPercent_ = nullptr;
    KdjAnalysisWaveColumnsPerSecond waveColumnsPerSecond_ = nullptr;
    KdjAnalysisRun run_ = nullptr;
    KdjAnalysisFree free_ = nullptr;
};

}  // namespace quorvalen
