/*
 * Works out the tuning of a multi-way loudspeaker system from one measured response per way:
 * gains, crossover points, then delays and polarities. The gains go into proposeCrossovers,
 * matched by via id, and the crossover points go into verifySum, which judges the summed response
 * and names a stage to blame when it fails. proposeCrossovers and proposeAlignment both order the
 * ways with fromTheLowestBand, so pair i joins the same neighbours in both when they get the same
 * responses. Nothing is kept between calls, and the functions ending in Json lay the results out
 * as JSON objects.
 */
#include "stage_proposals.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace quorvalen::alignment_service {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kVerifyLowHz = 60.0;
constexpr double kVerifyHighHz = 16000.0;

// Rounds to the nearest multiple of step, halves away from zero: rounded(-3.14, 0.1) gives -3.1.
// The step must not be zero.
double rounded(double value, double step) { return std::round(value / step) * step; }

}  // namespace

// Levels are relative to the target, so ways playing different bands can be compared. Levels of
// 84, 90 and 87 dB give gains of 0, -6 and -3 dB. The result keeps the order of the ways given.
std::vector<GainDecision> proposeGains(const std::vector<MeasuredWay>& ways, const TonalTarget& target) {
    std::vector<double> levels;
    for (const MeasuredWay& way : ways) levels.push_back(bandLevelDb(way.response, usableBand(way.response), target));
    std::vector<GainDecision> gains;
    if (levels.empty()) return gains;
    // Needs the early return above: with no levels, min_element would return the end iterator,
    // which must not be dereferenced.
    const double quietest = *std::min_element(levels.begin(), levels.end());
    for (std::size_t i = 0; i < ways.size(); ++i) gains.push_back({ways[i].viaId, rounded(quietest - levels[i], 0.1)});
    return gains;
}

nlohmann::json keptGainsReadingJson(const std::vector<MeasuredWay>& ways, const TonalTarget& target) {
    std::vector<double> levels;
    for (const MeasuredWay& way : ways) levels.push_back(bandLevelDb(way.response, usableBand(way.response), target));
    const double loudest = levels.empty() ? 0.0 : *std::max_element(levels.begin(), levels.end());
    nlohmann::json vias = nlohmann::json::array();
    for (std::size_t i = 0; i < ways.size(); ++i) {
        // The rounded distance is what meets the threshold below, so the flag agrees with the
        // number reported: 11.96 dB becomes 12.0 and is flagged.
        const double below = rounded(loudest - levels[i], 0.1);
        nlohmann::json anomalies = nlohmann::json::array();
        if (below >= kKeptGainsTooWeakDb) anomalies.push_back("VIA_MUITO_FRACA");
        vias.push_back({{"via_id", ways[i].viaId},
                        {"level_db", rounded(levels[i], 0.1)},
                        {"below_loudest_db", below},
                        {"anomalies", anomalies}});
    }
    return {{"kind", "gains_kept"}, {"vias", vias}};
}

