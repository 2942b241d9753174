/*
 * Turns blocks of measurement and reference samples into frames on a logarithmic band grid: a
 * transfer function with coherence, or a plain spectrum when there is no reference. blockSpectra
 * may run first and leave its half spectra for the frame call on the same block, which uses them
 * up. transferFrame then compares the block with the averages before it, updates them, replaces
 * low bands with ready long-window results, and smooths over frequency and then over time. The
 * band tables and work buffers are shared members, rebuilt when rate or size changes, so several
 * steps reuse one buffer and their order matters.
 */
#include "services/transfer_frame_builder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "utils/analysis_config.h"
#include "utils/fft_kernels.h"
#include "utils/phase_math.h"

namespace quorvalen {

namespace {
// The caller floors amplitudes at 1e-12, so the result goes no lower than -240 dB and log10 does
// not see 0.
double powerDb(double amplitude) { return 20.0 * std::log10(amplitude); }

// The kernels take flat arrays with two doubles per complex value, so band i starts at index 2 *
// i. This relies on Complex being laid out as exactly two doubles.
const double* values(const std::vector<Complex>& v) { return reinterpret_cast<const double*>(v.data()); }
double* values(std::vector<Complex>& v) { return reinterpret_cast<double*>(v.data()); }
}  // namespace

// The scheduler is kept by reference and by pointer in the three smoothers, so it must outlive the
// builder.
TransferFrameBuilder::TransferFrameBuilder(const Scheduler& scheduler)
    : scheduler_(scheduler),
      transferSmoothing_(&scheduler),
      displaySmoothing_(&scheduler),
      longWindowCoherenceSmoothing_(&scheduler) {}

// Blocks advance by half their length: 8192 samples at 48000 Hz give 4096 / 48000, about 0.085 s.
// Unusable sizes or rates give 0.
double TransferFrameBuilder::hopSeconds(int fftSize, int sampleRate) {
    if (fftSize < 2 || sampleRate < 1) return 0.0;
    return (fftSize / 2) / static_cast<double>(sampleRate);
}

// With an unchanged size the spectra and their ready flags survive, which lets a frame reuse what
// blockSpectra computed. A new size clears the flags, because the old half spectra have another
// length.
void TransferFrameBuilder::prepareSpectrum(int fftSize) {
    if (spectrum_ && spectrum_->fftSize() == fftSize) return;
    measurementReady_ = referenceReady_ = false;
    spectrum_ = std::make_unique<BlockSpectrum>(fftSize);
    m_.assign(fftSize / 2, Complex{});
    r_.assign(fftSize / 2, Complex{});
}

// Without a reference, r_ keeps the values of an earlier block and its flag goes down, so
// transferFrame computes both spectra again rather than pair this measurement with an old
// reference.
StereoSpectrumData TransferFrameBuilder::blockSpectra(const double* measurement, const double* reference,
                                                      int fftSize) {
    StereoSpectrumData data;
    if (fftSize < 4) return data;
    prepareSpectrum(fftSize);
    spectrum_->compute(measurement, m_.data());
    measurementReady_ = true;
    data.measurementMagnitude.resize(m_.size());
    spectrum_->magnitudes(m_.data(), data.measurementMagnitude.data());
    referenceReady_ = reference != nullptr;
    if (reference) {
        spectrum_->compute(reference, r_.data());
        data.referenceMagnitude.resize(r_.size());
        spectrum_->magnitudes(r_.data(), data.referenceMagnitude.data());
    }
    return data;
}

// Returns false when the grid would not reach above 20 Hz; the negated comparison also catches
// NaN. The tables are otherwise rebuilt only when rate or size differs from the last call.
bool TransferFrameBuilder::prepareGrid(const FrameSettings& s) {
    const double fTop = bandGridTop(s.sampleRate);
    if (!(fTop > 20.0)) return false;
    if (gridRate_ != s.sampleRate || gridSize_ != s.fftSize || bands_.size() != static_cast<std::size_t>(kBandCount)) {
        gridRate_ = s.sampleRate;
        gridSize_ = s.fftSize;
        bands_ = buildLogFrequencyBands(fTop);
        // At 48000 Hz and 8192 samples a bin is 24000 / 4096 = 5.86 Hz wide, so a band at 1000 Hz
        // sits at bin 170.67, between two bins.
        const double binWidth = (s.sampleRate / 2.0) / (s.fftSize / 2);
        bins_.resize(kBandCount);
        for (int i = 0; i < kBandCount; ++i) bins_[i] = bands_[i] / binWidth;
        const int halfBins = s.fftSize / 2;
        positions_.resize(kBandCount);
        for (int i = 0; i < kBandCount; ++i) positions_[i] = BinPosition::of(halfBins, bins_[i]);
        // This object serves only for its level tables and goes at the end of the rebuild; the one
        // that gathers samples is longWindows_.
        const LongWindowTransfer table(s.fftSize, s.sampleRate);
        levelFor_.resize(kBandCount);
        highestLongBand_ = -1;
        levelRuns_.clear();
        // addColumn appends, so the columns must start empty for entry i to belong to band i.
        for (Columns& c : columns_) c = Columns{};
        const auto addColumn = [&](int level, BinPosition p) {
            columns_[level].lo.push_back(p.i);
            columns_[level].hi.push_back(p.j);
            columns_[level].t.push_back(p.t);
        };
        for (int i = 0; i < kBandCount; ++i) {
            addColumn(0, positions_[i]);
            levelFor_[i] = table.levelFor(bands_[i]);
            if (levelFor_[i] >= 1) {
                highestLongBand_ = i;
                // A run ends at a change of level or at a gap of level 0 bands. Levels 2, 2, 1, 0,
                // 1 give the runs [0, 2) of level 2, [2, 3) of level 1 and [4, 5) of level 1.
                if (levelRuns_.empty() || levelRuns_.back().level != levelFor_[i] || levelRuns_.back().end != i)
                    levelRuns_.push_back({i, i, levelFor_[i]});
                levelRuns_.back().end = i + 1;
            }
            // Positions are stored for the levels above a band's own and below it alike, since
            // screenTransfer may fall back to a lower level and indexes the columns by band.
            for (int n = 1; n <= LongWindowTransfer::kLevels; ++n) {
                const LongWindowLevel& level = table.level(n);
                addColumn(n, BinPosition::of(halfBins, bands_[i] / (level.rate() / level.fftSize())));
            }
        }
        plans_.clear();
        // The corrections belong to the old bands, so the key is cleared to have them computed
        // again even when the calibration object is the same.
        calibrationFor_ = nullptr;
        for (auto* v : {&c_, &cs_, &curve_, &curve2_, &powers_, &scratch_}) v->resize(kBandCount);
        for (auto* v : {&h_, &hs_, &hp_}) v->resize(kBandCount);
    }
    return true;
}

// Adds the correction in dB to a curve whose entry i belongs to band i. The corrections are cached
// per calibration object, so the callback runs once per band and not for each block.
void TransferFrameBuilder::calibrate(std::vector<double>& curve, const FrameSettings& s) {
    if (!s.calibration || curve.empty()) return;
    if (calibrationFor_ != s.calibration.get()) {
        // Holding the shared pointer keeps the object alive while its address is the cache key;
        // otherwise a new calibration could get the same address and be taken for the old one.
        calibrationKeep_ = s.calibration;
        calibrationFor_ = s.calibration.get();
        corrections_.resize(bands_.size());
        for (std::size_t i = 0; i < bands_.size(); ++i) corrections_[i] = (*s.calibration)(bands_[i]);
    }
    curve.resize(std::min(curve.size(), bands_.size()));
    for (std::size_t i = 0; i < curve.size(); ++i) curve[i] += corrections_[i];
}

// Finds or builds the smoothing plan for a fraction of an octave. The reference should be used at
// once: a later call that builds a plan may destroy this one.
OctaveSmoothingPlan& TransferFrameBuilder::plan(int divisions) {
    // Plans are dropped whenever the grid changes.
    for (auto& p : plans_)
        if (p->divisions() == divisions) return *p;
    // At most four plans are kept; the one built first goes, however recently it was used.
    if (plans_.size() >= 4) plans_.erase(plans_.begin());
    plans_.push_back(std::make_unique<OctaveSmoothingPlan>(divisions, bands_.data(), bands_.size()));
    return *plans_.back();
}

// Gives 0 without an averaging time or without an earlier update. The clock value only marks that
// an update took place; the step length comes from the hop, so late or bunched calls do not change
// the factor.
double TransferFrameBuilder::averagingFactor(const FrameSettings& s) {
    const Millis now = scheduler_.now();
    if (!(s.averagingTauSeconds > 0.0)) {
        lastAverageUpdate_ = now;
        return 0.0;
    }
    const bool hadPrevious = lastAverageUpdate_.has_value();
    lastAverageUpdate_ = now;
    return hadPrevious ? AnalysisConfig::computeEmaAlpha(hopSeconds(s.fftSize, s.sampleRate), s.averagingTauSeconds)
                       : 0.0;
}

// Expects successive blocks that overlap by half. After a restart the whole block goes in; later
// only its second half does, because the first half was already added with the block before. At
// 8192 that is 4096 new samples per call.
void TransferFrameBuilder::feedLongWindows(const double* m, const double* r, const FrameSettings& s) {
    if (!s.longWindowsEnabled) return;
    if (!longWindows_ || longWindows_->fftSize() != s.fftSize || longWindows_->sampleRate() != s.sampleRate)
        longWindows_ = std::make_unique<LongWindowTransfer>(s.fftSize, s.sampleRate);
    const int from = longWindowFreshStart_ ? 0 : s.fftSize / 2;
    longWindows_->add(m + from, r + from, s.fftSize - from, s.averagingTauSeconds);
    longWindowFreshStart_ = false;
}

// Starts from the block's own averages and overwrites the bands of the long-window runs, so a band
// without a ready level keeps the block's value.
void TransferFrameBuilder::screenTransfer(const FrameSettings& s) {
    std::copy(h_.begin(), h_.end(), hs_.begin());
    std::copy(c_.begin(), c_.end(), cs_.begin());
    if (!s.longWindowsEnabled || !longWindows_) return;
    // For a band of level at most l: the highest level up to l whose transfer (coherence) averages are
    // ready, 0 for none.
    constexpr int kLevels = LongWindowTransfer::kLevels;
    int transferFrom[kLevels + 1] = {}, coherenceFrom[kLevels + 1] = {};
    // A level that is not ready inherits the choice of the level below. With level 1 ready and
    // level 2 not, a run of level 2 reads level 1. Coherence can need more frames than the
    // transfer function, hence the two tables.
    for (int n = 1; n <= kLevels; ++n) {
        const LongWindowLevel& level = longWindows_->level(n);
        const bool ready = level.hasAverages() && level.analysedFrames() > 3;
        const bool coherent = level.hasAverages() && level.analysedFrames() >= std::max(4, level.spectraBeforeCoherence());
        transferFrom[n] = ready ? n : transferFrom[n - 1];
        coherenceFrom[n] = coherent ? n : coherenceFrom[n - 1];
    }
    const FftKernels& k = fftKernelsFor(FftPlan::bestPath());
    for (const LevelRun& run : levelRuns_) {
        const int count = run.end - run.begin;
        // A 0 means that no level up to the run's own is ready, and the copied values stay.
        if (const int n = transferFrom[run.level]) {
            const Columns& at = columns_[n];
            const LongWindowAverages& p = longWindows_->level(n).transferAverages();
            k.bandRatios(values(p.cross), p.referencePower.data(), at.lo.data() + run.begin, at.hi.data() + run.begin,
                         at.t.data() + run.begin, count, values(hs_) + 2 * run.begin);
        }
        if (const int n = coherenceFrom[run.level]) {
            const Columns& at = columns_[n];
            const LongWindowAverages& p = longWindows_->level(n).coherenceAverages();
            k.bandCoherences(values(p.cross), p.referencePower.data(), p.measurementPower.data(),
                             at.lo.data() + run.begin, at.hi.data() + run.begin, at.t.data() + run.begin, count,
                             cs_.data() + run.begin);
        }
    }
}

// curve2_ holds the moving average of the screened coherence.
void TransferFrameBuilder::screenCoherence(std::vector<double>& d, const FrameSettings& s) {
    // On entry d holds the finished block coherence, which stays as it is when there are no long
    // windows.
    if (!s.longWindowsEnabled || !longWindows_) return;
    // This curve has its own smoother; sharing the one for the block's coherence would mix the two
    // histories.
    longWindowCoherenceSmoothing_.smoothCoherence(curve2_, hopSeconds(s.fftSize, s.sampleRate), s.averagingTauSeconds);
    // The 25-band mean reaches 12 bands to either side, so long-window values spread up to 12
    // bands past the last long band. With that band at 100, bands 0 to 112 are copied, and the
    // limit is one past them.
    const int limit = std::min<int>(highestLongBand_ + 13, static_cast<int>(d.size()));
    std::copy(curve2_.begin(), curve2_.begin() + limit, d.begin());
}

namespace {
// The window sums of movingAverage25 for `Curves` curves side by side (their additions overlap): the window
// [i - 12, i + 12] within the curve, each step adding its new right end, then dropping its old left.
template <int Curves>
void windowSums(const double* const* x, int n, double* const* sums) {
    double sum[Curves] = {};
    // The window of band 0 covers bands 0 to 12, or the whole curve when it is shorter.
    const int first = std::min(n - 1, 12);
    for (int c = 0; c < Curves; ++c) {
        for (int j = 0; j <= first; ++j) sum[c] += x[c][j];
        sums[c][0] = sum[c];
    }
    // From 1 on, the steps that add (i + 12 < n) and those that drop (i > 12), in runs without tests.
    const auto run = [&]<bool Adds, bool Drops>(int from, int to) {
        for (int i = from; i < to; ++i) {
            for (int c = 0; c < Curves; ++c) {
                if constexpr (Adds) sum[c] += x[c][i + 12];
                if constexpr (Drops) sum[c] -= x[c][i - 13];
                sums[c][i] = sum[c];
            }
        }
    };
    // For n = 100 the steps 1 to 12 add, 13 to 87 add and drop, and 88 to 99 drop. For n = 20 the
    // steps 1 to 7 add, 8 to 12 leave the sum alone since the window spans the whole curve, and 13
    // to 19 drop.
    const int addsUntil = std::clamp(n - 12, 1, n), dropsFrom = std::clamp(13, 1, n);
    if (addsUntil <= dropsFrom) {
        run.template operator()<true, false>(1, addsUntil);
        run.template operator()<false, false>(addsUntil, dropsFrom);
        run.template operator()<false, true>(dropsFrom, n);
    } else {
        run.template operator()<true, false>(1, dropsFrom);
        run.template operator()<true, true>(dropsFrom, addsUntil);
        run.template operator()<false, true>(addsUntil, n);
    }
}
}  // namespace

// Running sums make the cost independent of the window width. The scratch vector must not be one
// of the curves, as it is resized and overwritten. Curves of fewer than two values are left
// untouched, without clamping.
void TransferFrameBuilder::movingAverage25(std::vector<double>& v, std::vector<double>& scratch, std::vector<double>* other) {
    const int n = static_cast<int>(v.size());
    if (n < 2) return;
    // A second curve of another length is ignored.
    const bool both = other && static_cast<int>(other->size()) == n;
    // The buffer holds three parts of n values: the sums of each curve, then the window widths
    // they share.
    scratch.resize(static_cast<std::size_t>(3 * n));
    double* const sums[2] = {scratch.data(), scratch.data() + n};
    double* widths = scratch.data() + 2 * n;
    const double* const x[2] = {v.data(), both ? other->data() : nullptr};
    if (both) windowSums<2>(x, n, sums);
    else windowSums<1>(x, n, sums);
    // Windows are cut at the ends: with n = 100, band 0 averages 13 values and band 50 the full
    // 25.
    for (int i = 0; i < n; ++i) widths[i] = std::min(n - 1, i + 12) - std::max(0, i - 12) + 1;
    // Every quotient at once, then clamped (as std::clamp: NaN stays) without branches.
    const FftKernels& k = fftKernelsFor(FftPlan::bestPath());
    for (int c = 0; c < (both ? 2 : 1); ++c) {
        double* out = c ? other->data() : v.data();
        k.quotients(sums[c], widths, n, out);
        k.unitClamps(out, n, out);
    }
}

// Builds one frame and moves the averages on by one block, so it should be called once per block.
// Returns nothing for sizes below 4 or without a usable grid. Both inputs must hold fftSize
// samples.
std::optional<TransferFunctionData> TransferFrameBuilder::transferFrame(const double* measurement,
                                                                        const double* reference,
                                                                        const FrameSettings& s) {
    if (s.fftSize < 4) return std::nullopt;
    prepareSpectrum(s.fftSize);
    if (!measurementReady_ || !referenceReady_) {
        spectrum_->compute(measurement, m_.data());
        spectrum_->compute(reference, r_.data());
    }
    // The kept spectra serve one frame. If the flags stayed up, the next block would be computed
    // from this block's spectra.
    measurementReady_ = referenceReady_ = false;
    if (!prepareGrid(s)) return std::nullopt;
    const int bins = s.fftSize / 2;
    const double hop = hopSeconds(s.fftSize, s.sampleRate);

    TransferFunctionData frame;
    frame.frequenciesHz = bands_;
    frame.instantMagnitudeDb.resize(kBandCount);
    frame.instantPhaseDeg.resize(kBandCount);
    // hp_ holds the instant transfer function until the complex smoothing below.
    const FftKernels& kernels = fftKernelsFor(FftPlan::bestPath());
    const Columns& at = columns_[0];
    kernels.bandQuotients(values(m_), values(r_), at.lo.data(), at.hi.data(), at.t.data(), kBandCount, values(hp_));
    complexToDb(hp_.data(), kBandCount, frame.instantMagnitudeDb.data());
    phaseDegrees(hp_.data(), kBandCount, frame.instantPhaseDeg.data());
    calibrate(frame.instantMagnitudeDb, s);

    blockLag_.reset();
    blockMismatch_.reset();
    // Both measurements run before the averages take in this block; the mismatch would otherwise
    // be judged against a prediction that already contains it.
    if (s.measureBlockLag) {
        measureBlockLag(s.fftSize);
        measureBlockMismatch(bins);
    }

    // The block's transfer function against the average before it (h_ still holds that one).
    phaseAgreement_.reset();
    if (haveAverages_ && transferAverageCount_ > 0) {
        // Each band's unit phase difference (0 where it has none) side by side, then their sum in band order.
        const int counted = kernels.unitProducts(values(hp_), values(h_), kBandCount, values(hs_));
        Complex sum{};
        // hs_ is only borrowed here; screenTransfer refills it later. When three bands agree and a
        // fourth is opposite, the sum is 2 and the agreement 2 / 4 = 0.5.
        for (int i = 0; i < kBandCount; ++i) sum = sum + hs_[i];
        if (counted > 0) phaseAgreement_ = sum.magnitude() / counted;
    }

    // Exponential averages of the spectra.
    const double alpha = averagingFactor(s);
    // Averages of another size cannot be continued, so they start from zero as after a reset.
    if (!haveAverages_ || grr_.size() != static_cast<std::size_t>(bins)) {
        grr_.assign(bins, 0.0);
        gmm_.assign(bins, 0.0);
        gmr_.assign(bins, Complex{});
        haveAverages_ = true;
    }
    kernels.crossAverages(values(m_), values(r_), bins, alpha, grr_.data(), gmm_.data(), values(gmr_), 0.0, nullptr,
                          nullptr, nullptr);
    ++transferAverageCount_;

    // Fed before screenTransfer, so that the long windows it reads already include this block.
    feedLongWindows(measurement, reference, s);

    // Replaces the h_ that the phase agreement above was compared with; from here on it includes
    // this block.
    kernels.bandRatios(values(gmr_), grr_.data(), at.lo.data(), at.hi.data(), at.t.data(), kBandCount, values(h_));
    kernels.bandCoherences(values(gmr_), grr_.data(), gmm_.data(), at.lo.data(), at.hi.data(), at.t.data(), kBandCount,
                           c_.data());
    screenTransfer(s);

    // Phase from the complex-smoothed transfer function.
    const Complex* hp = hs_.data();
    // hp_ can be overwritten now, since the instant curves and the agreement have been taken from
    // it.
    if (s.complexSmoothingDivisions >= 1) {
        plan(s.complexSmoothingDivisions).complexMean(hs_.data(), hp_.data());
        hp = hp_.data();
    }
    frame.phaseDeg.resize(kBandCount);
    transferSmoothing_.smoothPhaseOf(hp, frame.phaseDeg, hop, s.averagingTauSeconds);

    // Magnitude, energy-smoothed.
    const bool smoothed = s.magnitudeSmoothingDivisions >= 1;
    // curve_ keeps the magnitude without octave smoothing or calibration. The display curve below
    // starts from it again, so nothing in between may change it.
    complexToDb(hs_.data(), kBandCount, curve_.data(), smoothed ? powers_.data() : nullptr);
    frame.magnitudeDb.resize(kBandCount);
    if (smoothed)
        plan(s.magnitudeSmoothingDivisions).energyMeanDbOfPowers(powers_.data(), curve_.data(), frame.magnitudeDb.data());
    else
        std::copy(curve_.begin(), curve_.end(), frame.magnitudeDb.begin());
    // Calibration comes after the octave smoothing and before the smoothing over time, whose state
    // therefore holds corrected values.
    calibrate(frame.magnitudeDb, s);
    transferSmoothing_.smoothMagnitude(frame.magnitudeDb, hop, s.averagingTauSeconds);

    frame.coherence.assign(c_.begin(), c_.end());
    const bool screened = s.longWindowsEnabled && longWindows_;
    // The screened coherence goes to curve2_ unsmoothed, so one call averages both curves over the
    // bands; screenCoherence picks it up there.
    if (screened) std::copy(cs_.begin(), cs_.end(), curve2_.begin());
    movingAverage25(frame.coherence, scratch_, screened ? &curve2_ : nullptr);
    transferSmoothing_.smoothCoherence(frame.coherence, hop, s.averagingTauSeconds);

    // Copied after the smoothing over time, so bands above the long-window reach equal the plain
    // coherence.
    frame.screenedCoherence = frame.coherence;
    screenCoherence(*frame.screenedCoherence, s);

    if (s.magnitudeSmoothingDivisions >= 1) {
        std::vector<double> display(kBandCount);
        // Averages the dB values themselves, while magnitudeDb above averages powers. The result
        // needs its own smoother because the two curves differ.
        plan(s.magnitudeSmoothingDivisions).plainMeanDb(curve_.data(), display.data());
        calibrate(display, s);
        displaySmoothing_.smoothMagnitude(display, hop, s.averagingTauSeconds);
        frame.displayMagnitudeDb = std::move(display);
    }

    frame.streamingDelaySeconds = s.streamingDelaySeconds;
    // The count was raised above, so the tenth block since a reset is the first settled one.
    frame.settled = transferAverageCount_ >= 10;
    frame.delayEstimateEpoch = s.delayEstimateEpoch;
    frame.referenceAlignmentSeconds = s.referenceAlignmentSeconds;
    frame.referenceSpectrum = r_;
    frame.measurementSpectrum = m_;
    return frame;
}

// Builds a frame from the measurement alone: the instant magnitude, then octave smoothing, then an
// average over time on linear amplitudes. It shares the grid and buffers with transferFrame but
// leaves the transfer averages alone.
std::optional<TransferFunctionData> TransferFrameBuilder::spectrumOnlyFrame(const double* measurement,
                                                                            const FrameSettings& s) {
    if (s.fftSize < 4) return std::nullopt;
    prepareSpectrum(s.fftSize);
    if (!measurementReady_) spectrum_->compute(measurement, m_.data());
    // Both flags go down, though only the measurement is used: a reference spectrum kept from this
    // block must not meet the next block's measurement.
    measurementReady_ = referenceReady_ = false;
    if (!prepareGrid(s)) return std::nullopt;

    TransferFunctionData frame;
    frame.frequenciesHz = bands_;
    frame.instantMagnitudeDb.resize(kBandCount);
    for (int i = 0; i < kBandCount; ++i)
        frame.instantMagnitudeDb[i] = complexToDb(interpolateComplexAt(m_.data(), positions_[i]));
    calibrate(frame.instantMagnitudeDb, s);

    std::vector<double> curve = frame.instantMagnitudeDb;
    if (s.magnitudeSmoothingDivisions >= 1 && curve.size() == bands_.size()) {
        plan(s.magnitudeSmoothingDivisions).amplitudeMeanDb(frame.instantMagnitudeDb.data(), curve.data());
    }

    // Averaging on linear amplitudes.
    if (!curve.empty()) {
        const Millis now = scheduler_.now();
        const std::size_t n = curve.size();
        std::vector<double>& amplitude = curve2_;
        amplitude.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double a = std::pow(10.0, curve[i] / 20.0);
            // An empty bin at minus infinity dB gives amplitude 0 and is raised to 1e-12. NaN and
            // infinity land there too, so one bad value cannot stay in the average.
            amplitude[i] = std::isfinite(a) ? std::max(a, 1e-12) : 1e-12;
        }
        // The first block after a reset, or one with another number of bands, seeds the average
        // and is returned as it is.
        if (spectrumAverage_.size() == n && !spectrumAverage_.empty()) {
            const double hop = hopSeconds(s.fftSize, s.sampleRate);
            // alpha is the weight of the old average. A hop of 0.0853 s and a time constant of 0.5
            // s give exp(-0.171) = 0.843, so the new block counts for 0.157. Without an averaging
            // time it stays 0 and the block replaces the average.
            double alpha = 0.0;
            if (s.averagingTauSeconds > 0.0 && spectrumAverageTime_)
                alpha = hop == 0.0 ? 1.0 : std::clamp(std::exp(-hop / s.averagingTauSeconds), 0.0, 1.0);
            spectrumAverageTime_ = now;
            for (std::size_t i = 0; i < n; ++i) {
                const double previous = std::isfinite(spectrumAverage_[i]) ? spectrumAverage_[i] : 1e-12;
                spectrumAverage_[i] = std::max(previous * alpha + amplitude[i] * (1.0 - alpha), 1e-12);
                curve[i] = powerDb(spectrumAverage_[i]);
            }
        } else {
            spectrumAverage_.assign(amplitude.begin(), amplitude.begin() + n);
            spectrumAverageTime_ = now;
        }
    }
    frame.magnitudeDb = std::move(curve);
    frame.settled = true;
    return frame;
}

