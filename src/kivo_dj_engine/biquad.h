/*
 * Designs second-order filter sections and runs them over stereo sound. The design functions turn
 * a frequency, a Q and a sample rate into coefficients, which a StereoBiquad holds beside its own
 * state for each side. Steeper filters come from chaining sections, and their responses multiply,
 * so responseAt can predict a chain from its coefficients alone. Frequencies belong between 0 and
 * half the rate, and Q must be above 0.
 */
#pragma once

#include <cmath>
#include <complex>

namespace kivo_engine {

inline constexpr double kPi = 3.14159265358979323846;

// Coefficients of one second-order section (a0 normalised to 1), from the bilinear transform with the
// cutoff prewarped, so analogue prototypes with the same cutoff stay matched.
struct BiquadCoefficients {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    static BiquadCoefficients lowPass(double frequency, double q, double rate);
    static BiquadCoefficients highPass(double frequency, double q, double rate);
    static BiquadCoefficients allPass(double frequency, double q, double rate);
    // The response at a frequency, for tests and curves.
    std::complex<double> responseAt(double frequency, double rate) const;
    double magnitudeAt(double frequency, double rate) const { return std::abs(responseAt(frequency, rate)); }
};

// Dividing by a0 lets the running filter do without a division per sample.
inline BiquadCoefficients normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// The gain is 1 at 0 Hz, 0 at half the rate and exactly q at the cutoff, so q = 0.7071 gives -3 dB
// there.
inline BiquadCoefficients BiquadCoefficients::lowPass(double frequency, double q, double rate) {
    const double w = 2 * kPi * frequency / rate;
    const double alpha = std::sin(w) / (2 * q);
    const double c = std::cos(w);
    return normalised((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

inline BiquadCoefficients BiquadCoefficients::highPass(double frequency, double q, double rate) {
    const double w = 2 * kPi * frequency / rate;
    const double alpha = std::sin(w) / (2 * q);
    const double c = std::cos(w);
    return normalised((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

// The numerator is the denominator with its coefficients reversed, which makes the magnitude 1 at
// every frequency and leaves only a phase shift, half a turn at the given frequency.
inline BiquadCoefficients BiquadCoefficients::allPass(double frequency, double q, double rate) {
    const double w = 2 * kPi * frequency / rate;
    const double alpha = std::sin(w) / (2 * q);
    const double c = std::cos(w);
    return normalised(1 - alpha, -2 * c, 1 + alpha, 1 + alpha, -2 * c, 1 - alpha);
}

inline std::complex<double> BiquadCoefficients::responseAt(double frequency, double rate) const {
    // z1 is a delay of one sample at this frequency, a point on the unit circle.
    const std::complex<double> z1 = std::polar(1.0, -2 * kPi * frequency / rate);
    const std::complex<double> z2 = z1 * z1;
    return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
}

// One section over a stereo signal (transposed direct form II, double state).
struct StereoBiquad {
    BiquadCoefficients k;
    double s1[2] = {0, 0};
    double s2[2] = {0, 0};

    float process(int channel, float in) {
        const double x = in;
        const double y = k.b0 * x + s1[channel];
        // s1 must take the old s2 before the next line replaces it. Changing k keeps both states,
        // so a filter can be retuned while it runs.
        s1[channel] = k.b1 * x - k.a1 * y + s2[channel];
        s2[channel] = k.b2 * x - k.a2 * y;
        return float(y);
    }
    void reset() { s1[0] = s1[1] = s2[0] = s2[1] = 0; }
};

}  // namespace kivo_engine