// The pointers lead into the caller's vector, which must outlive the result and not be resized
// meanwhile.
std::vector<const MeasuredWay*> fromTheLowestBand(const std::vector<MeasuredWay>& ways) {
    std::vector<std::pair<double, const MeasuredWay*>> byCentre;
    for (const MeasuredWay& way : ways) byCentre.emplace_back(usableBand(way.response).centreHz(), &way);
    // Compares the centres alone, and the stable sort leaves ways with equal centres in the order
    // given, so repeated runs pair them alike.
    std::stable_sort(byCentre.begin(), byCentre.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const MeasuredWay*> ordered;
    for (const auto& entry : byCentre) ordered.push_back(entry.second);
    return ordered;
}

namespace {

// A way's response at hz as a complex value, its arrival taken out, with an LR24 cut on one side.
std::optional<std::complex<double>> alignedThroughCut(const MeasuredWay& way, const Arrival& arrival, double gainDb,
                                                      double hz, double cutHz, bool lowPass) {
    const std::optional<Point> p = responseAt(way.response, hz);
    if (!p) return std::nullopt;
    // A delay of t reads as -2 pi f t, so adding the same amount cancels it: 1 ms at 1000 Hz reads
    // -360 degrees and gets 360 back. An inverted way gets half a turn more, which undoes its
    // sign.
    const double phase = p->phaseDeg * kPi / 180.0 + 2.0 * kPi * hz * arrival.delaySeconds + (arrival.inverted ? kPi : 0.0);
    // Second-order Butterworth in s = j f / fc; the high-pass as the low-pass of 1 / s.
    const std::complex<double> s = lowPass ? std::complex<double>(0.0, hz / cutHz) : std::complex<double>(0.0, -cutHz / hz);
    const std::complex<double> butterworth = 1.0 / (s * s + std::sqrt(2.0) * s + 1.0);
    // Squaring the Butterworth section makes the 24 dB per octave cut. At the cut frequency both
    // the low-pass and the high-pass come to -0.5, so two aligned ways of equal level add in phase
    // to full level there.
    return std::polar(std::pow(10.0, (p->magnitudeDb + gainDb) / 20.0), phase) * butterworth * butterworth;
}

}  // namespace

// Gives one point fewer than there are ways, and none for fewer than two. Each pair is searched on
// its own: the cut that a middle way gets at its other end is not part of the sum.
std::vector<CrossoverPoint> proposeCrossovers(const std::vector<MeasuredWay>& ways, const TonalTarget& target,
                                              const std::vector<GainDecision>& gains) {
    const std::vector<const MeasuredWay*> ordered = fromTheLowestBand(ways);
    // A way without a gain decision counts as 0 dB, its level as measured.
    const auto gainOf = [&](const std::string& id) {
        for (const GainDecision& gain : gains)
            if (gain.viaId == id) return gain.gainDb;
        return 0.0;
    };
    std::vector<CrossoverPoint> points;
    for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
        const MeasuredWay& lowWay = *ordered[i];
        const MeasuredWay& highWay = *ordered[i + 1];
        const Band low = usableBand(lowWay.response);
        const Band high = usableBand(highWay.response);
        // The geometric mean is the middle in log frequency: a low way ending at 2000 Hz and a
        // high way starting at 500 Hz give 1000 Hz. It serves equally when the bands leave a gap
        // instead of overlapping.
        const double middle = std::clamp(std::sqrt(low.highHz * high.lowHz), 20.0, 20000.0);
        // The candidates around the middle of the overlap, each judged by the pair's sum over two
        // octaves around it once both ways arrive together and in their own polarity (what the time
        // alignment will do).
        const Arrival lowArrival = arrivalOf(lowWay.response).value_or(Arrival{});
        // A way whose arrival cannot be found goes into the sum with its measured phase unchanged.
        const Arrival highArrival = arrivalOf(highWay.response).value_or(Arrival{});
        const double lowGain = gainOf(lowWay.viaId), highGain = gainOf(highWay.viaId);
        // The low way's level after its gain is the reference for the pair, so a high way that
        // sits louder or quieter counts as deviation too.
        const double level = bandLevelDb(lowWay.response, low, target) + lowGain;
        double best = middle, bestDeviation = 1e9;
        for (int step = -6; step <= 6; ++step) {
            // Steps of a sixth of an octave: a middle of 1000 Hz tries 13 points from 500 to 2000
            // Hz.
            const double candidate = middle * std::pow(2.0, step / 6.0);
            if (candidate < 20.0 || candidate > 20000.0) continue;
            double deviation = 0.0;
            for (double hz : lowWay.response.frequenciesHz) {
                if (hz < candidate / 2.0 || hz > candidate * 2.0) continue;
                const auto a = alignedThroughCut(lowWay, lowArrival, lowGain, hz, candidate, true);
                const auto b = alignedThroughCut(highWay, highArrival, highGain, hz, candidate, false);
                if (!a || !b) continue;
                // The floor keeps the logarithm finite where the two ways cancel completely.
                const double db = 20.0 * std::log10(std::max(std::abs(*a + *b), 1e-12)) - target.dbAt(hz);
                // Keeps the worst point and not the mean, so a narrow notch is not hidden by a
                // smooth remainder.
                deviation = std::max(deviation, std::abs(db - level));
            }
            // The strict comparison leaves the lower candidate in place on a tie.
            if (deviation < bestDeviation) {
                bestDeviation = deviation;
                best = candidate;
            }
        }
        points.push_back({lowWay.viaId, highWay.viaId, rounded(best, 1.0)});
    }
    return points;
}

