#pragma once

#include <string>
#include <vector>

#include "utils/coherence_band.h"
#include "utils/complex.h"

namespace quorvalen {

// dB of repeat difference per unit of relative magnitude error: (20 / ln 10) x (2 / sqrt(pi)).
extern const double repeatDeltaDbPerRelativeError;

// All bins of the samples zero-padded to n (n a power of two covering the samples).
std::vector<Complex> transformRealSamples(const std::vector<double>& samples, int n);
// Magnitude of the analytic signal; the length must be a power of two.
std::vector<double> analyticEnvelope(const std::vector<double>& samples);
// Inverse transform (factor 1 / N) of split real and imaginary lists of one power-of-two length.
void inverseFftInPlace(std::vector<double>& re, std::vector<double>& im);

// Angle in (-180, 180]; a value that is not finite gives 0.
double wrapDegrees(double degrees);

struct CircularMean {
    double meanDegrees = 0.0;
    double resultantLength = 0.0;
    double totalWeight = 0.0;
};
CircularMean circularMeanDegrees(const std::vector<double>& anglesDegrees, const std::vector<double>& weights);

// One exponential step of angles on the unit circle; the states keep the smoothed vectors.
std::vector<double> circularEmaStep(std::vector<double>& cosState, std::vector<double>& sinState,
                                    const std::vector<double>& anglesDegrees, double alpha);
// In place: angles become the smoothed angles.
void circularEmaStepInPlace(double* cosState, double* sinState, double* anglesDegrees, int count, double alpha);

double energyMeanDb(const std::vector<double>& levelsDb);
Complex interpolateComplexAtBin(const std::vector<Complex>& bins, double bin);
inline Complex interpolateComplexAtBin(const Complex* bins, int n, double bin) {
    if (n <= 0) return {};
    const double x = bin < 0.0 ? 0.0 : (bin > n - 1 ? n - 1 : bin);
    const int i = static_cast<int>(x);
    const int j = i + 1 < n ? i + 1 : n - 1;
    const double t = x - i;
    return {bins[i].re + (bins[j].re - bins[i].re) * t, bins[i].im + (bins[j].im - bins[i].im) * t};
}
double framesForRepeatDeltaDb();

}  // namespace quorvalen
