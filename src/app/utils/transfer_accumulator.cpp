/*
 * Sums the power and cross spectra of paired frames and derives a transfer function from those
 * sums. Frames are added first; a reading divides the summed cross spectrum by the summed
 * reference power, so the frame count cancels out. The sums can be read as level, phase and
 * coherence at fractional bins, or as an impulse response. A separate search then finds where such
 * a response first rises clearly out of its noise.
 */
#include "utils/transfer_accumulator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "utils/fft.h"
#include "utils/phase_math.h"

namespace quorvalen {

void TransferAccumulator::reset() {
    referencePower_.clear();
    measurementPower_.clear();
    crossReal_.clear();
    crossImag_.clear();
    frameCount_ = 0;
}

// Both size checks come before any sum changes, so a rejected frame leaves the earlier ones
// intact.
void TransferAccumulator::addFrame(const std::vector<Complex>& measurement, const std::vector<Complex>& reference) {
    if (measurement.size() != reference.size())
        throw std::invalid_argument("TransferAccumulator needs both channels on the same bins: " +
                                    std::to_string(reference.size()) + " reference, " +
                                    std::to_string(measurement.size()) + " measurement.");
    const std::size_t n = measurement.size();
    if (frameCount_ > 0 && n != binCount())
        throw std::invalid_argument("TransferAccumulator is summing frames of " + std::to_string(binCount()) +
                                    " bins and got one of " + std::to_string(n) +
                                    "; reset it before changing the transform.");
    if (frameCount_ == 0) {
        referencePower_.assign(n, 0.0);
        measurementPower_.assign(n, 0.0);
        crossReal_.assign(n, 0.0);
        crossImag_.assign(n, 0.0);
    }
    for (std::size_t k = 0; k < n; ++k) {
        const Complex x = measurement[k], y = reference[k];
        referencePower_[k] += y.squaredMagnitude();
        measurementPower_[k] += x.squaredMagnitude();
        // Adds measurement times the conjugate of reference. For x = 2y this is 2 |y|^2, which
        // over the reference power gives a gain of 2 and a phase of 0.
        crossReal_[k] += x.re * y.re + x.im * y.im;
        crossImag_[k] += x.im * y.re - x.re * y.im;
    }
    ++frameCount_;
}

TransferReading TransferAccumulator::readAtBins(const std::vector<double>& positions) const {
    if (frameCount_ == 0) throw std::logic_error("TransferAccumulator has no frame to read.");
    const int n = static_cast<int>(binCount());
    auto cross2 = [&](int k) { return crossReal_[k] * crossReal_[k] + crossImag_[k] * crossImag_[k]; };
    auto power = [&](int k) { return referencePower_[k] != 0.0 ? cross2(k) / (referencePower_[k] * referencePower_[k]) : 0.0; };
    auto angle = [&](int k) { return std::atan2(crossImag_[k], crossReal_[k]) * 180.0 / std::numbers::pi; };
    // Squared cross spectrum over the product of both powers. The clamp takes off rounding just
    // past 1. After a single frame it is 1 wherever both channels have power, so it tells
    // something only from two frames on.
    auto coherence = [&](int k) {
        const double den = referencePower_[k] * measurementPower_[k];
        return den != 0.0 ? std::clamp(cross2(k) / den, 0.0, 1.0) : 0.0;
    };
    TransferReading out;
    out.coherence.reserve(positions.size());
    out.magnitudeDb.reserve(positions.size());
    out.phaseDegrees.reserve(positions.size());
    for (double b : positions) {
        const double x = std::clamp(b, 0.0, static_cast<double>(n - 1));
        const int i = static_cast<int>(std::floor(x));
        // On the last bin j equals i and t is 0, so nothing past the end is read.
        const int j = std::min(i + 1, n - 1);
        const double t = x - i;
        // Interpolates squared gain, not decibels: halfway between 1 and 3 is 2, or 3.01 dB.
        const double p = power(i) + (power(j) - power(i)) * t;
        out.magnitudeDb.push_back(p > 0.0 ? 10.0 * std::log10(p) : -120.0);
        // Takes the shorter way round: from 170 to -170 the step is 20, not -340, so halfway reads
        // 180.
        const double d = wrapDegrees(angle(j) - angle(i));
        out.phaseDegrees.push_back(wrapDegrees(angle(i) + d * t));
        out.coherence.push_back(coherence(i) + (coherence(j) - coherence(i)) * t);
    }
    return out;
}

std::vector<double> TransferAccumulator::readImpulseResponse(int highestBin, int lowestBin) const {
    if (frameCount_ == 0) throw std::logic_error("TransferAccumulator has no frame to read.");
    const int n = static_cast<int>(binCount());
    const long long m = 2LL * n;
    if (!FftPlan::isPowerOfTwo(m))
        throw std::invalid_argument(
            "The impulse response needs a transform whose length is a power of two; these frames have " +
            std::to_string(n) + " bins.");
    std::vector<Complex> z(m);
    // Starts at 1 at the lowest, because the mirror of bin 0 would be z[m], one past the end. Bins
    // 0 and n therefore stay 0.
    for (int i = std::max(lowestBin, 1); i <= std::min(highestBin, n - 1); ++i) {
        if (referencePower_[i] == 0.0) continue;
        const Complex h{crossReal_[i] / referencePower_[i], crossImag_[i] / referencePower_[i]};
        z[i] = h;
        // The conjugate mirror makes the inverse real, so only rounding is dropped with the
        // imaginary parts. With 1024 bins the response has 2048 samples and lag -3 sits at index
        // 2045.
        z[m - i] = h.conjugate();
    }
    FftPlan::forSize(static_cast<int>(m)).inverse(z.data());
    std::vector<double> response(m);
    for (long long i = 0; i < m; ++i) response[i] = z[i].re;
    return response;
}

namespace {
double highestMagnitude(const std::vector<double>& h, std::size_t from, std::size_t to) {
    double best = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        const double v = std::abs(h[i]);
        // Returned at once, because std::max(best, v) would keep best and lose the NaN.
        if (std::isnan(v)) return v;
        best = std::max(best, v);
    }
    return best;
}
}  // namespace

