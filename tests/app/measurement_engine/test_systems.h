/*
 * Supplies the known systems that sweep recordings are passed through, together with the exact
 * answers a measurement of them should give. A filter works sample by sample and keeps its history
 * between calls, while its response is computed from the coefficients alone, so the two can be
 * compared independently. Distorting curves have no such response; their gain at a given amplitude
 * is integrated numerically instead.
 */
#pragma once

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "screens/ai_alignment/services/sweep_signal.h"

namespace quorvalen::testing {

// A second-order section (direct form I) with its exact frequency response.
struct Biquad {
    // The defaults pass the signal through unchanged. The leading denominator coefficient is taken
    // as 1 and therefore not stored.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    double operator()(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older value must be moved first; the other way round x2 would get the new sample.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    double magnitudeDb(double f, double fs) const {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / fs);
        const std::complex<double> h = (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1);
        return 20.0 * std::log10(std::abs(h));
    }

    // All coefficients are divided by a0, because the difference equation and the response both
    // assume it is 1.
    static Biquad normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
        Biquad q;
        q.b0 = b0 / a0;
        q.b1 = b1 / a0;
        q.b2 = b2 / a0;
        q.a1 = a1 / a0;
        q.a2 = a2 / a0;
        return q;
    }
    static Biquad highPass(double f0, double q, double fs) {
        const double w = 2 * std::numbers::pi * f0 / fs, alpha = std::sin(w) / (2 * q), c = std::cos(w);
        return normalised((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    }
    static Biquad peak(double f0, double q, double gainDb, double fs) {
        // Dividing by 40 gives the square root of the wanted gain, since numerator and denominator
        // each contribute one factor at f0: for 6 dB, a is 1.413 and a * a is 1.995.
        const double a = std::pow(10.0, gainDb / 40.0), w = 2 * std::numbers::pi * f0 / fs;
        const double alpha = std::sin(w) / (2 * q), c = std::cos(w);
        return normalised(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
    }
};

// What a microphone would record of the sweep through the system: lead-in, the signal, a little after.
template <typename System>
std::vector<double> recordThrough(const SweepSignal& sweep, System system, int leadIn = 12000, int after = 14400) {
    // The system is taken by value and used in one run, so its state carries from the lead-in
    // through to the end and a caller's filter stays untouched. The closing zeros capture its
    // ringing.
    std::vector<double> recorded;
    recorded.reserve(sweep.samples.size() + std::size_t(leadIn + after));
    for (int i = 0; i < leadIn; ++i) recorded.push_back(system(0.0));
    for (double x : sweep.samples) recorded.push_back(system(x));
    for (int i = 0; i < after; ++i) recorded.push_back(system(0.0));
    return recorded;
}

// Gain of the fundamental of f(A sin t), divided by A.
template <typename Curve>
double fundamentalGain(Curve curve, double amplitude) {
    const int steps = 20000;
    double sum = 0.0;
    for (int i = 0; i < steps; ++i) {
        // Sampling at midpoints over one full period. A linear curve with gain g gives g back,
        // because sin² averages to one half and the factor 2 undoes that. The amplitude must not
        // be zero.
        const double t = 2 * std::numbers::pi * (i + 0.5) / steps;
        sum += curve(amplitude * std::sin(t)) * std::sin(t);
    }
    return (2.0 * sum / steps) / amplitude;
}

}  // namespace quorvalen::testing
