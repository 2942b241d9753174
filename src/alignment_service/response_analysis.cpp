/*
 * Reduces a measured response to the figures used for tuning: its usable band, its level against a
 * target, its value between points, its minimum phase and its arrival time with polarity. The
 * longest path is arrivalOf, which computes the minimum phase from the magnitude alone, subtracts
 * it from the measured phase and searches for the delay that explains the rest. The code relies on
 * arrays of equal length and rising positive frequencies; arrivalOf tests this through isUsable,
 * while the other functions leave it to their callers.
 */
#include "response_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace quorvalen::alignment_service {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kFloorBelowPeakDb = 120.0;

// Log-frequency share of each point: half the distance to its neighbours, in octaves.
std::vector<double> logShares(const std::vector<double>& hz) {
    // Weighting by these shares makes an octave count the same however densely it was sampled.
    // Points at 100, 200 and 400 Hz get 0.5, 1 and 0.5, the end points having a neighbour on one
    // side only.
    std::vector<double> shares(hz.size(), 0.0);
    for (std::size_t i = 0; i < hz.size(); ++i) {
        const double below = i > 0 ? std::log2(hz[i] / hz[i - 1]) : 0.0;
        const double above = i + 1 < hz.size() ? std::log2(hz[i + 1] / hz[i]) : 0.0;
        shares[i] = std::max(0.0, (below + above) / 2.0);
    }
    return shares;
}

// The roll-off past one end of the data in dB/oct: the slope of its outer third of an octave, taken
// as the filter order it is heading for (a whole number of 6 dB/oct: a roll-off still bends toward its
// asymptote at the edge of the data).
double roundedRollOff(const Response& r, bool atTheBottom) {
    const std::vector<double>& f = r.frequenciesHz;
    const std::size_t n = f.size();
    std::size_t from = 0, to = n - 1;
    if (atTheBottom) {
        to = 0;
        while (to + 1 < n && f[to + 1] <= f.front() * std::pow(2.0, 1.0 / 3.0)) ++to;
    } else {
        from = n - 1;
        while (from > 0 && f[from - 1] >= f.back() / std::pow(2.0, 1.0 / 3.0)) --from;
    }
    // The least-squares slope of the magnitude over those points, in dB per octave.
    double meanX = 0.0, meanY = 0.0;
    for (std::size_t i = from; i <= to; ++i) {
        meanX += std::log2(f[i]);
        meanY += r.magnitudeDb[i];
    }
    const double count = double(to - from + 1);
    meanX /= count;
    meanY /= count;
    double covariance = 0.0, variance = 0.0;
    for (std::size_t i = from; i <= to; ++i) {
        const double x = std::log2(f[i]) - meanX;
        covariance += x * (r.magnitudeDb[i] - meanY);
        variance += x * x;
    }
    // A single point in the outer third of an octave has no variance, and the roll-off is then
    // taken as flat.
    const double slope = variance > 1e-12 ? covariance / variance : 0.0;
    // Adding 0.75 rounds up from a quarter of an order onward: 7 dB/oct gives 6, while 8 gives 12.
    // The sign of the slope is kept.
    return std::copysign(6.0 * std::floor(std::abs(slope) / 6.0 + 0.75), slope);
}

