#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "utils/complex.h"

namespace quorvalen {

struct FrequencyRange {
    double lowest = 0.0;
    double highest = 0.0;
};

// Lowest and highest positive finite value among the first count frequencies.
std::optional<FrequencyRange> measuredRange(const std::vector<double>& frequencies, std::size_t count);
// The 1/N-octave window centred on f, kept inside the measured range and symmetric on the log axis.
std::optional<std::pair<double, double>> centredOctaveWindow(int divisions, const std::optional<FrequencyRange>& range,
                                                             double frequency);

// Members of every band's 1/N-octave window over one frequency list, found once and reused for
// every curve on the same grid.
class OctaveSmoothingPlan {
public:
    OctaveSmoothingPlan() = default;
    OctaveSmoothingPlan(int divisions, const double* frequencies, std::size_t count);

    // Whether the plan was built for these divisions and frequencies.
    bool matches(int divisions, const double* frequencies, std::size_t count) const;
    void rebuild(int divisions, const double* frequencies, std::size_t count);
    std::size_t count() const { return frequencies_.size(); }
    int divisions() const { return divisions_; }

    // Each routine smooths values[0 .. count) into out (which may not alias values).
    void complexMean(const Complex* values, Complex* out) const;
    void energyMeanDb(const double* values, double* out);
    // energyMeanDb of the dB values whose powers 10^(values / 10) the caller has already (computed from
    // the magnitudes, they skip one power per band).
    void energyMeanDbOfPowers(const double* powers, const double* values, double* out) const;
    void amplitudeMeanDb(const double* values, double* out);
    void plainMeanDb(const double* values, double* out) const;

private:
    template <typename T>
    void meanOfMembers(const T* values, T* out) const;
    template <typename T>
    T meanOfBand(std::size_t band, const T* values) const;
    template <typename T>
    bool meanSideBySide(const T* values, std::size_t first, T* out) const;
    void powerMeanDb(const double* values, double* out, double dbPerDecade);
    // The dB of the means of linear (10^(values / k)); bands without members keep values.
    void meanDbOfLinear(const double* linear, const double* values, double* out, double k) const;

    int divisions_ = 0;
    std::vector<double> frequencies_;
    // Per band: contiguous members [begin, end) when sorted; end < 0 keeps the band's own value.
    std::vector<std::pair<int, int>> ranges_;
    // Unsorted grids: explicit member lists.
    std::vector<std::vector<int>> members_;
    bool sorted_ = true;
    // Sorted grids: per first band i, the members every band of a side-by-side run from i has ([0] 32 real bands,
    // [1] 16 complex ones), -1 where the run cannot go side by side; each band's member count, once per lane.
    std::vector<int> sideBySide_[2];
    std::vector<double> lengths_, pairLengths_;
    std::vector<double> linear_;
};

// Smoothings of the analyser (divisions >= 1).
std::vector<Complex> applyFractionalOctaveSmoothingComplex(int divisions, const std::vector<double>& frequencies,
                                                           const std::vector<Complex>& values);
std::vector<double> applyFractionalOctaveEnergySmoothingDb(int divisions, const std::vector<double>& frequencies,
                                                           const std::vector<double>& valuesDb);
std::vector<double> applyFractionalOctaveSmoothingDb(int divisions, const std::vector<double>& frequencies,
                                                     const std::vector<double>& valuesDb);

// Free routines: divisions below 1 give the first count values unchanged.
namespace TransferFunctionUtils {
std::vector<Complex> applyFractionalOctaveSmoothingComplex(int divisions, const std::vector<double>& frequencies,
                                                           const std::vector<Complex>& values);
std::vector<double> applyFractionalOctaveSmoothingDb(int divisions, const std::vector<double>& frequencies,
                                                     const std::vector<double>& valuesDb);
}  // namespace TransferFunctionUtils

std::vector<double> smoothMagnitudeForDisplay(int divisions, const std::vector<double>& frequencies,
                                              const std::vector<double>& valuesDb);

}  // namespace quorvalen
