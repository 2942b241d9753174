#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/time/scheduler.h"
#include "services/analysis_frames.h"
#include "services/long_window_transfer.h"
#include "services/temporal_averaging.h"
#include "utils/octave_smoothing.h"
#include "utils/spectrum_math.h"

namespace quorvalen {

// Microphone correction in dB at a frequency.
using CalibrationCorrection = std::function<double(double frequencyHz)>;

// The analyser settings one block is computed with.
struct FrameSettings {
    int fftSize = 8192;
    int sampleRate = 48000;
    double averagingTauSeconds = 0.5;
    bool longWindowsEnabled = true;
    int magnitudeSmoothingDivisions = 0;
    int complexSmoothingDivisions = 0;
    std::shared_ptr<const CalibrationCorrection> calibration;
    std::optional<double> streamingDelaySeconds;
    std::optional<int> delayEstimateEpoch;
    // The reference alignment the block and that estimate were taken behind.
    std::optional<double> referenceAlignmentSeconds;
    // Read each block's own lag (blockLag), for an analyser that checks every block against its alignment.
    bool measureBlockLag = false;
};

// Where one block's measurement sits against its reference: the peak of their phase-transform correlation
// (every bin's cross spectrum at unit size), in samples the measurement lags, with its fraction from the
// neighbouring lags; height 1 when every bin agrees on that lag. Each of the N lags of unrelated blocks spreads
// by about 1 / sqrt(N), so their highest peak is near 4.3 / sqrt(N) (0.048 at 8192) and hardly ever above
// 6 / sqrt(N); a peak from kClearLagSpread / sqrt(N) up (0.18 at 2048, 0.088 at 8192) is the block's own lag.
// In a reverberant room (direct sound 10 dB below the reverberation, noise 10 dB below the signal) the direct
// sound's peak still reads from about 0.16 at 4096 and 8192; at 2048 some of such a room's blocks fall below.
struct BlockLag {
    static constexpr double kClearLagSpread = 8.0;
    double samples = 0.0;
    double height = 0.0;
    bool clear = false;
};

// What one analysis block computes: the averaged transfer function with coherence, long-window
// screening, smoothing, calibration and temporal smoothing, or the spectrum-only curve. Holds the
// averaging state; its work buffers are reused from block to block.
class TransferFrameBuilder {
public:
    explicit TransferFrameBuilder(const Scheduler& scheduler);

    std::optional<TransferFunctionData> transferFrame(const double* measurement, const double* reference,
                                                      const FrameSettings& settings);
    std::optional<TransferFunctionData> spectrumOnlyFrame(const double* measurement, const FrameSettings& settings);
    // Magnitude spectra (N / 2 bins) of the block's two channels (reference may be null). The half
    // spectra are kept for the frame computed next from the same blocks.
    StereoSpectrumData blockSpectra(const double* measurement, const double* reference, int fftSize);

    // Resets: drop the averaged spectra and the temporal smoothings, restart the long windows, count 0.
    void resetTransferAverages();
    void dropAveragedSpectra() { haveAverages_ = false; }
    void restartLongWindows();
    void resetLongWindows() { restartLongWindows(); }
    void resetSpectrumOnlyAverage();
    void forgetAverageUpdateTime() { lastAverageUpdate_.reset(); }

    int transferAverageCount() const { return transferAverageCount_; }
    // How far the last block's own transfer function kept the phase of the average before it, band by band:
    // the length of the mean of their unit phase differences over the grid, 1 when every band agrees, near 0
    // when the reference moved against the measurement; empty without an average before the block.
    std::optional<double> phaseAgreement() const { return phaseAgreement_; }
    // The last block's own lag, when the settings asked for it.
    std::optional<BlockLag> blockLag() const { return blockLag_; }
    // With the block's lag: the share of the last block's measurement energy that the averaged transfer function
    // before it, applied to its reference, does not explain (0 for a steady path without noise; a stretch the
    // measurement missed raises it by about its share of the window); empty before three blocks are averaged.
    std::optional<double> blockMismatch() const { return blockMismatch_; }
    const LongWindowTransfer* longWindows() const { return longWindows_.get(); }
    static double hopSeconds(int fftSize, int sampleRate);
    // Mean over the 25 neighbouring bands, clamped to 0..1, in place (of a second curve of the same length
    // too, where given).
    static void movingAverage25(std::vector<double>& values, std::vector<double>& scratch,
                                std::vector<double>* other = nullptr);

private:
    bool prepareGrid(const FrameSettings& settings);
    void prepareSpectrum(int fftSize);
    double averagingFactor(const FrameSettings& settings);
    void feedLongWindows(const double* m, const double* r, const FrameSettings& settings);
    void screenTransfer(const FrameSettings& settings);
    void screenCoherence(std::vector<double>& coherence, const FrameSettings& settings);
    void calibrate(std::vector<double>& curveDb, const FrameSettings& settings);
    void measureBlockLag(int fftSize);
    void measureBlockMismatch(int bins);
    OctaveSmoothingPlan& plan(int divisions);

    const Scheduler& scheduler_;
    std::unique_ptr<BlockSpectrum> spectrum_;
    std::vector<Complex> m_, r_;
    bool measurementReady_ = false, referenceReady_ = false;

    // Band tables for the current grid, rate and size.
    int gridRate_ = 0;
    int gridSize_ = 0;
    std::vector<double> bands_;
    std::vector<double> bins_;    // band frequency as a fractional bin of the block
    std::vector<BinPosition> positions_;       // bins_ as interpolation positions
    // The positions as columns for the band kernels: [0] the block's (positions_), [n] those in long-window level
    // n's bins.
    struct Columns {
        std::vector<int> lo, hi;
        std::vector<double> t;
    };
    Columns columns_[LongWindowTransfer::kLevels + 1];
    // Runs of bands [begin, end) of one long-window level of at least 1.
    struct LevelRun {
        int begin, end, level;
    };
    std::vector<LevelRun> levelRuns_;
    std::vector<int> levelFor_;   // long-window level of every band
    int highestLongBand_ = -1;
    const CalibrationCorrection* calibrationFor_ = nullptr;
    std::shared_ptr<const CalibrationCorrection> calibrationKeep_;
    std::vector<double> corrections_;

    // Averaged spectra.
    bool haveAverages_ = false;
    std::vector<double> grr_, gmm_;
    std::vector<Complex> gmr_;
    int transferAverageCount_ = 0;
    std::optional<double> phaseAgreement_;
    std::optional<BlockLag> blockLag_;
    std::optional<double> blockMismatch_;
    std::vector<Complex> lagBins_;
    std::vector<double> lagCurve_;
    std::optional<Millis> lastAverageUpdate_;

    std::unique_ptr<LongWindowTransfer> longWindows_;
    bool longWindowFreshStart_ = true;
    TemporalAveraging transferSmoothing_, displaySmoothing_, longWindowCoherenceSmoothing_;

    // Spectrum-only average (linear amplitudes).
    std::vector<double> spectrumAverage_;
    std::optional<Millis> spectrumAverageTime_;

    // Work buffers, one value per band.
    std::vector<Complex> h_, hs_, hp_;
    std::vector<double> c_, cs_, curve_, curve2_, powers_, scratch_;  // powers_: |hs_|^2 for the energy smoothing
    std::vector<std::unique_ptr<OctaveSmoothingPlan>> plans_;
};

}  // namespace quorvalen