// Correlates the two channels by phase alone: the cross spectrum is set to unit size per bin and
// transformed back, and the highest point gives the lag. Needs m_ and r_ of the current block.
void TransferFrameBuilder::measureBlockLag(int fftSize) {
    const int bins = fftSize / 2;
    lagBins_.assign(bins + 1, Complex{});
    lagCurve_.resize(fftSize);
    // Bin 0 (the offset) and the last one carry no lag.
    for (int k = 1; k < bins; ++k) {
        const Complex c = m_[k] * r_[k].conjugate();
        const double size = c.magnitude();
        // Bins that are silent or not finite stay 0; they add no lag of their own but lower the
        // height of the peak.
        if (size > 0.0 && std::isfinite(size)) lagBins_[k] = c.scale(1.0 / size);
    }
    RealFftPlan::forSize(fftSize).inverse(lagBins_.data(), lagCurve_.data());
    // Unit bins 1 .. N/2 - 1 of a real curve of N, scaled by 1 / N: a block at one lag peaks at (N - 2) / N.
    const double unit = fftSize / double(fftSize - 2);
    int peak = 0;
    for (int i = 1; i < fftSize; ++i)
        if (lagCurve_[i] > lagCurve_[peak]) peak = i;
    const double y0 = lagCurve_[peak];
    // The correlation is circular, so the neighbours of the first and last lag wrap around.
    const double before = lagCurve_[(peak + fftSize - 1) % fftSize], after = lagCurve_[(peak + 1) % fftSize];
    const double bend = before - 2 * y0 + after;
    // Vertex of the parabola through the peak and its neighbours. Values 0.2, 0.5 and 0.4 give a
    // bend of -0.4 and a fraction of 0.5 * -0.2 / -0.4 = 0.25, towards the higher neighbour. A
    // flat top has no vertex and gives 0.
    const double fraction = bend < 0.0 ? std::clamp(0.5 * (before - after) / bend, -0.5, 0.5) : 0.0;
    // The upper half of the curve holds negative lags: with 8192 samples, index 8190 means -2, a
    // measurement ahead of its reference.
    const int lag = peak < bins ? peak : peak - fftSize;
    const double height = y0 * unit;
    blockLag_ = BlockLag{lag + fraction, height, height >= BlockLag::kClearLagSpread / std::sqrt(double(fftSize))};
}