// The integral of ln coth(|v| / 2) from x to y, from a table of its integral from 0.
class KernelIntegral {
public:
    // Built on first use and shared afterwards, as filling the table takes about 40,000
    // integration steps.
    static const KernelIntegral& shared() {
        static const KernelIntegral table;
        return table;
    }
    double between(double x, double y) const { return signedFromZero(y) - signedFromZero(x); }

private:
    static constexpr double kStep = 1e-3;
    static constexpr double kEnd = 40.0;
    KernelIntegral() {
        const auto kernel = [](double v) { return std::log(1.0 / std::tanh(v / 2.0)); };
        fromZero_.push_back(0.0);
        // The first step holds the logarithmic singularity: ln coth(v/2) = -ln(v/2) + v^2/12 + ...
        fromZero_.push_back(kStep - kStep * std::log(kStep / 2.0) + kStep * kStep * kStep / 36.0);
        // Simpson's rule serves from the second entry on, where the kernel is finite; at v = 0 it
        // is infinite, hence the closed form for the first step.
        for (double v = kStep; v < kEnd; v += kStep) {
            const double mid = v + kStep / 2.0;
            const double simpson = kStep / 6.0 * (kernel(v) + 4.0 * kernel(mid) + kernel(v + kStep));
            fromZero_.push_back(fromZero_.back() + simpson);
        }
    }
    double fromZero(double v) const {
        // The whole integral from 0 to infinity is pi^2 / 4, reached to within rounding by the
        // table's end. This lets callers pass 1e9 as if it were infinity.
        if (v >= kEnd) return kPi * kPi / 4.0;
        const double at = v / kStep;
        const std::size_t i = std::size_t(at);
        if (i + 1 >= fromZero_.size()) return fromZero_.back();
        return fromZero_[i] + (at - double(i)) * (fromZero_[i + 1] - fromZero_[i]);
    }
    // The kernel is even in v, so its integral from 0 is odd and one table serves both sides.
    double signedFromZero(double v) const { return v < 0.0 ? -fromZero(-v) : fromZero(v); }

    std::vector<double> fromZero_;
};

double wrapped(double rad) { return std::remainder(rad, 2.0 * kPi); }

}  // namespace

bool Response::isUsable() const {
    if (frequenciesHz.size() < 8 || magnitudeDb.size() != frequenciesHz.size() || phaseDeg.size() != frequenciesHz.size())
        return false;
    for (std::size_t i = 0; i < frequenciesHz.size(); ++i) {
        if (!std::isfinite(frequenciesHz[i]) || !std::isfinite(magnitudeDb[i]) || !std::isfinite(phaseDeg[i])) return false;
        // Strictly rising positive frequencies keep the logarithms finite and the interpolation in
        // responseAt from dividing by zero.
        if (frequenciesHz[i] <= 0.0 || (i > 0 && frequenciesHz[i] <= frequenciesHz[i - 1])) return false;
    }
    return true;
}

double Band::centreHz() const { return std::sqrt(lowHz * highHz); }

double TonalTarget::dbAt(double hz) const {
    const double low = std::pow(hz / kBassCornerHz, 2.0);
    const double high = std::pow(hz / kTrebleCornerHz, 2.0);
    // The bass shelf fades out above its corner and the treble shelf fades in around its own; at
    // its corner each contributes half its gain, so a 6 dB bass shelf adds 3 dB there.
    return bassDb / (1.0 + low) + trebleDb * high / (1.0 + high);
}

std::vector<double> smoothedThirdOctave(const Response& r) {
    const std::vector<double>& f = r.frequenciesHz;
    const double half = std::pow(2.0, 1.0 / 6.0);
    std::vector<double> out(f.size(), 0.0);
    // The window [from, to) slides upward with i, so a running sum replaces adding up the window
    // anew for each point. It reaches a sixth of an octave each way, about 891 to 1122 Hz around
    // 1000 Hz, and holds point i itself, so the divisor is at least 1.
    std::size_t from = 0, to = 0;
    double sum = 0.0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        while (to < f.size() && f[to] <= f[i] * half) sum += r.magnitudeDb[to++];
        while (f[from] < f[i] / half) sum -= r.magnitudeDb[from++];
        out[i] = sum / double(to - from);
    }
    return out;
}

Band usableBand(const Response& r) {
    const std::vector<double> smooth = smoothedThirdOctave(r);
    const std::size_t peak = std::size_t(std::max_element(smooth.begin(), smooth.end()) - smooth.begin());
    // The band grows outward from the smoothed peak and stops at the first point more than 6 dB
    // below it. A second hump beyond such a dip is left out even if it is nearly as loud. The
    // response must not be empty.
    const double floor = smooth[peak] - 6.0;
    std::size_t low = peak, high = peak;
    while (low > 0 && smooth[low - 1] >= floor) --low;
    while (high + 1 < smooth.size() && smooth[high + 1] >= floor) ++high;
    return {r.frequenciesHz[low], r.frequenciesHz[high]};
}

