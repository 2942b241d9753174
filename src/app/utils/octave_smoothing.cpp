/*
 * Smooths a curve by replacing each value with the mean of the values whose frequencies lie in a
 * fractional-octave window around it. A plan first works out the members of every band, and its
 * mean routines then reuse them for curves on the same grid. The dB routines differ in the scale
 * they average on: energy, amplitude or the dB numbers themselves. The free functions at the end
 * trim their inputs to a common length and build a new plan per call. The energy and amplitude
 * routines that start from dB write to a scratch buffer in the plan, so two threads must not run
 * them on one plan at once.
 */
#include "utils/octave_smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "utils/fft.h"
#include "utils/fft_kernels.h"
#include "utils/spectrum_math.h"

namespace quorvalen {

std::optional<FrequencyRange> measuredRange(const std::vector<double>& frequencies, std::size_t count) {
    std::optional<FrequencyRange> range;
    for (std::size_t i = 0; i < std::min(count, frequencies.size()); ++i) {
        const double f = frequencies[i];
        // The negated test also rejects NaN, for which f > 0.0 is false. If no frequency passes,
        // the result stays empty and no band gets a window.
        if (!(f > 0.0) || !std::isfinite(f)) continue;
        if (!range) range = FrequencyRange{f, f};
        range->lowest = std::min(range->lowest, f);
        range->highest = std::max(range->highest, f);
    }
    return range;
}

std::optional<std::pair<double, double>> centredOctaveWindow(int divisions, const std::optional<FrequencyRange>& range,
                                                             double f) {
    // NaN needs its own test because both range comparisons are false for it and would let it
    // through.
    if (!range || std::isnan(f) || f < range->lowest || f > range->highest) return std::nullopt;
    // Half the window as a ratio. For divisions = 3 it is 2^(1/6), about 1.1225, so 1000 Hz gets a
    // window from about 891 to 1122 Hz.
    const double e = std::pow(2.0, 1.0 / (2.0 * divisions));
    const double rLow = f / range->lowest;
    const double rHigh = range->highest / f;
    // Near an edge the window shrinks on both sides to the ratio of the nearer edge, which keeps
    // it centred. With a range of 20 to 20000 Hz, f = 21 has rLow = 1.05 and gets 20 to 22.05. The
    // tiny factor widens the computed side so that rounding does not drop a frequency lying
    // exactly on it.
    if (e > rLow || e > rHigh) {
        if (rLow > rHigh) return std::make_pair(f / rHigh / 1.000000000001, range->highest);
        return std::make_pair(range->lowest, f * rLow * 1.000000000001);
    }
    return std::make_pair(f / e, f * e);
}

OctaveSmoothingPlan::OctaveSmoothingPlan(int divisions, const double* frequencies, std::size_t count) {
    rebuild(divisions, frequencies, count);
}

// The sizes are compared first, so std::equal never reads past the stored list. Frequencies must
// be exactly equal, and a list containing NaN never matches, not even itself.
bool OctaveSmoothingPlan::matches(int divisions, const double* frequencies, std::size_t count) const {
    return divisions == divisions_ && count == frequencies_.size() &&
           std::equal(frequencies, frequencies + count, frequencies_.begin());
}

void OctaveSmoothingPlan::rebuild(int divisions, const double* frequencies, std::size_t count) {
    divisions_ = divisions;
    frequencies_.assign(frequencies, frequencies + count);
    linear_.resize(count);
    // {0, -1} marks a band without a window. It stays that way for frequencies that are zero,
    // negative or not finite, and the mean routines then pass the band's own value through.
    ranges_.assign(count, {0, -1});
    members_.clear();
    // NaN is ruled out before the order is checked, because it breaks the ordering that is_sorted
    // and the binary searches below rely on.
    sorted_ = std::none_of(frequencies_.begin(), frequencies_.end(), [](double f) { return std::isnan(f); }) &&
              std::is_sorted(frequencies_.begin(), frequencies_.end());
    if (!sorted_) members_.resize(count);
    const auto range = measuredRange(frequencies_, count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto window = centredOctaveWindow(divisions, range, frequencies_[i]);
        if (!window) continue;
        const auto [lower, upper] = *window;
        if (sorted_) {
            const auto b = std::lower_bound(frequencies_.begin(), frequencies_.end(), lower);
            // Searching for the first value above upper gives a half-open range, so a frequency
            // equal to either limit is a member and repeated frequencies are all included.
            const auto e = std::upper_bound(b, frequencies_.end(), upper);
            if (b != e) ranges_[i] = {static_cast<int>(b - frequencies_.begin()), static_cast<int>(e - frequencies_.begin())};
        } else {
            for (std::size_t j = 0; j < count; ++j)
                if (lower <= frequencies_[j] && frequencies_[j] <= upper) members_[i].push_back(static_cast<int>(j));
            // {0, 0} only says that the band has members; the indexes themselves are in members_,
            // since on an unsorted grid they need not be adjacent.
            if (!members_[i].empty()) ranges_[i] = {0, 0};
        }
    }
    lengths_.assign(count, 0.0);
    pairLengths_.assign(2 * count, 0.0);
    // Each count is stored twice in pairLengths_ because the real and imaginary parts are divided
    // in separate lanes. Bands without a window get -1 here, but the runs below exclude them, so
    // it is never used as a divisor.
    for (std::size_t i = 0; i < count; ++i)
        lengths_[i] = pairLengths_[2 * i] = pairLengths_[2 * i + 1] = ranges_[i].second - ranges_[i].first;
    // Kind 0 is for doubles, one lane per band, and kind 1 for complex values, two lanes per band,
    // hence half as many bands.
    for (int kind = 0; kind < 2; ++kind) {
        const std::size_t bands = kLaneSums / (kind + 1);
        sideBySide_[kind].assign(count, -1);
        for (std::size_t i = 0; sorted_ && i + bands <= count; ++i) {
            int common = ranges_[i].second - ranges_[i].first;
            for (std::size_t q = 0; q < bands && common >= 0; ++q) {
                const auto [b, e] = ranges_[i + q];
                // A run needs every band to begin exactly one index after the previous one: starts
                // 90, 91, 92 qualify, while 90, 90, 91 do not. What is stored is the smallest
                // member count in the run, the part that can be summed together.
                common = e < 0 || b != ranges_[i].first + static_cast<int>(q) ? -1 : std::min(common, e - b);
            }
            sideBySide_[kind][i] = common;
        }
    }
}

namespace {
double divided(double sum, std::size_t n) { return sum / static_cast<double>(n); }
Complex divided(Complex sum, std::size_t n) { return {sum.re / n, sum.im / n}; }
}  // namespace

// Bands whose members start at consecutive values, as many as fill the kLaneSums lanes (one double
// or one complex value per band): the values at the first band's j-th member are the j-th members of
// all of them, so one vector load serves every band, and each band still sums its members in order.
template <typename T>
bool OctaveSmoothingPlan::meanSideBySide(const T* values, std::size_t i, T* out) const {
    // 1 for double and 2 for Complex, which is read as two adjacent doubles; step - 1 is therefore
    // also the index into sideBySide_.
    constexpr int step = sizeof(T) / sizeof(double);
    constexpr int kBands = kLaneSums / step;
    const int common = sideBySide_[step - 1][i];
    // Nothing has been written to out yet, so the caller can go on with its four-band path.
    if (common < 0) return false;
    const auto* r = &ranges_[i];
    double sums[kLaneSums];
    const FftKernels& k = fftKernelsFor(FftPlan::bestPath());
    k.laneSums(reinterpret_cast<const double*>(values + r[0].first), step, common, sums);
    for (int q = 0; q < kBands; ++q) {
        T sum;
        if constexpr (step == 1) sum = sums[q];
        else sum = T{sums[2 * q], sums[2 * q + 1]};
        const int length = r[q].second - r[q].first;
        // Adds what a longer band has beyond the shared part. With lengths 12 and 14 the shared
        // part is 12, and the second band adds its members 12 and 13 here.
        for (int j = common; j < length; ++j) sum = sum + values[r[q].first + j];
        std::memcpy(sums + step * q, &sum, sizeof(T));
    }
    // The means of all of them at once (divided as `divided` divides).
    const double* lengths = step == 1 ? lengths_.data() + i : pairLengths_.data() + 2 * i;
    k.quotients(sums, lengths, kLaneSums, reinterpret_cast<double*>(out + i));
    return true;
}

// out[i] = mean of the members' values, or values[i] itself for a band without members. On a sorted
// grid several bands are summed side by side (each in its own order), so their additions overlap.
template <typename T>
void OctaveSmoothingPlan::meanOfMembers(const T* values, T* out) const {
    const std::size_t count = ranges_.size();
    std::size_t i = 0;
    if (sorted_) {
        for (; i + 4 <= count; i += 4) {
            constexpr std::size_t kSideBySide = kLaneSums / (sizeof(T) / sizeof(double));
            if (i + kSideBySide <= count && meanSideBySide(values, i, out)) {
                // The loop header adds the other 4, so with 32 lanes of doubles this is 28 + 4,
                // and the next pass starts after the whole run.
                i += kSideBySide - 4;
                continue;
            }
            const auto* r = &ranges_[i];
            // One band without a window sends all four through meanOfBand, because its range {0,
            // -1} would give a negative length below.
            if (r[0].second < 0 || r[1].second < 0 || r[2].second < 0 || r[3].second < 0) {
                for (int q = 0; q < 4; ++q) out[i + q] = meanOfBand(i + q, values);
                continue;
            }
            const int lengths[4] = {r[0].second - r[0].first, r[1].second - r[1].first, r[2].second - r[2].first,
                                    r[3].second - r[3].first};
            const int common = std::min(std::min(lengths[0], lengths[1]), std::min(lengths[2], lengths[3]));
            T s0{}, s1{}, s2{}, s3{};
            const T* v0 = values + r[0].first;
            const T* v1 = values + r[1].first;
            const T* v2 = values + r[2].first;
            const T* v3 = values + r[3].first;
            // Four independent sums advance together as far as the shortest band reaches; the loop
            // after it finishes the longer ones.
            for (int j = 0; j < common; ++j) {
                s0 = s0 + v0[j];
                s1 = s1 + v1[j];
                s2 = s2 + v2[j];
                s3 = s3 + v3[j];
            }
            T sums[4] = {s0, s1, s2, s3};
            const T* starts[4] = {v0, v1, v2, v3};
            for (int q = 0; q < 4; ++q) {
                for (int j = common; j < lengths[q]; ++j) sums[q] = sums[q] + starts[q][j];
                out[i + q] = divided(sums[q], static_cast<std::size_t>(lengths[q]));
            }
        }
    }
    // Takes the last bands that do not fill a group of four, and on an unsorted grid all of them,
    // since i is still 0.
    for (; i < count; ++i) out[i] = meanOfBand(i, values);
}

template <typename T>
T OctaveSmoothingPlan::meanOfBand(std::size_t i, const T* values) const {
    const auto [b, e] = ranges_[i];
    if (e < 0) return values[i];
    T sum{};
    std::size_t n = 0;
    if (sorted_) {
        for (int j = b; j < e; ++j) sum = sum + values[j];
        n = static_cast<std::size_t>(e - b);
    } else {
        for (int j : members_[i]) sum = sum + values[j];
        n = members_[i].size();
    }
    // The count guards the division; a band with no members keeps its own value.
    return n ? divided(sum, n) : values[i];
}

// Real and imaginary parts are averaged separately, so phase counts: 1 and -1 average to 0
// although both have magnitude 1.
void OctaveSmoothingPlan::complexMean(const Complex* values, Complex* out) const { meanOfMembers(values, out); }

// Averages the dB numbers directly: 0 and -20 dB give -10 dB.
void OctaveSmoothingPlan::plainMeanDb(const double* values, double* out) const { meanOfMembers(values, out); }

// Mean of 10^(dB / k) in dB, k = 10 for energy, 20 for amplitude (k log10 as a multiple of ln).
void OctaveSmoothingPlan::powerMeanDb(const double* values, double* out, double k) {
    const std::size_t count = ranges_.size();
    const FftKernels& kernels = fftKernelsFor(FftPlan::bestPath());
    // Turns dB into linear values in two steps in linear_, first dB / k and then 10 to that power.
    // rebuild has already sized the buffer to the grid.
    kernels.scaledQuotients(values, 1.0, k, static_cast<int>(count), linear_.data());
    kernels.powers(10.0, linear_.data(), static_cast<int>(count), linear_.data());
    meanDbOfLinear(linear_.data(), values, out, k);
}

void OctaveSmoothingPlan::meanDbOfLinear(const double* linear, const double* values, double* out, double k) const {
    const std::size_t count = ranges_.size();
    meanOfMembers(linear, out);
    fftKernelsFor(FftPlan::bestPath()).logarithms(out, static_cast<int>(count), out);
    // Turns a natural logarithm into k * log10: k = 20 uses the constant as it is, k = 10 half of
    // it.
    const double perLog = k / 20.0 * kDbPerNaturalLog;
    // Bands without a window take their dB value unchanged instead of going through power and
    // logarithm. values is read here after out has been filled, which is why the two must not
    // share memory.
    for (std::size_t i = 0; i < count; ++i) out[i] = ranges_[i].second < 0 ? values[i] : perLog * out[i];
}

void OctaveSmoothingPlan::energyMeanDbOfPowers(const double* powers, const double* values, double* out) const {
    meanDbOfLinear(powers, values, out, 10.0);
}

// For 0 and -20 dB the powers 1 and 0.01 average to 0.505, about -2.97 dB.
void OctaveSmoothingPlan::energyMeanDb(const double* values, double* out) { powerMeanDb(values, out, 10.0); }

// For 0 and -20 dB the amplitudes 1 and 0.1 average to 0.55, about -5.19 dB, so quiet members
// weigh more than in the energy mean.
void OctaveSmoothingPlan::amplitudeMeanDb(const double* values, double* out) { powerMeanDb(values, out, 20.0); }

namespace {
// The shorter list decides, so surplus frequencies or values are ignored and the result has this
// length.
std::size_t commonCount(const std::vector<double>& f, std::size_t values) { return std::min(f.size(), values); }

std::vector<double> smoothDb(int divisions, const std::vector<double>& f, const std::vector<double>& v,
                             void (*apply)(OctaveSmoothingPlan&, const double*, double*)) {
    const std::size_t count = commonCount(f, v.size());
    std::vector<double> out(v.begin(), v.begin() + count);
    // Returns the trimmed input before a plan is built, so a divisor of 0 never reaches the window
    // calculation.
    if (count == 0 || divisions < 1) return out;
    OctaveSmoothingPlan plan(divisions, f.data(), count);
    apply(plan, v.data(), out.data());
    return out;
}

std::vector<Complex> smoothComplex(int divisions, const std::vector<double>& f, const std::vector<Complex>& v) {
    const std::size_t count = commonCount(f, v.size());
    std::vector<Complex> out(v.begin(), v.begin() + count);
    if (count == 0 || divisions < 1) return out;
    OctaveSmoothingPlan plan(divisions, f.data(), count);
    plan.complexMean(v.data(), out.data());
    return out;
}

// Plain functions wrapping the plan's methods, so that smoothDb can take the kind of mean as an
// ordinary function pointer.
void energy(OctaveSmoothingPlan& p, const double* v, double* o) { p.energyMeanDb(v, o); }
void amplitude(OctaveSmoothingPlan& p, const double* v, double* o) { p.amplitudeMeanDb(v, o); }
void plain(OctaveSmoothingPlan& p, const double* v, double* o) { p.plainMeanDb(v, o); }
}  // namespace

std::vector<Complex> applyFractionalOctaveSmoothingComplex(int divisions, const std::vector<double>& frequencies,
                                                           const std::vector<Complex>& values) {
    return smoothComplex(divisions, frequencies, values);
}

std::vector<double> applyFractionalOctaveEnergySmoothingDb(int divisions, const std::vector<double>& frequencies,
                                                           const std::vector<double>& valuesDb) {
    return smoothDb(divisions, frequencies, valuesDb, energy);
}

std::vector<double> applyFractionalOctaveSmoothingDb(int divisions, const std::vector<double>& frequencies,
                                                     const std::vector<double>& valuesDb) {
    return smoothDb(divisions, frequencies, valuesDb, amplitude);
}

std::vector<Complex> TransferFunctionUtils::applyFractionalOctaveSmoothingComplex(
    int divisions, const std::vector<double>& frequencies, const std::vector<Complex>& values) {
    return smoothComplex(divisions, frequencies, values);
}

// Gives the same result as the free function of this name, since both pass amplitude to smoothDb.
std::vector<double> TransferFunctionUtils::applyFractionalOctaveSmoothingDb(int divisions,
                                                                          const std::vector<double>& frequencies,
                                                                          const std::vector<double>& valuesDb) {
    return smoothDb(divisions, frequencies, valuesDb, amplitude);
}

// Uses the plain mean of the dB values, so its curve can differ from the energy and amplitude
// results for the same input.
std::vector<double> smoothMagnitudeForDisplay(int divisions, const std::vector<double>& frequencies,
                                              const std::vector<double>& valuesDb) {
    return smoothDb(divisions, frequencies, valuesDb, plain);
}

}  // namespace quorvalen
