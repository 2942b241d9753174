/*
 * Finds how much later one recording is than another by cross-correlating them. The reference is
 * reversed so that a fast convolution yields the correlation, with zero lag in the middle of the
 * curve. The strongest point within the allowed lags becomes the delay, provided it stands out
 * enough from the average of that range. Unusable input or a weak peak gives no estimate instead
 * of an exception.
 */
#include "utils/relative_delay_estimator.h"

#include <algorithm>
#include <cmath>

#include "utils/fft.h"

namespace quorvalen {

std::string toString(CorrelationPeakReading reading) {
    return reading == CorrelationPeakReading::envelope ? "CorrelationPeakReading.envelope"
                                                       : "CorrelationPeakReading.largestMagnitude";
}

std::vector<double> downsampleSignal(const std::vector<double>& x, int k) {
    if (k <= 1 || x.size() <= 1) return x;
    // Rounds up so that a partial last group still gives its first sample: 10 samples with k = 4
    // give 3, from indices 0, 4 and 8.
    std::vector<double> out((x.size() + k - 1) / k);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = x[i * k];
    return out;
}

std::vector<double> correlationCurve(const std::vector<double>& b, int minTransformLength,
                                     CorrelationPeakReading reading, const std::vector<double>& a) {
    if (a.empty() || b.empty()) return {};
    const std::size_t length = a.size() + b.size() - 1;
    // At least the full convolution length, so the circular product cannot wrap its tail onto its
    // start: two lists of 1000 need 1999 and get 2048.
    std::size_t n = 1;
    while (n < length) n <<= 1;
    // The inner max keeps a negative minimum from turning into a huge unsigned length. A minimum
    // such as 3000 is then raised to 4096.
    n = std::max<std::size_t>(n, static_cast<std::size_t>(std::max(minTransformLength, 1)));
    while (!FftPlan::isPowerOfTwo(static_cast<long long>(n))) ++n;
    const FftPlan& plan = FftPlan::forSize(static_cast<int>(n));
    // Both real signals in one complex transform: z = a + j b, A = (Z + conj Z~) / 2, B = (Z - conj Z~) / 2j.
    std::vector<Complex> z(n);
    for (std::size_t i = 0; i < a.size(); ++i) z[i].re = a[i];
    for (std::size_t i = 0; i < b.size(); ++i) z[i].im = b[i];
    plan.forward(z.data());
    // The products need their own array, because bin k reads both z[k] and z[n - k], which must
    // still hold the transform.
    std::vector<Complex> s(n);
    for (std::size_t k = 0; k < n; ++k) {
        const Complex zk = z[k];
        // The modulo pairs bin 0 with itself instead of reading z[n].
        const Complex zc = z[(n - k) % n].conjugate();
        const Complex fa{(zk.re + zc.re) * 0.5, (zk.im + zc.im) * 0.5};
        // Dividing x + j y by 2j gives (y - j x) / 2, hence the swapped parts and the minus sign.
        const Complex fb{(zk.im - zc.im) * 0.5, -(zk.re - zc.re) * 0.5};
        s[k] = fa * fb;
    }
    // Turns the product into the spectrum of an analytic signal, whose magnitude after the inverse
    // is the envelope. Bins 0 and n / 2 stay as they are.
    if (reading == CorrelationPeakReading::envelope) {
        for (std::size_t k = 1; k < n / 2; ++k) s[k] = s[k].scale(2.0);
        for (std::size_t k = n / 2 + 1; k < n; ++k) s[k] = Complex{};
    }
    plan.inverse(s.data());
    std::vector<double> curve(length);
    for (std::size_t i = 0; i < length; ++i)
        curve[i] = reading == CorrelationPeakReading::envelope ? s[i].magnitude() : s[i].re;
    return curve;
}

std::optional<RelativeDelayEstimate> estimateRelativeDelay(const RelativeDelayEstimatorConfig& config,
                                                           const std::vector<double>& measurement,
                                                           const std::vector<double>& reference, int sampleRate) {
    if (measurement.empty() || reference.empty() || sampleRate <= 0) return std::nullopt;
    const std::size_t n = std::min(measurement.size(), reference.size());
    if (n <= 16) return std::nullopt;
    const std::vector<double> a(measurement.begin(), measurement.begin() + n);
    std::vector<double> b(reference.begin(), reference.begin() + n);
    // Reversal turns convolution into correlation. With n = 1000, a measurement 5 samples late
    // peaks at index 1004, 5 past the zero lag at 999.
    std::reverse(b.begin(), b.end());
    const auto curve = correlationCurve(b, config.minTransformLength, config.peakReading, a);
    if (curve.empty()) return std::nullopt;
    const long long z = static_cast<long long>(n) - 1;
    const long long maxLag = std::llround(config.maxLagSeconds * sampleRate);
    const long long start = std::max(0LL, z - maxLag);
    const long long end = std::min(static_cast<long long>(curve.size()) - 1, z + maxLag);
    // A range of a single lag is refused as well, since its peak would have nothing to stand out
    // from.
    if (start >= end) return std::nullopt;
    double best = -1.0, sum = 0.0;
    long long bestIndex = start, count = 0;
    for (long long i = start; i <= end; ++i) {
        const double v = std::abs(curve[i]);
        // The strict comparison keeps the earliest of equal peaks.
        if (v > best) {
            best = v;
            bestIndex = i;
        }
        sum += v;
        ++count;
    }
    if (!(best > 1e-12) || count == 0) return std::nullopt;
    const double mean = sum / count;
    // The mean includes the peak itself, so a flat curve gives a ratio of 1, under the default
    // minimum of 2.5.
    const double ratio = mean > 1e-12 ? best / mean : 0.0;
    if (ratio < config.minPeakRatio) return std::nullopt;
    return RelativeDelayEstimate{static_cast<double>(bestIndex - z) / sampleRate, ratio};
}

}  // namespace quorvalen
