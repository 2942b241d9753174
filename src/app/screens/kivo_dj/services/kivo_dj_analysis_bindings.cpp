/*
 * Forwards calls to the engine library's analysis exports, resolving each through the stored
 * lookup. The four plain queries resolve on demand, whereas run and free need analysisCalls() to
 * have succeeded first.
 */
#include "screens/kivo_dj/services/kivo_dj_analysis_bindings.h"

#include "screens/kivo_dj/services/kivo_dj_library.h"

namespace quorvalen {

std::uint32_t KivoDjAnalysisBindings::kdj_analysis_version() {
    return requireKivoExport(version_, lookup_, "kdj_analysis_version")();
}

void KivoDjAnalysisBindings::kdj_analysis_manual_bpm_limits(double* lowest, double* highest) {
    requireKivoExport(manualBpmLimits_, lookup_, "kdj_analysis_manual_bpm_limits")(lowest, highest);
}

double KivoDjAnalysisBindings::kdj_analysis_match_bpm_percent() {
    return requireKivoExport(matchBpmPercent_, lookup_, "kdj_analysis_match_bpm_percent")();
}

std::int32_t KivoDjAnalysisBindings::kdj_analysis_wave_columns_per_second() {
    return requireKivoExport(waveColumnsPerSecond_, lookup_, "kdj_analysis_wave_columns_per_second")();
}

// Resolves both pointers together, so a library lacking either one throws before an analysis
// starts whose result could not be released.
void KivoDjAnalysisBindings::analysisCalls() {
    requireKivoExport(run_, lookup_, "kdj_analysis_run");
    requireKivoExport(free_, lookup_, "kdj_analysis_free");
}

KdjTrackAnalysis* KivoDjAnalysisBindings::kdj_analysis_run(const char* path, KdjAnalysisProgress progress, void* user) const {
    // Const and without a lookup, so worker threads only read the pointer; it is null until
    // analysisCalls() has run.
    return run_(path, progress, user);
}

void KivoDjAnalysisBindings::kdj_analysis_free(KdjTrackAnalysis* analysis) const { free_(analysis); }

}  // namespace quorvalen
