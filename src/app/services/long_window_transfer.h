#pragma once

#include <array>
#include <memory>
#include <vector>

#include "utils/complex.h"
#include "utils/fft.h"
#include "utils/phase_math.h"
#include "utils/spectrum_math.h"

namespace quorvalen {

// Low-pass at 0.2 of the input rate that keeps every second output sample.
class HalfRateFilter {
public:
    static constexpr int kTaps = 31;
    static const std::array<double, kTaps>& coefficients();

    explicit HalfRateFilter(FftPath path = FftPlan::bestPath());
    // Appends the outputs of count new samples to out.
    void process(const double* samples, int count, std::vector<double>& out);
    void reset();

private:
    std::array<double, kTaps - 1> history_{};  // the last 30 input samples
    std::vector<double> even_, odd_;         // history and input split by parity from the first kept output
    bool phase_ = true;
    const FftKernels* kernels_;
};

// Per-bin exponential averages of the reference power, measurement power and cross spectrum.
struct LongWindowAverages {
    std::vector<double> referencePower;
    std::vector<double> measurementPower;
    std::vector<Complex> cross;

    struct Point {
        double referencePower;
        Complex cross;
        double measurementPower;
    };
    Point at(double bin) const;
    // Inline: the band loops read two points per band.
    Point at(BinPosition p) const {
        return {interpolateDoubleAt(referencePower.data(), p), interpolateComplexAt(cross.data(), p),
                interpolateDoubleAt(measurementPower.data(), p)};
    }
    void step(const Complex* m, const Complex* r, int bins, double factor);
    // step of a and b with their own factors in one pass over the spectra.
    static void stepBoth(LongWindowAverages& a, double factorA, LongWindowAverages& b, double factorB,
                         const Complex* m, const Complex* r, int bins);
};

struct AverageWeights {
    double tau = 0.0;
    double alpha = 0.0;
    double coherenceKeep = 0.0;
    int spectraBeforeCoherence = 1;
    static AverageWeights make(double tau, int fftSize, int sampleRate);
};

// Work buffers of one level's analysis, shared by the levels since they analyse one after another.
struct LongWindowWork {
    explicit LongWindowWork(int fftSize) : spectrum(fftSize), m(fftSize / 2), r(fftSize / 2) {}
    BlockSpectrum spectrum;
    std::vector<Complex> m, r;
};

// One decimation level: the same N-point analysis on a stream at fs / 2^j.
class LongWindowLevel {
public:
    LongWindowLevel(int fftSize, double rate, LongWindowWork& work);
    void append(const double* m, const double* r, int count, const AverageWeights& weights);
    void reset();

    double rate() const { return rate_; }
    int fftSize() const { return n_; }
    int analysedFrames() const { return analysedFrames_; }
    int spectraBeforeCoherence() const { return spectraBeforeCoherence_; }
    bool hasAverages() const { return hasAverages_; }
    const LongWindowAverages& transferAverages() const { return transfer_; }
    const LongWindowAverages& coherenceAverages() const { return coherence_; }

    HalfRateFilter measurementFilter;
    HalfRateFilter referenceFilter;

private:
    void analyse(const AverageWeights& weights);
    void pushRing(std::vector<double>& ring, const double* samples, int count);

    int n_;
    double rate_;
    int hop_;
    std::vector<double> measurement_, reference_;  // rings of N samples
    int writePos_ = 0;
    int filled_ = 0;
    int samplesSinceAnalysis_ = 0;
    int analysedFrames_ = 0;
    int spectraBeforeCoherence_ = 1;
    bool hasAverages_ = false;
    LongWindowAverages transfer_, coherence_;
    LongWindowWork* work_;
};

// Three levels decimated by 2, 4 and 8 that give the low bands a finer resolution.
class LongWindowTransfer {
public:
    static constexpr int kLevels = 3;
    LongWindowTransfer(int fftSize, int sampleRate);

    int fftSize() const { return n_; }
    int sampleRate() const { return fs_; }
    // Feeds new samples of both channels (same count).
    void add(const double* measurement, const double* reference, int count, double tau);
    // 0 = the main analysis, j = level j.
    int levelFor(double frequency) const;
    const LongWindowLevel& level(int j) const { return *levels_[j - 1]; }
    void reset();

private:
    int n_;
    int fs_;
    std::unique_ptr<LongWindowWork> work_;
    std::vector<std::unique_ptr<LongWindowLevel>> levels_;
    std::vector<double> inM_, inR_, outM_, outR_;
};

}  // namespace quorvalen
