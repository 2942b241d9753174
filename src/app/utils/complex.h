#pragma once

#include <cmath>
#include <numbers>

namespace quorvalen {

// A complex number of two doubles; the value type of every spectral routine.
struct Complex {
    double re = 0.0;
    double im = 0.0;

    constexpr Complex() = default;
    constexpr Complex(double real, double imag) : re(real), im(imag) {}

    static constexpr Complex zero() { return {}; }

    constexpr Complex operator+(Complex o) const { return {re + o.re, im + o.im}; }
    constexpr Complex operator-(Complex o) const { return {re - o.re, im - o.im}; }
    constexpr Complex operator*(Complex o) const { return {re * o.re - im * o.im, re * o.im + im * o.re}; }
    // Exactly zero when the divisor's squared magnitude is exactly zero.
    constexpr Complex operator/(Complex d) const {
        const double den = d.re * d.re + d.im * d.im;
        if (den == 0.0) return {};
        return {(re * d.re + im * d.im) / den, (im * d.re - re * d.im) / den};
    }
    constexpr bool operator==(const Complex&) const = default;

    constexpr Complex scale(double k) const { return {re * k, im * k}; }
    constexpr Complex conjugate() const { return {re, -im}; }
    constexpr double squaredMagnitude() const { return re * re + im * im; }
    double magnitude() const { return std::sqrt(re * re + im * im); }
    double phaseDegrees() const { return std::atan2(im, re) * 180.0 / std::numbers::pi; }

    static Complex polarRadians(double magnitude, double angle) {
        return {magnitude * std::cos(angle), magnitude * std::sin(angle)};
    }
    static Complex polarDegrees(double magnitude, double degrees) {
        return polarRadians(magnitude, degrees * std::numbers::pi / 180.0);
    }
};

// numerator / denominator, or zero when the denominator's squared magnitude is below 1e-12.
constexpr Complex safeDivide(Complex numerator, Complex denominator) {
    return denominator.squaredMagnitude() >= 1e-12 ? numerator / denominator : Complex{};
}

}  // namespace quorvalen