// Missing, non-finite and negative readings are dropped before the count. One stray among the rest
// rejects them all: 1.0, 1.1 and 1.9 ms have a median of 1.1, and 1.9 lies 0.8 ms from it, beyond
// the 0.2 ms allowed.
std::optional<double> agreedReading(const std::vector<std::optional<double>>& readings) {
    std::vector<double> present;
    for (const std::optional<double>& reading : readings)
        if (reading && std::isfinite(*reading) && *reading >= 0.0) present.push_back(*reading);
    if (present.size() < 2) return std::nullopt;
    std::sort(present.begin(), present.end());
    const double median = present.size() % 2 ? present[present.size() / 2]
                                              : (present[present.size() / 2 - 1] + present[present.size() / 2]) / 2.0;
    for (double reading : present)
        if (std::abs(reading - median) > kReadingsAgreeSeconds) return std::nullopt;
    return median;
}

// The arrivals, readings, added delays and flips all share the index of the ordered ways, and pair
// i joins entries i and i + 1. The delays come first because the polarity check compares phases as
// they will be after them.
AlignmentChoice proposeAlignment(const std::vector<MeasuredWay>& ways, const std::vector<ProbeFinding>& probe) {
    AlignmentChoice choice;
    const std::vector<const MeasuredWay*> ordered = fromTheLowestBand(ways);
    std::vector<Arrival> arrivals;
    std::vector<std::optional<double>> readings;
    for (const MeasuredWay* way : ordered) {
        arrivals.push_back(arrivalOf(way->response).value_or(Arrival{}));
        readings.push_back(agreedReading(way->delayReadingsSeconds));
    }
    if (ordered.empty()) return choice;
    // One way without an agreed reading sends every way back to its phase delay, so the
    // differences below compare arrivals found by the same method. The sign of each arrival comes
    // from the phase either way.
    const bool byReadings = std::all_of(readings.begin(), readings.end(), [](const auto& r) { return r.has_value(); });
    if (byReadings)
        for (std::size_t i = 0; i < arrivals.size(); ++i) arrivals[i].delaySeconds = *readings[i];
    // On equal delays the lowest way among the latest becomes the reference.
    std::size_t last = 0;
    for (std::size_t i = 1; i < arrivals.size(); ++i)
        if (arrivals[i].delaySeconds > arrivals[last].delaySeconds) last = i;
    choice.referenceViaId = ordered[last]->viaId;
    // Arrivals of 1.2, 0.4 and 0 ms get 0, 0.8 and 1.2 ms added. They are rounded to a microsecond
    // here, so the polarity check uses the very values that are proposed.
    std::vector<double> addedMs;
    for (const Arrival& arrival : arrivals)
        addedMs.push_back(rounded((arrivals[last].delaySeconds - arrival.delaySeconds) * 1000.0, 0.001));

    // Relative polarity across each crossover: the phase difference of the two neighbours where both
    // play within 6 dB of each other, after the proposed delays; a summed probe that contradicts the
    // ways measured alone turns it over.
    std::vector<bool> flipped(ordered.size(), false);
    for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
        const Response& low = ordered[i]->response;
        const Response& high = ordered[i + 1]->response;
        std::complex<double> sum;
        for (double hz : low.frequenciesHz) {
            const std::optional<Point> a = responseAt(low, hz);
            const std::optional<Point> b = responseAt(high, hz);
            // The levels compared are the measured ones, before the proposed gains and cuts.
            if (!a || !b || std::abs(a->magnitudeDb - b->magnitudeDb) > 6.0) continue;
            const double lowRad = a->phaseDeg * kPi / 180.0 - 2.0 * kPi * hz * addedMs[i] / 1000.0;
            const double highRad = b->phaseDeg * kPi / 180.0 - 2.0 * kPi * hz * addedMs[i + 1] / 1000.0;
            // Unit vectors average angles without trouble at the wrap: differences of 179 and -179
            // degrees add up to a vector at 180, where their plain mean would be 0.
            sum += std::polar(1.0, highRad - lowRad);
        }
        // A mean difference beyond 90 degrees means the pair would partly cancel. With no shared
        // points the sum stays zero and the pair counts as in phase.
        bool opposed = std::abs(sum) > 0.0 && std::abs(std::arg(sum)) > kPi / 2.0;
        // The probe list may be shorter than the pairs; those past its end count as not probed.
        const ProbeFinding finding = i < probe.size() ? probe[i] : ProbeFinding::notProbed;
        if (finding == ProbeFinding::overturns) opposed = !opposed;
        // Carries the polarity along the chain from the lowest way, which starts unflipped. Two
        // opposed pairs in a row give false, true, false.
        flipped[i + 1] = flipped[i] != opposed;
        choice.pairs.push_back({ordered[i]->viaId, ordered[i + 1]->viaId, byReadings ? "primeira_chegada" : "fase",
                                finding == ProbeFinding::inconclusive});
    }
    // Of the two labellings that agree across every crossover, the one most ways' own signs ask for.
    int agreeing = 0;
    // Each way votes for or against the labelling. Own signs of true, false, true against flips of
    // false, true, false give -3, so all are turned over; a tie keeps the labelling. Turning every
    // way over leaves the relative polarities unchanged.
    for (std::size_t i = 0; i < ordered.size(); ++i) agreeing += arrivals[i].inverted == flipped[i] ? 1 : -1;
    const bool flipAll = agreeing < 0;
    for (std::size_t i = 0; i < ordered.size(); ++i)
        choice.vias.push_back({ordered[i]->viaId, addedMs[i], flipped[i] != flipAll});
    return choice;
}

