#pragma once

#include <array>
#include <optional>
#include <string>

namespace quorvalen {

struct AnalysisFftConfig {
    static constexpr std::array<int, 3> supportedSizes{2048, 4096, 8192};
    static constexpr int defaultSize = 8192;

    static bool isSupported(int size);
    // The size when supported; the default otherwise and when none.
    static int normalize(std::optional<int> size);
};

struct AnalysisConfig {
    // Share of the past in an exponential average over steps of dt seconds with time constant tau.
    static double computeEmaAlpha(double dtSeconds, double tauSeconds);
};

enum class LandingAnalysisMode { tfDual, tfInternalRef, rtaSimple };
enum class AnalysisMode { tfDual, tfInternalRef, rtaSimple };
enum class MagnitudeDisplaySmoothing { dbMean };

std::string toString(LandingAnalysisMode mode);
std::string toString(AnalysisMode mode);
std::string toString(MagnitudeDisplaySmoothing smoothing);
// Name of a lab mode as it is stored; none for an unknown name.
std::optional<LandingAnalysisMode> landingAnalysisModeFromName(const std::string& name);
std::string storedName(LandingAnalysisMode mode);

}  // namespace quorvalen
