#pragma once

#include <QByteArray>
#include <vector>

namespace quorvalen {

// The energy envelope of the working-volume music: one linear mean square per block of the file,
// from its start.
class ProgramEnvelope {
public:
    ProgramEnvelope(double blockSeconds, std::vector<double> energies);

    // Reads {"blockSeconds": s, "rmsDbfs": [dBFS, ...]}. Throws ModelFormatError for text that is not
    // such an object, a block length not above 0 or a non-numeric level.
    static ProgramEnvelope fromJson(const QByteArray& text);

    double blockSeconds() const { return blockSeconds_; }
    const std::vector<double>& energies() const { return energies_; }

    // Time-weighted mean energy of the blocks over [from, to] seconds; 0 when no block overlaps.
    double energyBetween(double from, double to) const;

private:
    double blockSeconds_;
    std::vector<double> energies_;
};

}  // namespace quorvalen
