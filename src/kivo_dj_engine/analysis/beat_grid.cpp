#include "analysis/beat_grid.h"

#include <algorithm>
#include <cmath>

#include "analysis/onset_envelope.h"

namespace kivo_engine::analysis {

namespace {

constexpr double kShortestSeconds = 6;
// Widest tempo range the period search looks at before the octave is settled.
constexpr double kSearchLowestBpm = 40;
constexpr double kSearchHighestBpm = 240;
// Beats a pulse of half the period when the points between its beats are this strong...
constexpr double kHalveAt = 0.5;
// ...and twice the period when every other beat is this much weaker.
constexpr double kDoubleBelow = 0.35;
// The grid's beats must stand this far above the envelope's mean to count as a steady beat.
constexpr double kLeastContrast = 2.2;
// ...and this share of the beats each on its own: one loud onset alone makes no beat.
constexpr double kLeastSteadyShare = 0.4;
// The rise into a window shows a short sound this long before it starts (the window reaches it early).
constexpr double kOnsetLeadSeconds = 0.0025;

struct Envelope {
    std::vector<float> rise;  // the flux less its local mean, never below 0
    std::vector<float> peak;  // rise, widened to the largest of three neighbours
    double mean = 0;          // of peak
};

Envelope prepare(const std::vector<float>& flux, double framesPerSecond) {
    const int n = int(flux.size());
    const int half = std::max(1, int(framesPerSecond * 0.25));
    std::vector<double> sums(std::size_t(n) + 1, 0.0);
    for (int j = 0; j < n; ++j) sums[j + 1] = sums[j] + flux[j];
    Envelope e;
    e.rise.resize(n);
    for (int j = 0; j < n; ++j) {
        const int from = std::max(0, j - half), to = std::min(n, j + half + 1);
        const double local = (sums[to] - sums[from]) / (to - from);
        e.rise[j] = float(std::max(0.0, double(flux[j]) - local));
    }
    e.peak.resize(n);
    double total = 0;
    for (int j = 0; j < n; ++j) {
        float best = e.rise[j];
        if (j > 0) best = std::max(best, e.rise[j - 1]);
        if (j + 1 < n) best = std::max(best, e.rise[j + 1]);
        e.peak[j] = best;
        total += best;
    }
    e.mean = n ? total / n : 0;
    return e;
}

// Mean of the widened rise at phase + k * period.
double strengthAt(const Envelope& e, double period, double phase) {
    const int n = int(e.peak.size());
    double sum = 0;
    int count = 0;
    for (double at = phase; at < n - 0.5; at += period) {
        const int j = int(std::lround(at));
        if (j < 0) continue;
        sum += e.peak[j];
        ++count;
    }
    return count ? sum / count : 0;
}

struct Pulse {
    double period;
    double phase;
    double strength;
};

// Share of the pulse's beats whose widened rise stands kLeastContrast above the envelope's mean.
double steadyShare(const Envelope& e, const Pulse& pulse) {
    const int n = int(e.peak.size());
    int count = 0, above = 0;
    for (double at = pulse.phase; at < n - 0.5; at += pulse.period) {
        const int j = int(std::lround(at));
        if (j < 0) continue;
        ++count;
        if (e.peak[j] >= kLeastContrast * e.mean) ++above;
    }
    return count ? double(above) / count : 0;
}

Pulse strongestPhase(const Envelope& e, double period) {
    Pulse best{period, 0, -1};
    for (double phase = 0; phase < period; phase += 1) {
        const double s = strengthAt(e, period, phase);
        if (s > best.strength) best = {period, phase, s};
    }
    return best;
}

// Period (in frames) with the best autocorrelation, weighted towards the middle tempos.
double autocorrelationPeriod(const Envelope& e, double framesPerSecond) {
    const int n = int(e.rise.size());
    const int shortest = std::max(2, int(std::floor(framesPerSecond * 60 / kSearchHighestBpm)));
    const int longest = std::min(n / 2, int(std::ceil(framesPerSecond * 60 / kSearchLowestBpm)));
    if (longest <= shortest + 2) return 0;
    std::vector<double> r(std::size_t(longest) + 2, 0.0);
    const float* x = e.rise.data();
    for (int lag = shortest - 1; lag <= longest + 1; ++lag) {
        double sum = 0;
        for (int j = 0; j + lag < n; ++j) sum += double(x[j]) * x[j + lag];
        r[lag] = sum / (n - lag);
    }
    double best = 0, bestScore = 0;
    for (int lag = shortest; lag <= longest; ++lag) {
        if (r[lag] <= 0 || r[lag] < r[lag - 1] || r[lag] < r[lag + 1]) continue;
        const double bpm = framesPerSecond * 60 / lag;
        const double octaves = std::log2(bpm / 120);
        const double score = r[lag] * std::exp(-0.5 * octaves * octaves);
        if (score > bestScore) {
            bestScore = score;
            // Parabolic peak between the neighbours.
            const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
            const double bend = a - 2 * b + c;
            best = lag + (bend < 0 ? 0.5 * (a - c) / bend : 0.0);
        }
    }
    return best;
}

// Halves or doubles the pulse until it is the beat and not its subdivision or its bar.
Pulse settleOctave(const Envelope& e, Pulse pulse, double framesPerSecond) {
    const auto bpmOf = [framesPerSecond](double period) { return framesPerSecond * 60 / period; };
    for (int step = 0; step < 4; ++step) {
        const double between = strengthAt(e, pulse.period, pulse.phase + pulse.period / 2);
        if (between >= kHalveAt * pulse.strength && bpmOf(pulse.period / 2) <= kHighestBpm) {
            pulse = strongestPhase(e, pulse.period / 2);
            continue;
        }
        const double even = strengthAt(e, 2 * pulse.period, pulse.phase);
        const double odd = strengthAt(e, 2 * pulse.period, pulse.phase + pulse.period);
        if (std::min(even, odd) < kDoubleBelow * std::max(even, odd) && bpmOf(2 * pulse.period) >= kLowestBpm) {
            pulse = {2 * pulse.period, even >= odd ? pulse.phase : pulse.phase + pulse.period, std::max(even, odd)};
            continue;
        }
        break;
    }
    while (bpmOf(pulse.period) > kHighestBpm) pulse = strongestPhase(e, pulse.period * 2);
    while (bpmOf(pulse.period) < kLowestBpm) pulse = strongestPhase(e, pulse.period / 2);
    return pulse;
}

// Fits period and phase to the onsets that fall near the grid's beats (weighted least squares).
Pulse fitToOnsets(const Envelope& e, Pulse pulse) {
    const int n = int(e.rise.size());
    struct Onset {
        double at;
        double weight;
    };
    std::vector<Onset> onsets;
    const float floor = float(0.25 * pulse.strength);
    for (int j = 1; j + 1 < n; ++j) {
        const float b = e.rise[j];
        if (b < floor || b <= e.rise[j - 1] || b < e.rise[j + 1]) continue;
        const double a = e.rise[j - 1], c = e.rise[j + 1];
        const double bend = a - 2 * b + c;
        onsets.push_back({j + (bend < 0 ? 0.5 * (a - c) / bend : 0.0), b});
    }
    for (const double tolerance : {0.12, 0.08, 0.05, 0.05}) {
        double sw = 0, sk = 0, st = 0, skk = 0, skt = 0;
        for (const Onset& onset : onsets) {
            const double k = std::round((onset.at - pulse.phase) / pulse.period);
            const double miss = onset.at - pulse.phase - k * pulse.period;
            if (std::abs(miss) > tolerance * pulse.period) continue;
            const double w = onset.weight;
            sw += w, sk += w * k, st += w * onset.at, skk += w * k * k, skt += w * k * onset.at;
        }
        const double det = sw * skk - sk * sk;
        if (sw <= 0 || det <= 1e-9 * sw * sw) break;
        const double period = (sw * skt - sk * st) / det;
        if (!(period > 0.9 * pulse.period && period < 1.1 * pulse.period)) break;
        pulse.phase = (st - period * sk) / sw;
        pulse.period = period;
    }
    return pulse;
}

}  // namespace

std::optional<BeatGrid> estimateBeatGrid(const std::vector<float>& flux, int rate) {
    const double framesPerSecond = double(rate) / OnsetEnvelope::kHop;
    if (flux.size() < kShortestSeconds * framesPerSecond) return std::nullopt;
    const Envelope e = prepare(flux, framesPerSecond);
    if (e.mean <= 0) return std::nullopt;
    const double period = autocorrelationPeriod(e, framesPerSecond);
    if (period <= 0) return std::nullopt;
    Pulse pulse = settleOctave(e, strongestPhase(e, period), framesPerSecond);
    if (pulse.strength < kLeastContrast * e.mean) return std::nullopt;
    if (steadyShare(e, pulse) < kLeastSteadyShare) return std::nullopt;
    pulse = fitToOnsets(e, pulse);
    const double beatSeconds = pulse.period / framesPerSecond;
    // Value j is the rise from the window before into the one centred on centreOf(j).
    double first = OnsetEnvelope::centreOf(pulse.phase - 0.5) / rate + kOnsetLeadSeconds;
    first = std::fmod(first, beatSeconds);
    if (first < 0) first += beatSeconds;
    return BeatGrid{60 / beatSeconds, first};
}

}  // namespace kivo_engine::analysis
