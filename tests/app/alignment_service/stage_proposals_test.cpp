// The proposals on synthetic three-way systems whose errors are known: after the proposed stages are
// applied the ways meet in level, time and polarity and the sum is flat within the verification's
// tolerance, where it was not before.

#include <gtest/gtest.h>

#include <algorithm>

#include "stage_proposals.h"
#include "synthetic_system.h"

namespace quorvalen::alignment_service {
namespace {

// One system with known errors. `name` becomes part of the GoogleTest test name, so it may hold
// only letters and digits. `before` is used only to show that the system starts out of tolerance;
// the proposals begin from neutral settings.
struct SystemCase {
    const char* name;
    std::vector<SyntheticWay> ways;
    // The processor's settings before the session (its own cuts, say); none: neutral.
    std::vector<ProcessorWay> before = {};
};

// LR24 cuts at the given points between the three ways.
std::vector<ProcessorWay> cutAt(double lowHz, double highHz) {
    std::vector<ProcessorWay> ways(3);
    // Neighbouring ways share each point: the lower way's low-pass is the upper way's high-pass.
    // The lowest way gets no high-pass and the highest no low-pass.
    ways[0].lowPassHz = ways[1].highPassHz = lowHz;
    ways[1].lowPassHz = ways[2].highPassHz = highHz;
    return ways;
}

// Builds the three ways with chosen errors. `levels` and `delays` need one entry for each way, and
// an `invertedWay` of -1 inverts none.
std::vector<SyntheticWay> threeWays(double octavesOff, std::vector<double> levels, std::vector<double> delays,
                                    int invertedWay) {
    // An octave is a factor of two, so -1 gives 0.5 and moves the inner band edges from 1400, 220
    // and 1900 Hz to 700, 110 and 950 Hz. The outer edges stay in place.
    const double shift = std::pow(2.0, octavesOff);
    std::vector<SyntheticWay> ways{{"grave", "grave", 38.0, 1400.0 * shift},
                                   {"medio", "medio", 220.0 * shift, 7000.0},
                                   {"agudo", "tweeter", 1900.0 * shift, 0.0}};
    for (std::size_t i = 0; i < ways.size(); ++i) {
        ways[i].levelDb = levels[i];
        ways[i].delayMs = delays[i];
        ways[i].inverted = int(i) == invertedWay;
    }
    return ways;
}

// Measures each way alone through its processor settings. The two vectors are matched by position,
// so they must have the same length and order.
std::vector<MeasuredWay> measured(const std::vector<SyntheticWay>& ways, const std::vector<ProcessorWay>& processor,
                                  const SyntheticRoom& room) {
    std::vector<MeasuredWay> out;
    for (std::size_t i = 0; i < ways.size(); ++i) out.push_back({ways[i].id, wayResponse(ways[i], processor[i], room)});
    return out;
}

// Proposals name ways by id, while the processor settings go by position. An unknown id gives
// ways.size(), which is out of range as an index, so only ids from `ways` may be passed.
std::size_t indexOf(const std::vector<SyntheticWay>& ways, const std::string& id) {
    return std::size_t(std::find_if(ways.begin(), ways.end(), [&](const SyntheticWay& w) { return w.id == id; }) -
                       ways.begin());
}

class StageProposals : public ::testing::TestWithParam<SystemCase> {};

// Applies the stages in the session's order, writing each proposal into `processor` before the
// next measurement that depends on it. The errors are known, so the result is checked against the
// true delays and polarities as well as against the verification.
TEST_P(StageProposals, FixLevelsTimePolarityAndTheSum) {
    const std::vector<SyntheticWay>& ways = GetParam().ways;
    const SyntheticRoom room;
    const TonalTarget flat;
    const std::vector<ProcessorWay> before =
        GetParam().before.empty() ? std::vector<ProcessorWay>(ways.size()) : GetParam().before;
    // If the system already passed, the pass at the end would say nothing about the proposals.
    EXPECT_FALSE(verifySum(summedResponse(ways, before, room), flat, {}).passed) << "the system starts out of tolerance";

    // Stage 1 and 2 from the ways measured alone, raw (the session zeroes the ways first).
    std::vector<ProcessorWay> processor(ways.size());
    const std::vector<MeasuredWay> raw = measured(ways, processor, room);
    const std::vector<GainDecision> gains = proposeGains(raw, flat);
    ASSERT_EQ(gains.size(), ways.size());
    for (const GainDecision& gain : gains) {
        EXPECT_LE(gain.gainDb, 0.0) << gain.viaId << ": only cuts";
        processor[indexOf(ways, gain.viaId)].gainDb = gain.gainDb;
    }
    std::vector<double> levels;
    for (std::size_t i = 0; i < ways.size(); ++i) {
        // Measured again with the proposed gain but still without cuts, so the level is taken over
        // the way's own band. All ways must then lie within 1 dB of each other.
        const Response r = wayResponse(ways[i], processor[i], room);
        levels.push_back(bandLevelDb(r, usableBand(r), flat));
    }
    EXPECT_LE(*std::max_element(levels.begin(), levels.end()) - *std::min_element(levels.begin(), levels.end()), 1.0);

    // `raw` was measured before any gain was set, so the gain decisions are passed along with it.
    const std::vector<CrossoverPoint> points = proposeCrossovers(raw, flat, gains);
    ASSERT_EQ(points.size(), ways.size() - 1);
    for (const CrossoverPoint& point : points) {
        processor[indexOf(ways, point.lowViaId)].lowPassHz = point.hz;
        processor[indexOf(ways, point.highViaId)].highPassHz = point.hz;
    }
    EXPECT_EQ(points[0].lowViaId, "grave");
    EXPECT_EQ(points[1].highViaId, "agudo");

    // Stage 3 from the ways measured alone through their cuts.
    const AlignmentChoice alignment = proposeAlignment(measured(ways, processor, room));
    ASSERT_EQ(alignment.vias.size(), ways.size());
    for (const WayAlignment& way : alignment.vias) {
        EXPECT_GE(way.delayMs, 0.0);
        ProcessorWay& p = processor[indexOf(ways, way.viaId)];
        p.delayMs = way.delayMs;
        p.inverted = way.inverted;
    }
    std::vector<double> arrivals;
    for (std::size_t i = 0; i < ways.size(); ++i) {
        // The arrival is the way's own delay plus the proposed one. For delays of 0, 1 and 5 ms,
        // adding 5, 4 and 0 makes all of them arrive at 5 ms. Only the spread is checked, so a
        // common extra delay would pass.
        arrivals.push_back(ways[i].delayMs + processor[i].delayMs);
        // The flags must be equal: an inverted way needs an inverted setting to play upright, and
        // an upright way must be left alone.
        EXPECT_FALSE(ways[i].inverted != processor[i].inverted) << ways[i].id << " plays inverted";
    }
    EXPECT_LE(*std::max_element(arrivals.begin(), arrivals.end()) - *std::min_element(arrivals.begin(), arrivals.end()),
              0.05);

    const Verification after = verifySum(summedResponse(ways, processor, room), flat, points);
    EXPECT_TRUE(after.passed);
    for (const VerificationRegion& region : after.regions)
        EXPECT_TRUE(region.passed) << region.lowHz << "-" << region.highHz << " Hz: dip " << region.cancellationDb
                                   << " dB, ripple " << region.rippleDb << " dB";
}

// The cases vary level, delay, polarity, band edges and the cuts set beforehand, mostly several at
// once, so a stage can't pass by handling a single error alone. The last argument builds each
// test's name from the case.
INSTANTIATE_TEST_SUITE_P(
    KnownErrors, StageProposals,
    ::testing::Values(SystemCase{"Demo", demoSystem()},
                      SystemCase{"LevelsTenDbApart", threeWays(0.0, {10.0, 0.0, -7.0}, {0.0, 0.3, 0.6}, -1)},
                      SystemCase{"TweeterFiveMsLate", threeWays(0.0, {0.0, 2.0, 4.0}, {0.0, 1.0, 5.0}, -1)},
                      SystemCase{"WooferFiveMsLateAndInverted", threeWays(0.0, {-3.0, 0.0, 3.0}, {5.0, 0.0, 2.0}, 0)},
                      SystemCase{"DriverBandsAnOctaveLower", threeWays(-1.0, {6.0, -4.0, 0.0}, {0.5, 2.0, 0.0}, 2)},
                      SystemCase{"CrossoversAnOctaveLow", threeWays(0.0, {0.0, 3.0, -2.0}, {1.0, 0.0, 2.0}, -1),
                                 cutAt(300.0, 1700.0)},
                      SystemCase{"CrossoversAnOctaveHigh", threeWays(0.0, {-2.0, 0.0, 5.0}, {0.0, 2.5, 0.5}, 1),
                                 cutAt(1200.0, 7000.0)}),
    [](const ::testing::TestParamInfo<SystemCase>& info) { return std::string(info.param.name); });

// The verdict names the stage to redo: a cancelling crossover blames time and polarity.
TEST(Verification, ACancellingCrossoverBlamesTimeAndPolarity) {
    // Only the mid is inverted, while levels and delays are equal, so polarity is the one error
    // and both of the mid's crossovers suffer from it.
    std::vector<SyntheticWay> ways = threeWays(0.0, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 1);
    std::vector<ProcessorWay> processor(3);
    processor[0].lowPassHz = processor[1].highPassHz = 500.0;
    processor[1].lowPassHz = processor[2].highPassHz = 3500.0;
    // Must repeat the cuts set on the processor above, since the verification is told the
    // crossovers separately from the measured sum.
    const std::vector<CrossoverPoint> points{{"grave", "medio", 500.0}, {"medio", "agudo", 3500.0}};
    const Verification verdict = verifySum(summedResponse(ways, processor, SyntheticRoom{}), TonalTarget{}, points);
    EXPECT_FALSE(verdict.passed);
    EXPECT_EQ(verdict.culpritStage, 3);
    const nlohmann::json report = verificationReportJson(verdict);
    EXPECT_EQ(report["verdict"], "reprovado");
    EXPECT_EQ(report["culprit_stage"], 3);
    // Two crossover points give three regions. The report keeps all three, while the sentence
    // below names only two ranges.
    EXPECT_EQ(report["regions"].size(), 3u);
    EXPECT_EQ(report["narrative_pt"], "A soma do sistema sai de ±3 dB em 300–3000 Hz, 3000–16000 Hz; a etapa 3 é a provável causa.");
}

}  // namespace
}  // namespace quorvalen::alignment_service
