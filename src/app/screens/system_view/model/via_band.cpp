/*
 * Maps filter frequencies and slopes to positions on a logarithmic ruler, giving the band each way
 * covers and the list of distinct cuts.
 */
#include "screens/system_view/model/via_band.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace quorvalen {

namespace {
double log10Of(double value) { return std::log(value) / std::log(10.0); }
}  // namespace

const double rulerDecades = log10Of(1000.0);
// Uses rulerDecades, so it must stay defined after it; the result is about 0.1.
const double octaveOnRuler = log10Of(2.0) / rulerDecades;

double rulerFractionOf(double frequencyHz) {
    // Written as a negation so that NaN also gives 0. Further up, 200 Hz gives one third.
    if (!(frequencyHz > 20.0)) return 0.0;
    return std::clamp(log10Of(frequencyHz / 20.0) / rulerDecades, 0.0, 1.0);
}

std::optional<ViaBand> ViaBand::of(const SystemVia& via) {
    if (!via.highPass && !via.lowPass && via.unevenSettings.contains(SystemSetting::highPass) &&
        via.unevenSettings.contains(SystemSetting::lowPass))
        return std::nullopt;
    return ViaBand{edgeOf(via.highPass, 0), edgeOf(via.lowPass, 1)};
}

BandEdge edgeOf(const std::optional<SystemViaFilter>& filter, int side) {
    if (!filter) return {double(side), double(side)};
    const double cut = rulerFractionOf(filter->frequencyHz);
    const double outward = side == 0 ? -1.0 : 1.0;
    // A slope of 12 dB per octave needs two octaves to fall 24 dB, so a high-pass at 2 kHz has its
    // cut at 0.667 and its skirt near 0.466.
    const double skirt = std::clamp(cut + outward * (24.0 / filter->dbPerOctave) * octaveOnRuler, 0.0, 1.0);
    return {cut, skirt};
}

QList<double> cutFrequenciesOf(const QList<SystemVia>& vias) {
    // The set both sorts the cuts and merges exactly equal ones.
    std::set<double> cuts;
    for (const SystemVia& via : vias) {
        if (via.highPass) cuts.insert(via.highPass->frequencyHz);
        if (via.lowPass) cuts.insert(via.lowPass->frequencyHz);
    }
    return QList<double>(cuts.begin(), cuts.end());
}

}  // namespace quorvalen
