/*
 * Makes repeatable signals and one known filter for checking measured curves against theory. The
 * noise comes from a seeded generator, and a system under test is imitated by shifting, scaling or
 * filtering that noise. The filter gives both its output samples and its exact complex response,
 * which agree only when both sides use the same sampling rate.
 */
#pragma once

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace quorvalen::testing {

inline std::vector<double> whiteNoise(std::size_t n, unsigned seed, double rms = 0.1) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> dist(0.0, rms);
    std::vector<double> x(n);
    for (auto& v : x) v = dist(rng);
    return x;
}

// x delayed by d samples (negative d: advanced), zeros where nothing is known.
inline std::vector<double> delayed(const std::vector<double>& x, long d, double gain = 1.0) {
    std::vector<double> y(x.size(), 0.0);
    for (long i = 0; i < static_cast<long>(x.size()); ++i) {
        const long j = i - d;
        if (j >= 0 && j < static_cast<long>(x.size())) y[i] = gain * x[j];
    }
    return y;
}

// Second-order low-pass (bilinear transform) with its analytic response.
struct Biquad {
    double b0, b1, b2, a1, a2;
    static Biquad lowPass(double f0, double q, double fs) {
        const double w0 = 2.0 * std::numbers::pi * f0 / fs;
        const double alpha = std::sin(w0) / (2.0 * q);
        const double c = std::cos(w0);
        const double a0 = 1.0 + alpha;
        // Dividing by a0 lets apply() and response() take the leading denominator term as 1. At 0
        // Hz numerator and denominator are both 2(1 - c) / a0, so the gain is 1.
        return {(1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
    }
    std::vector<double> apply(const std::vector<double>& x) const {
        std::vector<double> y(x.size());
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double v = b0 * x[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            // The older value moves first; otherwise x2 would just repeat x1.
            x2 = x1, x1 = x[i], y2 = y1, y1 = v;
            y[i] = v;
        }
        return y;
    }
    std::complex<double> response(double f, double fs) const {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / fs);
        return (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1);
    }
};

}  // namespace quorvalen::testing
