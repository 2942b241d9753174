/*
 * Builds the exponential sweep sample by sample, fades its ends and appends the silent tail. The
 * signal carries its own parameters, so its sweep part can be cut out again and the whole signal
 * rebuilt from them.
 */
#include "screens/ai_alignment/services/sweep_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvalen {

long long roundHalfAway(double value) { return std::llround(value); }

namespace {
void applyRaisedCosineFade(std::vector<double>& x, long long n, double fadeIn, double fadeOut, int fs) {
    const long long half = n / 2;
    // Each fade is held to half the sweep so that the two cannot overlap. By default they take
    // 4800 and 960 samples; a zero length skips its loop and so the division.
    const long long a = std::clamp(roundHalfAway(fadeIn * fs), 0LL, half);
    const long long b = std::clamp(roundHalfAway(fadeOut * fs), 0LL, half);
    for (long long i = 0; i < a; ++i) x[i] *= 0.5 - 0.5 * std::cos(std::numbers::pi * double(i) / double(a));
    for (long long i = 0; i < b; ++i) x[n - 1 - i] *= 0.5 - 0.5 * std::cos(std::numbers::pi * double(i) / double(b));
}
}  // namespace

SweepSignal generateSweep(const SweepParameters& p) {
    const int fs = p.sampleRate;
    const long long n = std::max(0LL, roundHalfAway(p.durationSeconds * fs));
    const long long m = std::max(0LL, roundHalfAway(p.tailSeconds * fs));
    SweepSignal signal;
    signal.samples.assign(std::size_t(n + m), 0.0);
    const double w1 = 2.0 * std::numbers::pi * p.startHz;
    const double l = std::log(2.0 * std::numbers::pi * p.endHz / w1);
    // The frequency grows as startHz * exp(r * t) and reaches endHz at the full duration. With the
    // defaults it passes about 632 Hz at 5 s, the geometric middle of 20 and 20000 Hz.
    const double r = l / p.durationSeconds;
    for (long long i = 0; i < n; ++i)
        signal.samples[i] = p.amplitude * std::sin((w1 / r) * (std::exp(r * double(i) / fs) - 1.0));
    applyRaisedCosineFade(signal.samples, n, p.fadeInSeconds, p.fadeOutSeconds, fs);
    signal.sampleRate = fs;
    signal.durationSeconds = p.durationSeconds;
    signal.tailSeconds = fs > 0 ? double(m) / fs : 0.0;
    signal.startHz = p.startHz;
    signal.endHz = p.endHz;
    signal.amplitude = p.amplitude;
    signal.fadeInSeconds = p.fadeInSeconds;
    signal.fadeOutSeconds = p.fadeOutSeconds;
    return signal;
}

int SweepSignal::sweepSampleCount() const { return int(roundHalfAway(durationSeconds * sampleRate)); }

std::vector<double> SweepSignal::sweepOnly() const {
    const std::size_t count = std::min<std::size_t>(std::size_t(std::max(0, sweepSampleCount())), samples.size());
    return {samples.begin(), samples.begin() + std::ptrdiff_t(count)};
}

SweepParameters SweepSignal::parameters() const {
    // The values are positional and must follow the field order of SweepParameters.
    return {amplitude, durationSeconds, startHz, endHz, fadeInSeconds, fadeOutSeconds, sampleRate, tailSeconds};
}

}  // namespace quorvalen
