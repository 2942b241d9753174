#pragma once

#include <cstdint>

#include "ffi/native_library.h"
#include "screens/kivo_dj/services/kivo_dj_engine_abi.h"

namespace quorvalen {

// The four analysis exports of an opened engine library, each looked up on its first call.
// A missing export throws KivoLibraryError.
class KivoDjAnalysisBindings {
public:
    explicit KivoDjAnalysisBindings(NativeSymbolLookup lookup) : lookup_(std::move(lookup)) {}

    std::uint32_t kdj_analysis_version();
    void kdj_analysis_manual_bpm_limits(double* lowest, double* highest);
    double kdj_analysis_match_bpm_percent();
    std::int32_t kdj_analysis_wave_columns_per_second();

private:
    NativeSymbolLookup lookup_;
    KdjAnalysisVersion version_ = nullptr;
    KdjAnalysisManualBpmLimits manualBpmLimits_ = nullptr;
    KdjAnalysisMatchBpmPercent matchBpmPercent_ = nullptr;
    KdjAnalysisWaveColumnsPerSecond waveColumnsPerSecond_ = nullptr;
};

}  // namespace quorvalen