// Takes the peak from the first half, the non-negative lags, and the noise as the RMS of the last
// quarter. There is no arrival when the peak is under 6 times the noise or the second half holds a
// larger value.
FirstArrival findFirstArrival(const std::vector<double>& h) {
    const std::size_t n = h.size();
    if (n < 4)
        throw std::invalid_argument(
            "findFirstArrival needs a response with a last quarter to read the noise in; this one has " +
            std::to_string(n) + " samples.");
    const double peak = highestMagnitude(h, 0, n / 2);
    if (peak == 0.0) return {std::nullopt, 0.0};
    double sum = 0.0;
    // For 1000 samples the noise is read from 750 to 999.
    const std::size_t from = n - n / 4;
    for (std::size_t i = from; i < n; ++i) sum += h[i] * h[i];
    const double noise = std::sqrt(sum / static_cast<double>(n - from));
    const double ratio = peak / noise;
    // A not-a-number peak fails both comparisons below, as it reaches no threshold.
    if (peak < 6.0 * noise || highestMagnitude(h, n / 2, n) > peak) return {std::nullopt, ratio};
    // 10^-1.5 is 0.0316, or 30 dB down. With a peak of 1, noise of 0.001 leaves the threshold at
    // 0.0316, while noise of 0.01 lifts it to 0.06.
    const double threshold = std::max(6.0 * noise, peak * std::pow(10.0, -1.5));
    // With finite values the threshold is at most the peak, so the scan stops at the peak or
    // before it.
    for (std::size_t i = 0; i < n; ++i)
        if (std::abs(h[i]) >= threshold) return {static_cast<int>(i), ratio};
    return {std::nullopt, ratio};
}

}  // namespace quorvalen
