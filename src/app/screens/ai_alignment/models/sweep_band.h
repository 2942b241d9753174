#pragma once

#include <QString>

namespace quorvalen {

// The frequency band one sweep covers.
struct SweepBand {
    double startHz = 20.0;
    double endHz = 20000.0;
    QString toString() const;
    friend bool operator==(const SweepBand&, const SweepBand&) = default;
};

}  // namespace quorvalen
