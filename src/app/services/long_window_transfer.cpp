/*
 * Gives low frequencies a finer resolution by running the same FFT length on ever slower copies of
 * the two input channels. Each block passes through a chain of levels: a level halves the rate of
 * both channels, appends the result to its rings, analyses the last N samples after every quarter
 * window and hands its halved stream to the next level. Every level keeps two sets of averages,
 * one for the transfer function and one for coherence, and levelFor() picks the level to read at a
 * frequency. The levels share work buffers, so they must run one after another.
 */
#include "services/long_window_transfer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "utils/fft_kernels.h"
#include "utils/phase_math.h"

namespace quorvalen {

// A sinc low-pass centred on tap 15 and shaped by a Blackman window, computed once on first use.
const std::array<double, HalfRateFilter::kTaps>& HalfRateFilter::coefficients() {
    static const std::array<double, kTaps> h = [] {
        std::array<double, kTaps> c{};
        double sum = 0.0;
        for (int j = 0; j < kTaps; ++j) {
            const double a = j - 15;
            // At the centre tap the quotient would be 0/0, so its limit 0.4 is used.
            const double s = a != 0.0 ? std::sin(0.4 * std::numbers::pi * a) / (std::numbers::pi * a) : 0.4;
            const double w = 0.42 - 0.5 * std::cos(2.0 * std::numbers::pi * j / 30.0) +
                             0.08 * std::cos(4.0 * std::numbers::pi * j / 30.0);
            c[j] = s * w;
            sum += c[j];
        }
        // Scaling the taps to a sum of 1 passes a constant signal at its own level.
        for (double& v : c) v /= sum;
        return c;
    }();
    return h;
}

HalfRateFilter::HalfRateFilter(FftPath path) : kernels_(&fftKernelsFor(path)) { reset(); }

// With zeros as history and phase_ true, the first sample after a reset yields an output. Both
// channels must be reset together to keep the same phase.
void HalfRateFilter::reset() {
    history_.fill(0.0);
    phase_ = true;
}

// The input is the history (30 samples) followed by the new ones. Output o sums h[j] x[first + 2o + j]:
// even taps read the samples of the first output's parity, odd taps the others, so both parities are
// laid out contiguously for the vector loop.
void HalfRateFilter::process(const double* samples, int count, std::vector<double>& out) {
    const auto& h = coefficients();
    constexpr int kHistory = kTaps - 1;
    const int length = kHistory + count;
    // Kept outputs start at the first new sample or the one after it, then every second one.
    const int first = phase_ ? 0 : 1;
    // With 5 new samples and phase_ true, samples 0, 2 and 4 give 3 outputs; the odd count then
    // flips phase_, so the next block starts at its sample 1, two after the last one used.
    const int outputs = count > first ? (count - first + 1) / 2 : 0;
    even_.resize((length - first + 1) / 2);
    odd_.resize((length - first) / 2);
    double* parity[2] = {even_.data(), odd_.data()};
    // The history goes first, split by parity counted from the first kept output.
    int p = first;
    for (; p < kHistory; ++p) parity[(p - first) & 1][(p - first) >> 1] = history_[p];
    // The new samples, starting on the parity the history left.
    if (p < length && (p - first) % 2) odd_[(p - first) >> 1] = samples[p - kHistory], ++p;
    double* even = even_.data() + ((p - first) >> 1);
    double* odd = odd_.data() + ((p - first) >> 1);
    const double* x = samples + (p - kHistory);
    const int pairs = (length - p) / 2;
    for (int i = 0; i < pairs; ++i) even[i] = x[2 * i], odd[i] = x[2 * i + 1];
    if ((length - p) % 2) even[pairs] = x[2 * pairs];

    const std::size_t base = out.size();
    out.resize(base + outputs);
    kernels_->halfRateFilter(even_.data(), odd_.data(), h.data(), outputs, out.data() + base);
    // An even count leaves the next kept output at the same position in the next block, an odd one
    // moves it by one.
    if (count % 2) phase_ = !phase_;
    // The newest 30 samples of history followed by the input.
    if (count >= kHistory) {
        std::copy_n(samples + count - kHistory, kHistory, history_.begin());
    } else {
        // A block shorter than the history shifts the old samples left by count and puts the new
        // ones at the end.
        std::copy(history_.begin() + count, history_.end(), history_.begin());
        std::copy_n(samples, count, history_.end() - count);
    }
}

// The length comes from referencePower alone, so the three vectors must have equal sizes, as the
// step methods leave them.
LongWindowAverages::Point LongWindowAverages::at(double bin) const {
    const int n = static_cast<int>(referencePower.size());
    return {interpolateDoubleAtBin(referencePower.data(), n, bin), interpolateComplexAtBin(cross.data(), n, bin),
            interpolateDoubleAtBin(measurementPower.data(), n, bin)};
}

void LongWindowAverages::step(const Complex* m, const Complex* r, int bins, double x) {
    // Resizing to the current size keeps the running averages; bins that are new start at zero.
    referencePower.resize(bins, 0.0);
    measurementPower.resize(bins, 0.0);
    cross.resize(bins);
    fftKernelsFor(FftPlan::bestPath())
        .crossAverages(reinterpret_cast<const double*>(m), reinterpret_cast<const double*>(r), bins, x,
                       referencePower.data(), measurementPower.data(), reinterpret_cast<double*>(cross.data()), 0.0,
                       nullptr, nullptr, nullptr);
}

void LongWindowAverages::stepBoth(LongWindowAverages& a, double factorA, LongWindowAverages& b, double factorB,
                                  const Complex* m, const Complex* r, int bins) {
    // Both sets need their full size before the kernel receives raw pointers into them.
    for (auto* v : {&a, &b}) {
        v->referencePower.resize(bins, 0.0);
        v->measurementPower.resize(bins, 0.0);
        v->cross.resize(bins);
    }
    fftKernelsFor(FftPlan::bestPath())
        .crossAverages(reinterpret_cast<const double*>(m), reinterpret_cast<const double*>(r), bins, factorA,
                       a.referencePower.data(), a.measurementPower.data(), reinterpret_cast<double*>(a.cross.data()),
                       factorB, b.referencePower.data(), b.measurementPower.data(),
                       reinterpret_cast<double*>(b.cross.data()));
}

// For tau 0.5, N 8192 and 48000 Hz, half a window lasts 0.0853 s, so alpha is about 0.843,
// coherenceKeep about 0.918 and (1 + k) / (1 - k) about 23.5, rounded up to 24 spectra. A tau of
// zero or less gives alpha 0 and 1 spectrum.
AverageWeights AverageWeights::make(double tau, int fftSize, int sampleRate) {
    AverageWeights w;
    w.tau = tau;
    w.alpha = tau > 0.0 ? std::exp(-((fftSize / 2) / static_cast<double>(sampleRate)) / tau) : 0.0;
    w.coherenceKeep = w.alpha == 1.0 ? 1.0 : std::sqrt(w.alpha);
    const double k = w.coherenceKeep;
    w.spectraBeforeCoherence = k > 0.0 && k < 1.0 ? static_cast<int>(std::ceil((1.0 + k) / (1.0 - k))) : 1;
    return w;
}

LongWindowLevel::LongWindowLevel(int fftSize, double rate, LongWindowWork& work)
    : n_(fftSize), rate_(rate), hop_(fftSize / 4), measurement_(fftSize), reference_(fftSize), work_(&work) {}

// The rings keep their old samples, but filled_ at 0 holds back the analysis until N new ones have
// replaced them.
void LongWindowLevel::reset() {
    measurementFilter.reset();
    referenceFilter.reset();
    writePos_ = filled_ = samplesSinceAnalysis_ = analysedFrames_ = 0;
    hasAverages_ = false;
}

// Needs count to be at most N, which append() ensures, and leaves writePos_ alone so that both
// channels are written at the same place.
void LongWindowLevel::pushRing(std::vector<double>& ring, const double* samples, int count) {
    // Up to the ring's end, then from its start.
    const int first = std::min(count, n_ - writePos_);
    std::copy_n(samples, first, ring.begin() + writePos_);
    std::copy_n(samples + first, count - first, ring.begin());
}

void LongWindowLevel::append(const double* m, const double* r, int count, const AverageWeights& weights) {
    spectraBeforeCoherence_ = weights.spectraBeforeCoherence;
    int offset = 0;
    while (offset < count) {
        // Cutting the input at hop boundaries makes the analyses fall on the same samples whatever
        // the block size. samplesSinceAnalysis_ stays below hop_ here, so each piece has at least
        // one sample.
        const int piece = std::min(count - offset, hop_ - samplesSinceAnalysis_);
        pushRing(measurement_, m + offset, piece);
        pushRing(reference_, r + offset, piece);
        writePos_ = (writePos_ + piece) % n_;
        filled_ = std::min(n_, filled_ + piece);
        samplesSinceAnalysis_ += piece;
        offset += piece;
        if (samplesSinceAnalysis_ >= hop_) {
            samplesSinceAnalysis_ = 0;
            // Until the ring is full the hop passes without an analysis, so the first spectrum
            // comes after N samples.
            if (filled_ == n_) analyse(weights);
        }
    }
}

void LongWindowLevel::analyse(const AverageWeights& weights) {
    // The ring's oldest sample sits at the write position once it is full.
    const Complex* m = work_->m.data();
    const Complex* r = work_->r.data();
    work_->spectrum.computeRing(measurement_.data(), writePos_, work_->m.data());
    work_->spectrum.computeRing(reference_.data(), writePos_, work_->r.data());
    ++analysedFrames_;
    const int bins = n_ / 2;
    if (hasAverages_) {
        // The transfer factor follows this level's own hop time: with tau 0.5 and N 8192, 2048
        // samples at 6000 Hz last 0.341 s and give about 0.505. The coherence factor is the same
        // at every level, so it spans a like number of spectra rather than a like time.
        const double a = weights.tau > 0.0 ? std::exp(-(hop_ / rate_) / weights.tau) : 0.0;
        LongWindowAverages::stepBoth(transfer_, a, coherence_, weights.coherenceKeep, m, r, bins);
    } else {
        // The first spectrum starts from zeroed sums with factor 0, which also clears what was
        // left from before a reset, and both sets begin equal.
        transfer_.referencePower.assign(bins, 0.0);
        transfer_.measurementPower.assign(bins, 0.0);
        transfer_.cross.assign(bins, Complex{});
        transfer_.step(m, r, bins, 0.0);
        coherence_ = transfer_;
        hasAverages_ = true;
    }
}

LongWindowTransfer::LongWindowTransfer(int fftSize, int sampleRate)
    : n_(fftSize), fs_(sampleRate), work_(std::make_unique<LongWindowWork>(fftSize)) {
    // Each level keeps a pointer to *work_, which is declared before levels_ and so is destroyed
    // after them. An input of 48000 Hz gives levels at 24000, 12000 and 6000 Hz.
    for (int j = 1; j <= kLevels; ++j)
        levels_.push_back(std::make_unique<LongWindowLevel>(fftSize, sampleRate / std::pow(2.0, j), *work_));
    for (auto* v : {&inM_, &inR_, &outM_, &outR_}) v->reserve(fftSize + 2);
}

void LongWindowTransfer::add(const double* measurement, const double* reference, int count, double tau) {
    const AverageWeights weights = AverageWeights::make(tau, n_, fs_);
    const double* m = measurement;
    const double* r = reference;
    int available = count;
    for (auto& level : levels_) {
        outM_.clear();
        outR_.clear();
        level->measurementFilter.process(m, available, outM_);
        level->referenceFilter.process(r, available, outR_);
        // Both filters see the same counts and resets, so the sizes agree; the minimum keeps
        // append() within both buffers.
        available = static_cast<int>(std::min(outM_.size(), outR_.size()));
        level->append(outM_.data(), outR_.data(), available, weights);
        // This level's output feeds the next one.
        std::swap(inM_, outM_);
        std::swap(inR_, outR_);
        m = inM_.data();
        r = inR_.data();
    }
}

// Returns the first level whose bin spacing is at most f / 60. At 48000 Hz and N 8192 the spacings
// are 5.86, 2.93, 1.46 and 0.73 Hz, so 100 Hz, which needs 1.67, gets level 2. Below about 44 Hz
// none is fine enough and the last level is used.
int LongWindowTransfer::levelFor(double f) const {
    int coarse = 0;
    for (int j = 0; j <= kLevels; ++j) {
        const double rate = fs_ / std::pow(2.0, j);
        // Above 0.4 of a level's rate its band no longer serves, so the previous, coarser level is
        // returned.
        if (f > 0.4 * rate) return coarse;
        if (rate / n_ > f / 60.0) {
            coarse = j;
            continue;
        }
        return j;
    }
    return kLevels;
}

void LongWindowTransfer::reset() {
    for (auto& level : levels_) level->reset();
}

}  // namespace quorvalen