// Judges the shape of the response, not its loudness, since the median deviation is taken out
// first. Without a point between 60 Hz and 16 kHz it returns early, not passed and with no
// regions.
Verification verifySum(const Response& sum, const TonalTarget& target, const std::vector<CrossoverPoint>& crossovers) {
    Verification verification;
    const std::vector<double> smooth = smoothedThirdOctave(sum);
    std::vector<double> deviations;
    std::vector<double> inRange;
    for (std::size_t i = 0; i < sum.frequenciesHz.size(); ++i) {
        const double hz = sum.frequenciesHz[i];
        // Kept for every frequency, in range or not, so the index still matches frequenciesHz in
        // the region loop.
        deviations.push_back(smooth[i] - target.dbAt(hz));
        if (hz >= kVerifyLowHz && hz <= kVerifyHighHz) inRange.push_back(deviations.back());
    }
    if (inRange.empty()) return verification;
    std::vector<double> sorted = inRange;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    // A median is hardly moved by a deep, narrow dip, which would pull a mean down and make the
    // other regions look too loud. An even count takes the upper of the two middle values.
    const double level = sorted[sorted.size() / 2];
    // Neighbouring regions share an edge and both comparisons are inclusive, so a point at exactly
    // 300 Hz counts in both.
    const double edges[] = {kVerifyLowHz, 300.0, 3000.0, kVerifyHighHz};
    verification.passed = true;
    double worstCancellation = 0.0;
    for (int region = 0; region < 3; ++region) {
        VerificationRegion r{edges[region], edges[region + 1]};
        double lowest = 0.0, highest = 0.0;
        bool any = false;
        for (std::size_t i = 0; i < sum.frequenciesHz.size(); ++i) {
            const double hz = sum.frequenciesHz[i];
            if (hz < r.lowHz || hz > r.highHz) continue;
            const double d = deviations[i] - level;
            // The first point sets both extremes. Starting from 0 would invent a deviation in a
            // region lying wholly above or below the level.
            lowest = any ? std::min(lowest, d) : d;
            highest = any ? std::max(highest, d) : d;
            any = true;
        }
        r.cancellationDb = std::max(0.0, -lowest);
        r.rippleDb = highest - lowest;
        // A region without any data points fails, because nothing shows that it is within
        // tolerance.
        r.passed = any && lowest >= -kVerificationToleranceDb && highest <= kVerificationToleranceDb;
        verification.passed = verification.passed && r.passed;
        worstCancellation = std::max(worstCancellation, r.passed ? 0.0 : r.cancellationDb);
        verification.regions.push_back(r);
    }
    if (!verification.passed) {
        // A deep dip at a crossover is the ways cancelling: time and polarity. A failing region that
        // holds a crossover otherwise blames the cuts; anything else the levels.
        bool atCrossover = false;
        for (const VerificationRegion& r : verification.regions)
            for (const CrossoverPoint& point : crossovers)
                if (!r.passed && point.hz >= r.lowHz && point.hz <= r.highHz) atCrossover = true;
        // If one region fails and holds a crossover, a dip of 8 dB there blames stage 3 and one of
        // 4 dB stage 2. With no crossover in a failing region, stage 1 is blamed.
        verification.culpritStage = atCrossover ? (worstCancellation > 6.0 ? 3 : 2) : 1;
    }
    return verification;
}

