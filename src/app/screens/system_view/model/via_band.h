#pragma once

#include <QList>
#include <optional>

#include "screens/system_view/model/system_view_model.h"

namespace quorvalen {

// The logarithmic ruler from 20 Hz to 20 kHz: three decades; one octave is log10(2) / 3 of it.
extern const double rulerDecades;
extern const double octaveOnRuler;

// The position of a frequency on the ruler, 0 at 20 Hz and below, 1 at 20 kHz and above.
double rulerFractionOf(double frequencyHz);

// One edge of a way's band, as ruler fractions: the cut, and where its slope has fallen by 24 dB.
struct BandEdge {
    double cut = 0.0;
    double skirt = 0.0;

    bool operator==(const BandEdge&) const = default;
};

// The part of the ruler a way covers: the lower edge from its high-pass, the upper from its low-pass.
struct ViaBand {
    BandEdge low;
    BandEdge high;

    // None when both cuts are uneven (and so unknown); a cut that is off leaves its side open.
    static std::optional<ViaBand> of(const SystemVia& via);
    bool operator==(const ViaBand&) const = default;
};

// side 0 is the lower edge, 1 the upper; without a filter the edge stands at the ruler's end.
BandEdge edgeOf(const std::optional<SystemViaFilter>& filter, int side);

// The distinct cut frequencies of the ways' high- and low-passes, ascending.
QList<double> cutFrequenciesOf(const QList<SystemVia>& vias);

}  // namespace quorvalen
