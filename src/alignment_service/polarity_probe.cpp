/*
 * Checks the relative polarity of neighbouring ways by comparing two takes of the whole system, as
 * wired and with some ways flipped. Around each pair's crossover it averages the level difference
 * between the takes, then does the same for a prediction summed from the ways measured alone, and
 * compares the signs. The findings follow the order of fromTheLowestBand, one per neighbouring
 * pair, so finding i belongs to ways i and i + 1 of that order.
 */
#include "polarity_probe.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>

namespace quorvalen::alignment_service {

namespace {

std::optional<std::complex<double>> complexAt(const Response& response, double hz) {
    const std::optional<Point> p = responseAt(response, hz);
    if (!p) return std::nullopt;
    return std::polar(std::pow(10.0, p->magnitudeDb / 20.0), p->phaseDeg * std::numbers::pi / 180.0);
}

// The lower limit of 1e-12 caps a full cancellation at -240 dB instead of minus infinity.
double db(std::complex<double> value) { return 20.0 * std::log10(std::max(std::abs(value), 1e-12)); }

// Where the two ways play equally loud, between the centres of their bands.
double crossingHz(const Response& low, const Response& high) {
    const double from = usableBand(low).centreHz();
    const double to = usableBand(high).centreHz();
    // The geometric mean of the centres stands when no point qualifies, for instance when the low
    // way's centre lies above the high way's: 100 and 1600 Hz give 400 Hz.
    double best = std::sqrt(from * to), closest = 1e9;
    for (double hz : low.frequenciesHz) {
        if (hz < from || hz > to) continue;
        const std::optional<Point> a = responseAt(low, hz);
        const std::optional<Point> b = responseAt(high, hz);
        if (a && b && std::abs(a->magnitudeDb - b->magnitudeDb) < closest) {
            closest = std::abs(a->magnitudeDb - b->magnitudeDb);
            best = hz;
        }
    }
    return best;
}

}  // namespace

std::vector<ProbeFinding> probeFindings(const std::vector<MeasuredWay>& ways, const PolarityProbe& probe) {
    const std::vector<const MeasuredWay*> ordered = fromTheLowestBand(ways);
    const auto isFlipped = [&](const std::string& id) {
        return std::find(probe.flippedViaIds.begin(), probe.flippedViaIds.end(), id) != probe.flippedViaIds.end();
    };
    std::vector<ProbeFinding> findings;
    for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
        // With both ways flipped or neither, their relative sign is the same in the two takes,
        // which then tell nothing about it.
        if (isFlipped(ordered[i]->viaId) == isFlipped(ordered[i + 1]->viaId)) {
            findings.push_back(ProbeFinding::notProbed);
            continue;
        }
        const double centre = crossingHz(ordered[i]->response, ordered[i + 1]->response);
        // Half an octave each side: the mean level of reference minus flipped, measured and predicted
        // from the ways alone as they were measured in this round.
        double measured = 0.0, predicted = 0.0;
        int points = 0;
        for (double hz : probe.reference.frequenciesHz) {
            // For a crossover at 1000 Hz this keeps about 707 to 1414 Hz.
            if (hz < centre / std::numbers::sqrt2 || hz > centre * std::numbers::sqrt2) continue;
            const std::optional<Point> reference = responseAt(probe.reference, hz);
            const std::optional<Point> flipped = responseAt(probe.flipped, hz);
            std::complex<double> asWired, withFlips;
            bool complete = reference && flipped;
            // The takes hold the whole system, so the prediction adds up all the ways, not just
            // the pair. A frequency one of them lacks is skipped for the measured mean too, so
            // both means cover the same points.
            for (const MeasuredWay& way : ways) {
                const std::optional<std::complex<double>> h = complexAt(way.response, hz);
                if (!h) {
                    complete = false;
                    break;
                }
                asWired += *h;
                withFlips += isFlipped(way.viaId) ? -*h : *h;
            }
            if (!complete) continue;
            measured += reference->magnitudeDb - flipped->magnitudeDb;
            predicted += db(asWired) - db(withFlips);
            ++points;
        }
        // Without a shared point the means below would divide by zero.
        if (points == 0) {
            findings.push_back(ProbeFinding::inconclusive);
            continue;
        }
        measured /= points;
        predicted /= points;
        // Both differences must be clear, since the sign of a tiny one is chance. Measured -4 dB
        // against predicted 5 dB overturns the polarity; measured 0.5 dB stays inconclusive
        // whatever was predicted.
        if (std::abs(measured) < kProbeClearDb || std::abs(predicted) < kProbeClearDb)
            findings.push_back(ProbeFinding::inconclusive);
        else
            findings.push_back((measured > 0) == (predicted > 0) ? ProbeFinding::agrees : ProbeFinding::overturns);
    }
    return findings;
}

}  // namespace quorvalen::alignment_service