// Predicts the measurement from the averages of earlier blocks and compares energies, skipping bin
// 0. The result can exceed 1: where 1 was measured and -1 predicted, the missed energy is 4
// against 1 heard.
void TransferFrameBuilder::measureBlockMismatch(int bins) {
    if (!haveAverages_ || transferAverageCount_ < 3 || grr_.size() != static_cast<std::size_t>(bins)) return;
    double missed = 0.0, heard = 0.0;
    for (int k = 1; k < bins; ++k) {
        // A bin without averaged reference power predicts nothing, so its whole measured energy
        // counts as missed.
        const Complex predicted = grr_[k] > 0.0 ? (gmr_[k].scale(1.0 / grr_[k])) * r_[k] : Complex{};
        missed += (m_[k] - predicted).squaredMagnitude();
        heard += m_[k].squaredMagnitude();
    }
    // A silent measurement has no energy to take a share of, and the value stays empty.
    if (heard > 0.0 && std::isfinite(missed / heard)) blockMismatch_ = missed / heard;
}

// The flag makes the next feed add its whole block, since the half before it was dropped with the
// rest.
void TransferFrameBuilder::restartLongWindows() {
    if (longWindows_) longWindows_->reset();
    longWindowFreshStart_ = true;
    longWindowCoherenceSmoothing_.reset();
}

// h_ keeps its old values, but with haveAverages_ down the next block is not compared with them.
// The spectrum-only average and the time of the last update have resets of their own.
void TransferFrameBuilder::resetTransferAverages() {
    haveAverages_ = false;
    transferSmoothing_.reset();
    displaySmoothing_.reset();
    restartLongWindows();
    transferAverageCount_ = 0;
    phaseAgreement_.reset();
    blockMismatch_.reset();
}

// An empty average makes the next spectrum-only frame seed it afresh.
void TransferFrameBuilder::resetSpectrumOnlyAverage() {
    spectrumAverage_.clear();
    spectrumAverageTime_.reset();
}

}  // namespace quorvalen