// The doubled braces matter: they make nlohmann::json build an object, {"realizable": -3.0}, where
// a single pair would become a two-element array.
nlohmann::json gainProposalJson(const std::vector<GainDecision>& gains) {
    nlohmann::json decisions = nlohmann::json::array();
    for (const GainDecision& gain : gains)
        decisions.push_back({{"via_id", gain.viaId}, {"chosen", {{"gain_db", {{"realizable", gain.gainDb}}}}}});
    return {{"kind", "proposal"}, {"decisions", decisions}};
}

// The index follows the order of the points given, and the filter kind matches the cuts that
// proposeCrossovers assumes when it judges the sums.
nlohmann::json crossoverProposalJson(const std::vector<CrossoverPoint>& points) {
    nlohmann::json decisions = nlohmann::json::array();
    for (std::size_t i = 0; i < points.size(); ++i)
        decisions.push_back({{"point_index", i},
                             {"chosen",
                              {{"low_via_id", points[i].lowViaId},
                               {"high_via_id", points[i].highViaId},
                               {"fc_hz", {{"realizable", points[i].hz}}},
                               {"filter_kind", "LR24"}}}});
    return {{"kind", "proposal"}, {"decisions", decisions}};
}

// A pair that was not probed reads "conclusiva" as well; only an inconclusive probe changes the
// word.
nlohmann::json alignmentProposalJson(const AlignmentChoice& choice) {
    nlohmann::json vias = nlohmann::json::array();
    for (const WayAlignment& way : choice.vias)
        vias.push_back({{"via_id", way.viaId}, {"delay_ms", {{"realizable", way.delayMs}}}, {"inverted", way.inverted}});
    nlohmann::json pairs = nlohmann::json::array();
    for (const PairFinding& pair : choice.pairs)
        pairs.push_back({{"low_via_id", pair.lowViaId},
                         {"high_via_id", pair.highViaId},
                         {"path", pair.path},
                         {"polarity", pair.polarityInconclusive ? "inconclusiva" : "conclusiva"}});
    return {{"kind", "proposal"},
            {"chosen", {{"reference_via_id", choice.referenceViaId}, {"vias", vias}}},
            {"pairs", pairs}};
}

nlohmann::json verificationReportJson(const Verification& verification) {
    nlohmann::json regions = nlohmann::json::array();
    for (const VerificationRegion& r : verification.regions)
        regions.push_back({{"passed", r.passed},
                           {"f_lo_hz", r.lowHz},
                           {"f_hi_hz", r.highHz},
                           {"cancellation_db", rounded(r.cancellationDb, 0.1)},
                           {"ripple_db", rounded(r.rippleDb, 0.1)}});
    // The verdict's sentence, in Portuguese as the contract has it.
    std::string narrative = "A soma do sistema ficou dentro de ±3 dB de 60 Hz a 16 kHz.";
    if (!verification.passed) {
        std::string failing;
        // Joins the failing regions with commas, as in "60–300 Hz, 300–3000 Hz".
        for (const VerificationRegion& r : verification.regions)
            if (!r.passed)
                failing += (failing.empty() ? "" : ", ") + std::to_string(int(r.lowHz)) + "–" + std::to_string(int(r.highHz)) + " Hz";
        narrative = "A soma do sistema sai de ±3 dB em " + failing + "; a etapa " +
                    std::to_string(verification.culpritStage) + " é a provável causa.";
    }
    nlohmann::json report = {{"judges", true},
                             {"verdict", verification.passed ? "aprovado" : "reprovado"},
                             {"narrative_pt", narrative},
                             {"regions", regions}};
    // The key is absent on a pass, so a reader must check for it first.
    if (!verification.passed) report["culprit_stage"] = verification.culpritStage;
    return report;
}

}  // namespace quorvalen::alignment_service
