/*
 * Works on angles, spectra and levels as plain arrays of doubles. The Fourier helpers check their
 * length first, then run a plan over complex values, the analytic envelope by editing the spectrum
 * between a forward and an inverse transform. Angles are averaged and smoothed as cosine and sine
 * pairs, so that 359 and 1 degrees meet at 0 rather than at 180. The smoothing variants advance
 * caller-owned state arrays and share one closing step that turns those states back into degrees.
 */
#include "utils/phase_math.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "utils/fft.h"
#include "utils/fft_kernels.h"

namespace quorvalen {

// About 8.686 x 1.128 = 9.80, so a relative error of 0.01 stands for roughly 0.1 dB of repeat
// difference.
const double repeatDeltaDbPerRelativeError = (20.0 / std::log(10.0)) * (2.0 / std::sqrt(std::numbers::pi));

namespace {
void requireTransformLength(std::size_t count, long long n) {
    if (n < 1 || !FftPlan::isPowerOfTwo(n) || static_cast<long long>(count) > n)
        throw std::invalid_argument("Transform length must be a power of two covering the samples.");
}
}  // namespace

std::vector<Complex> transformRealSamples(const std::vector<double>& samples, int n) {
    requireTransformLength(samples.size(), n);
    std::vector<double> padded(n, 0.0);
    std::copy(samples.begin(), samples.end(), padded.begin());
    return performFFT(padded);
}

// Builds the analytic signal in the frequency domain: positive frequencies doubled, negative ones
// cleared, so the inverse has the input as its real part and its Hilbert transform as its
// imaginary part. An empty list throws in transformRealSamples, before z[0] is touched.
std::vector<double> analyticEnvelope(const std::vector<double>& samples) {
    const int n = static_cast<int>(samples.size());
    std::vector<Complex> z = transformRealSamples(samples, n);
    // For n = 8 this doubles bins 1 to 3, bins 5 to 7 are cleared below, and bins 0 and 4 keep
    // their weight because they have no mirror partner.
    for (int k = 1; k < n / 2; ++k) z[k] = z[k].scale(2.0);
    if (n >= 2) z[n / 2] = {z[n / 2].re, 0.0};
    z[0] = {z[0].re, 0.0};
    for (int k = n / 2 + 1; k < n; ++k) z[k] = Complex{};
    FftPlan::forSize(n).inverse(z.data());
    std::vector<double> envelope(n);
    for (int t = 0; t < n; ++t) envelope[t] = z[t].magnitude();
    return envelope;
}

// Both lists are overwritten only after the transform; a length mismatch throws and leaves them as
// they were.
void inverseFftInPlace(std::vector<double>& re, std::vector<double>& im) {
    const std::size_t n = re.size();
    if (n != im.size() || !FftPlan::isPowerOfTwo(static_cast<long long>(n)))
        throw std::invalid_argument("Transform length must be a power of two covering the samples.");
    std::vector<Complex> z(n);
    for (std::size_t i = 0; i < n; ++i) z[i] = {re[i], im[i]};
    FftPlan::forSize(static_cast<int>(n)).inverse(z.data());
    for (std::size_t i = 0; i < n; ++i) {
        re[i] = z[i].re;
        im[i] = z[i].im;
    }
}

// Examples: -190 becomes 170, 540 becomes 180, and -180 becomes 180 because the lower end is
// excluded.
double wrapDegrees(double degrees) {
    if (!std::isfinite(degrees)) return 0.0;
    double m = std::fmod(degrees, 360.0);
    if (m < 0.0) m += 360.0;
    // A tiny negative remainder plus 360 can round to exactly 360, which has to read as 0.
    if (m >= 360.0) m -= 360.0;
    return m > 180.0 ? m - 360.0 : m;
}

// Sums weighted unit vectors and reads the direction and length of their mean. With equal weights,
// 350 and 10 degrees give a mean of 0 and a length of cos 10 = 0.985; opposite angles cancel to a
// length near 0.
CircularMean circularMeanDegrees(const std::vector<double>& angles, const std::vector<double>& weights) {
    if (angles.size() != weights.size())
        throw std::invalid_argument("circularMeanDegrees needs one weight per angle: " + std::to_string(angles.size()) +
                                    " angles, " + std::to_string(weights.size()) + " weights.");
    double w = 0.0, s = 0.0, c = 0.0;
    for (std::size_t i = 0; i < angles.size(); ++i) {
        const double a = angles[i] * std::numbers::pi / 180.0;
        w += weights[i];
        s += weights[i] * std::sin(a);
        c += weights[i] * std::cos(a);
    }
    // Empty lists end here too, giving the all-zero default instead of 0 / 0.
    if (w == 0.0) return {};
    return {std::atan2(s / w, c / w) * 180.0 / std::numbers::pi, std::hypot(c / w, s / w), w};
}

namespace {
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// The angles of the smoothed vectors, in degrees.
void smoothedAngles(const double* cosState, const double* sinState, int count, double* angles) {
    const FftKernels& k = fftKernelsFor(FftPlan::bestPath());
    // Sines come before cosines, as in atan2(y, x). The stride is 1 here because the states are
    // separate arrays.
    k.angles(sinState, cosState, 1, count, angles);
    // Apart, so the divisions do not wait on each angle in turn.
    k.scaledQuotients(angles, 1.0, kRadiansPerDegree, count, angles);
}
}  // namespace

// The sines, cosines and angles go through the best path's elementary functions, many side by side.
void circularEmaStepInPlace(double* cosState, double* sinState, double* angles, int count, double alpha) {
    const FftKernels& k = fftKernelsFor(FftPlan::bestPath());
    // Fixed chunks keep the sines and cosines on the stack, with no allocation: a count of 600
    // runs as 256, 256 and 88.
    constexpr int kChunk = 256;
    double s[kChunk], c[kChunk];
    for (int at = 0; at < count; at += kChunk) {
        const int m = std::min(kChunk, count - at);
        for (int i = 0; i < m; ++i) s[i] = angles[at + i] * kRadiansPerDegree;
        // s is input and output at once: the radians in it are replaced by their sines.
        k.sinCos(s, m, s, c);
        k.exponentialSteps(alpha, cosState + at, c, m, false, nullptr);
        k.exponentialSteps(alpha, sinState + at, s, m, false, nullptr);
    }
    // Has to follow the loop, since it overwrites the angles the loop reads as input.
    smoothedAngles(cosState, sinState, count, angles);
}

void circularEmaStepOfUnits(double* cosState, double* sinState, const double* c, const double* s, int count,
                            double alpha, double* angles) {
    const FftKernels& k = fftKernelsFor(FftPlan::bestPath());
    k.exponentialSteps(alpha, cosState, c, count, false, nullptr);
    k.exponentialSteps(alpha, sinState, s, count, false, nullptr);
    smoothedAngles(cosState, sinState, count, angles);
}

// The angles side by side first (the path's elementary functions), then their conversion, so the divisions
// do not wait on each angle in turn.
void phaseDegrees(const Complex* z, int n, double* out) {
    const FftKernels& k = fftKernelsFor(FftPlan::bestPath());
    // Stride 2 steps over the interleaved re and im of each Complex. out holds radians until the
    // next call converts it in place.
    k.angles(&z->im, &z->re, 2, n, out);
    k.scaledQuotients(out, 180.0, std::numbers::pi, n, out);
}

// The kernel handles the whole array first; a result of 0 means no value needs the slower path
// through degrees.
void unitVectors(const Complex* z, int n, double* c, double* s) {
    if (fftKernelsFor(FftPlan::bestPath()).unitParts(reinterpret_cast<const double*>(z), n, c, s) == 0) return;
    for (int i = 0; i < n; ++i) {
        // A true unit vector never has both parts 0, so such a pair marks a value still to be
        // filled in.
        if (c[i] != 0.0 || s[i] != 0.0) continue;
        double degrees;
        phaseDegrees(z + i, 1, &degrees);
        c[i] = std::cos(degrees * kRadiansPerDegree);
        s[i] = std::sin(degrees * kRadiansPerDegree);
    }
}

// Each state needs at least as many entries as angles, since only the angle count is passed on.
std::vector<double> circularEmaStep(std::vector<double>& cosState, std::vector<double>& sinState,
                                    const std::vector<double>& angles, double alpha) {
    std::vector<double> out = angles;
    circularEmaStepInPlace(cosState.data(), sinState.data(), out.data(), static_cast<int>(out.size()), alpha);
    return out;
}

// Averages powers, not decibels: 60 and 50 dB give (10^6 + 10^5) / 2, which is 57.4 dB rather than
// 55.
double energyMeanDb(const std::vector<double>& levels) {
    if (levels.empty()) throw std::invalid_argument("energyMeanDb needs at least one level.");
    double sum = 0.0;
    for (double l : levels) sum += std::pow(10.0, l / 10.0);
    return 10.0 * std::log10(sum / levels.size());
}

Complex interpolateComplexAtBin(const std::vector<Complex>& bins, double bin) {
    return interpolateComplexAtBin(bins.data(), static_cast<int>(bins.size()), bin);
}

// Solves r = 1 / sqrt(2 N) for N, with r the relative error that matches 0.8 dB: r is about
// 0.0816, so N is about 75.
double framesForRepeatDeltaDb() {
    const double r = 0.8 / repeatDeltaDbPerRelativeError;
    return 0.5 / (r * r);
}

std::string toString(CoherenceBand band) {
    // Indexed by the enum's numeric value, so the order must follow the enumerators, which must
    // stay within 0 to 3.
    static const char* names[] = {"full", "medium", "low", "blanked"};
    return std::string("CoherenceBand.") + names[static_cast<int>(band)];
}

}  // namespace quorvalen
