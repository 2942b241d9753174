#pragma once

#include <string>
#include <vector>

#include "utils/coherence_band.h"
#include "utils/complex.h"
#include "utils/spectrum_math.h"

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
// The same step from the new angles' cosines c and sines s; the smoothed angles go to anglesDegrees.
void circularEmaStepOfUnits(double* cosState, double* sinState, const double* c, const double* s, int count,
                            double alpha, double* anglesDegrees);
// Complex::phaseDegrees of n values.
void phaseDegrees(const Complex* z, int n, double* out);
// The cosine and sine of each value's angle: z / |z|, or through the angle in degrees (as circularEmaStepInPlace
// takes it) where |z| is 0 or not finite.
void unitVectors(const Complex* z, int n, double* c, double* s);

double energyMeanDb(const std::vector<double>& levelsDb);
Complex interpolateComplexAtBin(const std::vector<Complex>& bins, double bin);
inline Complex interpolateComplexAt(const Complex* bins, BinPosition p) {
    const Complex a = bins[p.i], b = bins[p.j];
    return {a.re + (b.re - a.re) * p.t, a.im + (b.im - a.im) * p.t};
}
inline Complex interpolateComplexAtBin(const Complex* bins, int n, double bin) {
    return n <= 0 ? Complex{} : interpolateComplexAt(bins, BinPosition::of(n, bin));
}
double framesForRepeatDeltaDb();

}  // namespace quorvalen
