// Generates the generator's pink noise: a seamless loop of band-limited noise whose power falls
// 3 dB per octave, built in the frequency domain (random phases, 1/sqrt(f) amplitudes), written as
// 48000 Hz stereo 16-bit PCM with the same signal on both channels.

#include <QCoreApplication>
#include <QString>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "core/storage/atomic_file.h"
#include "utils/wav_codec.h"

namespace {

constexpr int kSampleRate = 48000;
// Must stay a power of two, since fft builds its result by doubling from pairs.
constexpr std::size_t kFrames = std::size_t(1) << 18;  // 5.46 s
constexpr double kLowHz = 10.0;
constexpr double kHighHz = 22000.0;
constexpr double kPeak = 0.891;  // -1 dBFS
constexpr unsigned kSeed = 20240601;

// In-place iterative radix-2 FFT; inverse when sign is +1.
void fft(std::vector<std::complex<double>>& a, int sign) {
    const std::size_t n = a.size();
    // Puts the elements in bit-reversed order; j counts up with its carry running from the top bit
    // down. For n = 8, i = 1, 2, 3 give j = 4, 2, 6. The test i < j swaps each pair once instead
    // of swapping it back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Each stage joins neighbouring blocks into transforms twice as long. The result is not
    // divided by n; pinkNoise scales by the peak instead.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = sign * 2 * std::numbers::pi / double(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (std::size_t k = 0; k < len / 2; ++k, w *= step) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

std::vector<float> pinkNoise() {
    std::mt19937 random(kSeed);
    std::uniform_real_distribution<double> phase(0, 2 * std::numbers::pi);
    std::vector<std::complex<double>> spectrum(kFrames);
    const double binHz = double(kSampleRate) / double(kFrames);
    // Bins 0 and kFrames / 2 stay zero, so the noise has no constant offset.
    for (std::size_t k = 1; k < kFrames / 2; ++k) {
        const double f = double(k) * binHz;
        // Drawn before the band check, so moving the limits leaves the phases of the other bins
        // unchanged.
        const double p = phase(random);
        if (f < kLowHz || f > kHighHz) continue;
        // Amplitude 0.1 at 100 Hz and 0.0707 at 200 Hz means half the power an octave up. The
        // mirrored conjugate makes the transform real, and bin k completes k whole cycles in the
        // loop, which closes the seam.
        spectrum[k] = std::polar(1.0 / std::sqrt(f), p);
        spectrum[kFrames - k] = std::conj(spectrum[k]);
    }
    fft(spectrum, +1);
    double peak = 0;
    for (const auto& v : spectrum) peak = std::max(peak, std::abs(v.real()));
    std::vector<float> samples(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) samples[i] = float(spectrum[i].real() / peak * kPeak);
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: pink_noise_asset <output.wav>\n");
        return 2;
    }
    const auto samples = pinkNoise();
    const auto bytes = quorvalen::buildWavBytes(kSampleRate, samples, true);
    if (!bytes || !quorvalen::writeFileAtomically(QString::fromLocal8Bit(argv[1]), *bytes)) {
        std::fprintf(stderr, "pink_noise_asset: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
