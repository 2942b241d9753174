/*
 * Computes what the coverage spectrum shows: the gaps between bands, the band edges part way
 * through a slide, the texts for frequencies and ranges, and the place of a frequency on the
 * ruler. The functions keep no state and return new values, so the widget can call them on every
 * frame.
 */
#include "screens/ai_alignment/widgets/system_builder/coverage_band.h"

#include <algorithm>
#include <cmath>

#include "screens/ai_alignment/models/transducer_catalog.h"
#include "screens/system_view/model/via_band.h"
#include "utils/fixed_decimals.h"

namespace quorvalen {

namespace {
const QString kDash = QString::fromUtf8(" – ");

// The floor keeps the logarithm finite: zero or a negative value counts as 0.000001 and gives -6.
double safeLog10(double value) { return std::log10(std::max(value, 0.000001)); }
}  // namespace

QList<CoverageGap> gapsBetween(const QList<CoverageBand>& bands) {
    QList<CoverageBand> sorted = bands;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CoverageBand& a, const CoverageBand& b) { return a.fromHz < b.fromHz; });
    QList<CoverageGap> gaps;
    // Bands of 40 to 450 and 800 to 19000 give the gap 450 to 800; edges that touch give none.
    // With fewer than two bands the loop does not run.
    for (qsizetype k = 0; k + 1 < sorted.size(); ++k)
        if (sorted[k].toHz < sorted[k + 1].fromHz) gaps.push_back({sorted[k].toHz, sorted[k + 1].fromHz});
    return gaps;
}

// The way's id is not compared, so equal here does not mean the lists are interchangeable;
// setBands still stores the new list.
bool sameBands(const QList<CoverageBand>& a, const QList<CoverageBand>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].fromHz != b[i].fromHz || a[i].toHz != b[i].toHz || a[i].label != b[i].label || a[i].selected != b[i].selected)
            return false;
    return true;
}

double lerpLog(double a, double b, double t) {
    // The ends exactly, so an edge that does not move stays put.
    if (a == b || t <= 0.0) return a;
    if (t >= 1.0) return b;
    // Halfway from 100 to 10000 is 1000, not 5050, so an edge moves evenly on the logarithmic
    // ruler.
    const double la = safeLog10(a);
    return std::pow(10.0, la + (safeLog10(b) - la) * t);
}

QList<CoverageBand> lerpBands(const QList<CoverageBand>& from, const QList<CoverageBand>& to, double t) {
    QList<CoverageBand> drawn;
    drawn.reserve(to.size());
    for (qsizetype i = 0; i < to.size(); ++i) {
        // Bands are paired by position, not by id, so after a reorder each row glides from
        // whatever stood in that row before.
        CoverageBand band = to[i];
        if (i < from.size()) {
            band.fromHz = lerpLog(from[i].fromHz, to[i].fromHz, t);
            band.toHz = lerpLog(from[i].toHz, to[i].toHz, t);
        }
        drawn.push_back(band);
    }
    return drawn;
}

QString frequencyText(double hz) {
    if (hz < 1000.0) return fixedDecimals(hz, 0) + QStringLiteral(" Hz");
    const double khz = hz / 1000.0;
    // Only exact multiples of 1000 lose the decimal: 2000 gives "2 kHz" but 2010 gives "2.0 kHz".
    const bool whole = std::fmod(hz, 1000.0) == 0.0;
    return fixedDecimals(khz, whole ? 0 : 1) + QStringLiteral(" kHz");
}

QString bandLabel(const TransducerClass& transducer) {
    return frequencyText(transducer.hpfMinHz) + kDash + frequencyText(transducer.lpfMaxHz);
}

QString gapsText(const QList<CoverageGap>& gaps) {
    QStringList parts;
    for (const CoverageGap& gap : gaps) parts << frequencyText(gap.fromHz) + kDash + frequencyText(gap.toHz);
    return parts.join(QStringLiteral(", "));
}

// Zero and negative frequencies are raised to a tiny positive value before they reach the ruler.
double logPosition(double hz) { return rulerFractionOf(std::max(hz, 0.000001)); }

}  // namespace quorvalen
