#pragma once

#include <QList>
#include <QString>

namespace quorvalen {

struct TransducerClass;

// The usable range of one way's transducer class, as the coverage spectrum draws it.
struct CoverageBand {
    QString wayId;
    QString label;
    double fromHz = 0;
    double toHz = 0;
    bool selected = false;
    bool operator==(const CoverageBand&) const = default;
};

// A range that no neighbouring pair of bands covers.
struct CoverageGap {
    double fromHz = 0;
    double toHz = 0;
    bool operator==(const CoverageGap&) const = default;
};

// The gaps between neighbours once the bands are sorted by their lower edge (equal edges keep their order).
QList<CoverageGap> gapsBetween(const QList<CoverageBand>& bands);
// Equal for drawing: same length and, item by item, the same edges, label and selection.
bool sameBands(const QList<CoverageBand>& a, const QList<CoverageBand>& b);
// The bands drawn at t of a slide from `from`: the new bands' ids, labels and selection, their edges
// gliding in log frequency; bands beyond `from` stand at their place.
QList<CoverageBand> lerpBands(const QList<CoverageBand>& from, const QList<CoverageBand>& to, double t);
// 10 ^ (log10 a + (log10 b - log10 a) * t).
double lerpLog(double a, double b, double t);

// "800 Hz", "19 kHz", "1.5 kHz".
QString frequencyText(double hz);
// The class's range: "40 Hz – 450 Hz".
QString bandLabel(const TransducerClass& transducer);
// "from – to" of every gap, joined with ", ".
QString gapsText(const QList<CoverageGap>& gaps);

// The place of a frequency between 20 Hz and 20 kHz on a logarithmic ruler, 0..1.
double logPosition(double hz);

}  // namespace quorvalen
