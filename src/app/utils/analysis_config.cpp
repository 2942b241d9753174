/*
 * Checks transform sizes, works out a smoothing weight and turns mode values into text and back.
 */
#include "utils/analysis_config.h"

#include <algorithm>
#include <cmath>

namespace quorvalen {

bool AnalysisFftConfig::isSupported(int size) {
    return std::find(supportedSizes.begin(), supportedSizes.end(), size) != supportedSizes.end();
}

int AnalysisFftConfig::normalize(std::optional<int> size) {
    return size && isSupported(*size) ? *size : defaultSize;
}

double AnalysisConfig::computeEmaAlpha(double dtSeconds, double tauSeconds) {
    // The negated comparisons catch NaN as well as zero and negatives; a weight of 0 keeps nothing
    // of the past.
    if (!(tauSeconds > 0.0) || !(dtSeconds > 0.0)) return 0.0;
    return std::clamp(std::exp(-dtSeconds / tauSeconds), 0.0, 1.0);
}

namespace {
const char* modeName(int index) {
    // Indexed by enumerator value, so the order must match both mode enums. A new mode needs its
    // name here and a higher loop bound in landingAnalysisModeFromName.
    static const char* names[] = {"tfDual", "tfInternalRef", "rtaSimple"};
    return names[index];
}
}  // namespace

std::string storedName(LandingAnalysisMode mode) { return modeName(static_cast<int>(mode)); }

std::string toString(LandingAnalysisMode mode) {
    return std::string("LandingAnalysisMode.") + modeName(static_cast<int>(mode));
}

std::string toString(AnalysisMode mode) {
    return std::string("AnalysisMode.") + modeName(static_cast<int>(mode));
}

std::string toString(MagnitudeDisplaySmoothing) { return "MagnitudeDisplaySmoothing.dbMean"; }

std::optional<LandingAnalysisMode> landingAnalysisModeFromName(const std::string& name) {
    for (int i = 0; i < 3; ++i)
        if (name == modeName(i)) return static_cast<LandingAnalysisMode>(i);
    return std::nullopt;
}

}  // namespace quorvalen
