#pragma once

#include <optional>
#include <vector>

#include "utils/complex.h"

namespace quorvalen {

struct TransferReading {
    std::vector<double> coherence;
    std::vector<double> magnitudeDb;
    std::vector<double> phaseDegrees;
};

// Sums of the spectra of successive frames of a measurement and a reference channel.
class TransferAccumulator {
public:
    void reset();
    // Both frames on the same bins; the first frame after a reset fixes the bin count.
    void addFrame(const std::vector<Complex>& measurement, const std::vector<Complex>& reference);
    TransferReading readAtBins(const std::vector<double>& positions) const;
    // 2 x bins samples; lag 0 at index 0, negative lags at the top; bins outside [lowest, highest] are 0.
    std::vector<double> readImpulseResponse(int highestBin, int lowestBin) const;

    int frameCount() const { return frameCount_; }
    std::size_t binCount() const { return referencePower_.size(); }
    const std::vector<double>& referencePower() const { return referencePower_; }
    const std::vector<double>& measurementPower() const { return measurementPower_; }
    const std::vector<double>& crossReal() const { return crossReal_; }
    const std::vector<double>& crossImag() const { return crossImag_; }

private:
    std::vector<double> referencePower_;
    std::vector<double> measurementPower_;
    std::vector<double> crossReal_;
    std::vector<double> crossImag_;
    int frameCount_ = 0;
};

struct FirstArrival {
    std::optional<int> index;
    double peakToNoise = 0.0;
};

// First sample of an impulse response that reaches 30 dB under its peak (never under 6 x the noise).
FirstArrival findFirstArrival(const std::vector<double>& impulse);

}  // namespace quorvalen
