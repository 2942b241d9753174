#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "response_analysis.h"

namespace quorvalen::alignment_service {

// One way's capture of a round, with the arrival delays the interface engine read for it (none where
// a reading failed), when the round asked for them.
struct MeasuredWay {
    std::string viaId;
    Response response;
    std::vector<std::optional<double>> delayReadingsSeconds = {};
};

struct GainDecision {
    std::string viaId;
    double gainDb = 0.0;
};
// Per-way gains that bring every way's level over its own band to the target: the quietest way
// stays, the others come down to it, so no output is raised.
std::vector<GainDecision> proposeGains(const std::vector<MeasuredWay>& ways, const TonalTarget& target);

// A session that keeps the output gains: how far each way's level lies below the loudest way, a way
// kKeptGainsTooWeakDb or more below it flagged "VIA_MUITO_FRACA".
static constexpr double kKeptGainsTooWeakDb = 12.0;
nlohmann::json keptGainsReadingJson(const std::vector<MeasuredWay>& ways, const TonalTarget& target);

struct CrossoverPoint {
    std::string lowViaId;
    std::string highViaId;
    double hz = 0.0;
};
// The ways from the lowest band up (by the centre of each way's usable band).
std::vector<const MeasuredWay*> fromTheLowestBand(const std::vector<MeasuredWay>& ways);
// One Linkwitz-Riley 24 dB/oct point between each pair of neighbouring ways: of the points within an
// octave of the middle (in log frequency) of where one way's band ends and the next one's begins, the
// one where the pair, through its cuts and with the given gains, sums closest to the target once both
// arrive together, each in its own polarity.
std::vector<CrossoverPoint> proposeCrossovers(const std::vector<MeasuredWay>& ways, const TonalTarget& target,
                                              const std::vector<GainDecision>& gains);

struct WayAlignment {
    std::string viaId;
    double delayMs = 0.0;
    bool inverted = false;
};
// How the time and polarity of a pair of neighbouring ways were found.
struct PairFinding {
    std::string lowViaId;
    std::string highViaId;
    std::string path;  // "fase": from the phase; "primeira_chegada": from the ways' delay readings
    bool polarityInconclusive = false;
};
struct AlignmentChoice {
    std::string referenceViaId;  // the last to arrive; it gets no delay
    std::vector<WayAlignment> vias;
    std::vector<PairFinding> pairs;
};
// The relative polarity a summed probe found for a pair, against what the ways measured alone show.
enum class ProbeFinding { notProbed, agrees, overturns, inconclusive };
// The agreed arrival of a way's delay readings: their median, when at least two readings are there
// and all of them lie within kReadingsAgreeSeconds of it; none otherwise.
static constexpr double kReadingsAgreeSeconds = 0.0002;
std::optional<double> agreedReading(const std::vector<std::optional<double>>& readings);
// Delays that make every way arrive with the last one, and the polarities under which neighbouring
// ways add in phase across their crossover (which way keeps its wiring follows the ways' own signs).
// The arrivals are the ways' agreed delay readings when every way has one, else their phase. A
// probe finding per pair, from the lowest band up, can overturn the relative polarity or leave it
// inconclusive.
AlignmentChoice proposeAlignment(const std::vector<MeasuredWay>& ways, const std::vector<ProbeFinding>& probe = {});

// The summed response judged against the target from 60 Hz to 16 kHz, in three regions.
struct VerificationRegion {
    double lowHz = 0.0;
    double highHz = 0.0;
    double cancellationDb = 0.0;  // the deepest dip below the target, as a positive number
    double rippleDb = 0.0;        // highest minus lowest deviation
    bool passed = false;
};
struct Verification {
    bool passed = false;
    std::vector<VerificationRegion> regions;
    int culpritStage = 0;  // 0 when passed
};
static constexpr double kVerificationToleranceDb = 3.0;
Verification verifySum(const Response& sum, const TonalTarget& target, const std::vector<CrossoverPoint>& crossovers);

nlohmann::json gainProposalJson(const std::vector<GainDecision>& gains);
nlohmann::json crossoverProposalJson(const std::vector<CrossoverPoint>& points);
nlohmann::json alignmentProposalJson(const AlignmentChoice& choice);
nlohmann::json verificationReportJson(const Verification& verification);

}  // namespace quorvalen::alignment_service