double bandLevelDb(const Response& r, const Band& band, const TonalTarget& target) {
    const std::vector<double> shares = logShares(r.frequenciesHz);
    double sum = 0.0, weight = 0.0;
    for (std::size_t i = 0; i < r.frequenciesHz.size(); ++i) {
        if (!band.contains(r.frequenciesHz[i])) continue;
        sum += shares[i] * (r.magnitudeDb[i] - target.dbAt(r.frequenciesHz[i]));
        weight += shares[i];
    }
    // A band without points gives 0 dB, the same as a response lying on the target.
    return weight > 0.0 ? sum / weight : 0.0;
}

std::optional<Point> responseAt(const Response& r, double hz) {
    const std::vector<double>& f = r.frequenciesHz;
    if (f.empty() || hz < f.front() || hz > f.back()) return std::nullopt;
    // This is the first point at or above hz. An exact hit makes t equal 1 and returns that point;
    // a hit on the first point has no lower neighbour and is answered separately.
    const std::size_t above = std::size_t(std::lower_bound(f.begin(), f.end(), hz) - f.begin());
    if (above == 0) return Point{r.magnitudeDb[0], r.phaseDeg[0]};
    const std::size_t below = above - 1;
    const double t = std::log(hz / f[below]) / std::log(f[above] / f[below]);
    // The phase difference is taken the short way round, so wrapped phases interpolate.
    const double step = std::remainder(r.phaseDeg[above] - r.phaseDeg[below], 360.0);
    return Point{r.magnitudeDb[below] + t * (r.magnitudeDb[above] - r.magnitudeDb[below]), r.phaseDeg[below] + t * step};
}

// Returns one phase per measured frequency, in radians and not wrapped, including the frequencies
// whose magnitude is left out below.
std::vector<double> minimumPhaseRad(const Response& measured) {
    // Below the floor the data say little (noise, or a floor of the numbers): the magnitude goes on
    // along the slope it had where it was still above it.
    const std::vector<double> measuredSmooth = smoothedThirdOctave(measured);
    const std::size_t peak =
        std::size_t(std::max_element(measuredSmooth.begin(), measuredSmooth.end()) - measuredSmooth.begin());
    std::size_t low = peak, high = peak;
    while (low > 0 && measuredSmooth[low - 1] >= measuredSmooth[peak] - kFloorBelowPeakDb) --low;
    while (high + 1 < measuredSmooth.size() && measuredSmooth[high + 1] >= measuredSmooth[peak] - kFloorBelowPeakDb) ++high;
    // Fewer than three points above the floor are too few to carry slopes, so the whole response
    // is used after all.
    if (high - low < 2) {
        low = 0;
        high = measured.frequenciesHz.size() - 1;
    }
    Response r;
    for (std::size_t i = low; i <= high; ++i) {
        r.frequenciesHz.push_back(measured.frequenciesHz[i]);
        r.magnitudeDb.push_back(measured.magnitudeDb[i]);
        r.phaseDeg.push_back(measured.phaseDeg[i]);
    }
    const std::size_t n = r.frequenciesHz.size();

    // Bode's relation in log frequency u = ln f: phase(u0) = (1/pi) integral of dA/du ln coth(|u - u0| / 2),
    // A = ln |H|; between the points dA/du is constant, past the data it is the roll-off carried on.
    std::vector<double> u(n), a(n);
    for (std::size_t i = 0; i < n; ++i) {
        u[i] = std::log(r.frequenciesHz[i]);
        a[i] = r.magnitudeDb[i] * std::log(10.0) / 20.0;
    }
    // Converts dB per octave into nepers per unit of ln f: 6.02 dB/oct becomes a slope of 1.
    const double nepersPerDbPerOctave = std::log(10.0) / 20.0 / std::log(2.0);
    const double lowSlope = roundedRollOff(r, true) * nepersPerDbPerOctave;
    const double highSlope = roundedRollOff(r, false) * nepersPerDbPerOctave;
    const KernelIntegral& kernel = KernelIntegral::shared();

    std::vector<double> phase;
    phase.reserve(measured.frequenciesHz.size());
    for (double hz : measured.frequenciesHz) {
        const double u0 = std::log(hz);
        // The two tails stand for the response outside the data, from zero frequency up to the
        // first point and from the last point to infinity. Without them the phase near the ends of
        // the data would come out too small for a filter still rolling off.
        double sum = lowSlope * (kernel.between(-1e9, u[0] - u0)) + highSlope * kernel.between(u[n - 1] - u0, 1e9);
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const double du = u[i + 1] - u[i];
            if (du <= 0.0) continue;
            // The kernel peaks at u0, so the slopes close to the frequency weigh most.
            sum += (a[i + 1] - a[i]) / du * kernel.between(u[i] - u0, u[i + 1] - u0);
        }
        // As a check, a slope of 1 over the whole axis integrates to pi^2 / 2, giving pi / 2: the
        // 90 degrees of a first-order slope.
        phase.push_back(sum / kPi);
    }
    return phase;
}

