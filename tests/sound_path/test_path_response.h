#pragma once

// The response of the sound-server path the lab tests build (the plug-in in this folder): the left channel
// through one of these filters and a whole number of samples of delay, the right channel as it came. The
// plug-in filters with these coefficients and the tests compare the lab's curve with their exact response.

#include <cmath>
#include <complex>
#include <numbers>

namespace quorvalen::testing {

enum class PathFilter { none = 0, peak = 1 };

// A second-order section, normalised (a0 = 1).
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// none: unity. peak: +6 dB at 1 kHz with a Q of 1 (a peaking section in the usual bilinear form).
inline Biquad pathBiquad(PathFilter filter, double rate) {
    if (filter != PathFilter::peak) return {};
    const double gainDb = 6.0, centreHz = 1000.0, q = 1.0;
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w = 2 * std::numbers::pi * centreHz / rate;
    const double alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha / a;
    return {(1 + alpha * a) / a0, -2 * std::cos(w) / a0, (1 - alpha * a) / a0, -2 * std::cos(w) / a0, (1 - alpha / a) / a0};
}

// The left channel's response at a frequency, without its delay.
inline std::complex<double> pathResponse(PathFilter filter, double hz, double rate) {
    const Biquad q = pathBiquad(filter, rate);
    const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * hz / rate), z2 = z1 * z1;
    return (q.b0 + q.b1 * z1 + q.b2 * z2) / (1.0 + q.a1 * z1 + q.a2 * z2);
}

}  // namespace quorvalen::testing
