/*
 * Looks for the single way whose inversion would mend a failed sum, without measuring again. Each
 * way's inversion is predicted from the measured sum, verified like a real one and judged by
 * inversionProven; among those that pass, the shallowest remaining dip wins.
 */
#include "inversion_check.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace quorvalen::alignment_service {

namespace {

std::complex<double> complexOf(const Point& p) {
    return std::polar(std::pow(10.0, p.magnitudeDb / 20.0), p.phaseDeg * std::numbers::pi / 180.0);
}

}  // namespace

double deepestDipDb(const Verification& verification) {
    double deepest = 0.0;
    for (const VerificationRegion& region : verification.regions) deepest = std::max(deepest, region.cancellationDb);
    return deepest;
}

std::optional<std::string> inversionToApply(const std::vector<MeasuredWay>& ways, const Response& sum,
                                            const TonalTarget& target, const std::vector<CrossoverPoint>& crossovers) {
    const Verification measured = verifySum(sum, target, crossovers);
    if (measured.passed) return std::nullopt;
    std::optional<std::string> best;
    double bestDip = 1e9;
    for (const MeasuredWay& way : ways) {
        Response predicted{sum.frequenciesHz, {}, {}};
        // A way without data at even one of the sum's frequencies is dropped, since its prediction
        // would have gaps.
        bool complete = true;
        for (std::size_t i = 0; i < sum.frequenciesHz.size() && complete; ++i) {
            const std::optional<Point> h = responseAt(way.response, sum.frequenciesHz[i]);
            if (!h) {
                complete = false;
                break;
            }
            // The sum already holds the way once, so taking it off twice leaves it inverted: with
            // the way at 1 and the rest at -0.8, the sum 0.2 becomes -1.8, about 19 dB louder.
            const std::complex<double> inverted =
                complexOf({sum.magnitudeDb[i], sum.phaseDeg[i]}) - 2.0 * complexOf(*h);
            predicted.magnitudeDb.push_back(20.0 * std::log10(std::max(std::abs(inverted), 1e-12)));
            predicted.phaseDeg.push_back(std::arg(inverted) * 180.0 / std::numbers::pi);
        }
        if (!complete) continue;
        const Verification after = verifySum(predicted, target, crossovers);
        if (inversionProven(deepestDipDb(measured), after) && deepestDipDb(after) < bestDip) {
            bestDip = deepestDipDb(after);
            best = way.viaId;
        }
    }
    return best;
}

bool inversionProven(double deepestDipBeforeDb, const Verification& after) {
    // From a 10 dB dip, 7 dB or less is needed. Dips are not negative, so when the earlier one was
    // under 3 dB only a passing sum can count.
    return after.passed || deepestDipDb(after) <= deepestDipBeforeDb - kInversionGainDb;
}

}  // namespace quorvalen::alignment_service