std::optional<Arrival> arrivalOf(const Response& r) {
    if (!r.isUsable()) return std::nullopt;
    const std::vector<double> minimum = minimumPhaseRad(r);
    const std::vector<double> smooth = smoothedThirdOctave(r);
    const double loudest = *std::max_element(smooth.begin(), smooth.end());
    const std::vector<double> shares = logShares(r.frequenciesHz);
    struct Weighted {
        double hz, excessRad, weight;
    };
    std::vector<Weighted> points;
    for (std::size_t i = 0; i < r.frequenciesHz.size(); ++i) {
        // Points more than 10 dB under the smoothed maximum are left out, as noise and
        // neighbouring sources disturb their phase most.
        if (smooth[i] < loudest - 10.0 || shares[i] <= 0.0) continue;
        points.push_back({r.frequenciesHz[i], wrapped(r.phaseDeg[i] * kPi / 180.0 - minimum[i]), shares[i]});
    }
    if (points.size() < 4) return std::nullopt;
    // A pure delay leaves an excess phase of -2 pi f delay. Turning each point back by a trial
    // delay lines the vectors up when the trial is right, and the length of their sum peaks: at
    // 500 Hz, 1 ms leaves -180 degrees, which a trial of 1 ms brings back to 0. Wrapping the
    // excess beforehand changes nothing, since it serves as an angle.
    const auto sumAt = [&](double delay) {
        std::complex<double> sum;
        for (const Weighted& p : points) sum += p.weight * std::polar(1.0, p.excessRad + 2.0 * kPi * p.hz * delay);
        return sum;
    };
    double best = 0.0, bestScore = -1.0;
    // The coarse pass tries 0 to 50 ms in steps of 10 microseconds. On a tie the earliest delay
    // stays, because a later one must score strictly higher.
    for (double delay = 0.0; delay <= 0.05; delay += 1e-5) {
        const double score = std::abs(sumAt(delay));
        if (score > bestScore) {
            bestScore = score;
            best = delay;
        }
    }
    // Ten steps each way cover the spacing of the pass before: ±10 microseconds, then ±1. The best
    // score carries over, so refining cannot worsen the result, though a best near 0 may end
    // slightly negative.
    for (double step : {1e-6, 1e-7}) {
        // The centre is fixed here because best moves while the loop runs.
        const double centre = best;
        for (double delay = centre - 10 * step; delay <= centre + 10 * step; delay += step) {
            const double score = std::abs(sumAt(delay));
            if (score > bestScore) {
                bestScore = score;
                best = delay;
            }
        }
    }
    // The sum's length ignores a common sign, so polarity is read from its angle: near 0 the way
    // is upright, near 180 degrees it is inverted, with the border at 90.
    return Arrival{best, std::abs(std::arg(sumAt(best))) > kPi / 2.0};
}

}  // namespace quorvalen::alignment_service
