// The proposal parts beyond the stages themselves, offline on synthetic systems whose errors are
// known: the kept-gains reading, the ways' delay readings, the summed polarity probe and the final
// inversion check.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

#include "inversion_check.h"
#include "polarity_probe.h"
#include "screens/ai_alignment/models/kept_gains_reading.h"
#include "stage_proposals.h"
#include "synthetic_system.h"

namespace quorvalen::alignment_service {
namespace {

using nlohmann::json;

// Three ways that meet at about 550 Hz and 3.6 kHz once cut there.
std::vector<SyntheticWay> plainThreeWays(std::vector<double> levels, std::vector<double> delays) {
    // Neighbouring ranges share 220 to 1400 Hz and 1900 to 7000 Hz, whose geometric middles are
    // near 555 and 3647 Hz. Both vectors need three entries, in the order low, mid, high.
    std::vector<SyntheticWay> ways{{"grave", "grave", 38.0, 1400.0}, {"medio", "medio", 220.0, 7000.0},
                                   {"agudo", "tweeter", 1900.0, 0.0}};
    for (std::size_t i = 0; i < ways.size(); ++i) {
        ways[i].levelDb = levels[i];
        ways[i].delayMs = delays[i];
    }
    return ways;
}

std::vector<ProcessorWay> cutsAt(double lowHz, double highHz) {
    std::vector<ProcessorWay> ways(3);
    // Chained assignment gives both sides of a crossover the same corner. The low way's high-pass
    // and the high way's low-pass keep their defaults.
    ways[0].lowPassHz = ways[1].highPassHz = lowHz;
    ways[1].lowPassHz = ways[2].highPassHz = highHz;
    return ways;
}

std::vector<MeasuredWay> alone(const std::vector<SyntheticWay>& ways, const std::vector<ProcessorWay>& processor) {
    std::vector<MeasuredWay> out;
    // Each way passes through its own processor settings and the same default room, so the
    // captures can be compared. The processor list must be at least as long as the ways.
    for (std::size_t i = 0; i < ways.size(); ++i) out.push_back({ways[i].id, wayResponse(ways[i], processor[i], SyntheticRoom{})});
    return out;
}

// The response as a capture whose sign came out wrong (a fault of that one measurement).
Response turnedOver(Response r) {
    // Adds half a turn and wraps into -180 to 180 degrees: 170 becomes 350, then -10. The
    // magnitude is untouched, as with a real polarity swap.
    for (double& deg : r.phaseDeg) deg = std::remainder(deg + 180.0, 360.0);
    return r;
}

const WayAlignment& alignmentOf(const AlignmentChoice& choice, const std::string& id) {
    // The id must be present, since the result of the search is dereferenced unchecked. The
    // reference points into the choice, which has to outlive it.
    return *std::find_if(choice.vias.begin(), choice.vias.end(), [&](const WayAlignment& w) { return w.viaId == id; });
}

// Whether the ways play in one polarity once the choice is applied to the given wiring.
bool playTogether(const std::vector<SyntheticWay>& ways, const AlignmentChoice& choice) {
    // Wiring and choice combine as an exclusive or: an inverted way that the choice inverts again
    // plays normally. Comparing with the first way accepts all ways inverted together, as only
    // their relation matters.
    const bool first = ways[0].inverted != alignmentOf(choice, ways[0].id).inverted;
    return std::all_of(ways.begin(), ways.end(),
                       [&](const SyntheticWay& w) { return (w.inverted != alignmentOf(choice, w.id).inverted) == first; });
}

TEST(KeptGainsReading, TellsHowFarEachWayLiesBelowTheLoudestAndFlagsTheTooWeak) {
    // The loudest way sits at 0 dB, so levels of -5 and -14 dB must read as 5 and 14 dB below it.
    const std::vector<SyntheticWay> ways = plainThreeWays({0.0, -5.0, -14.0}, {0.0, 0.0, 0.0});
    const json reading = keptGainsReadingJson(alone(ways, std::vector<ProcessorWay>(3)), TonalTarget{});
    // Read back through the app's own reader.
    const std::optional<KeptGainsReading> parsed = KeptGainsReading::tryParse(reading);
    ASSERT_TRUE(parsed) << reading.dump();
    ASSERT_EQ(parsed->vias.size(), 3);
    const double expected[] = {0.0, 5.0, 14.0};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(ways[std::size_t(i)].id);
        EXPECT_EQ(parsed->vias[i].viaId.toStdString(), ways[std::size_t(i)].id);
        EXPECT_NEAR(parsed->vias[i].belowLoudestDb, expected[i], 0.5);
        // Compared in both directions, so a flag on a way that is strong enough fails just like a
        // missing one.
        EXPECT_EQ(parsed->vias[i].anomalies.contains("VIA_MUITO_FRACA"), expected[i] >= kKeptGainsTooWeakDb);
    }
}

TEST(DelayReadings, AWaysReadingsCountOnlyWhenTheyAgree) {
    using Readings = std::vector<std::optional<double>>;
    struct Case {
        const char* what;
        Readings readings;
        std::optional<double> agreed;
    };
    // Readings 0.1 ms apart agree and those 0.5 ms apart do not, even when two of the three are
    // identical. Two that agree give their midpoint: 1.0 and 1.1 ms make 1.05 ms. A failed or
    // negative reading is dropped first, and a single one left over is not enough.
    const std::vector<Case> cases{
        {"three close readings: their median", {1.0e-3, 1.05e-3, 0.98e-3}, 1.0e-3},
        {"two close readings and a failed one", {1.0e-3, std::nullopt, 1.1e-3}, 1.05e-3},
        {"two readings a millisecond apart", {1.0e-3, 2.0e-3, std::nullopt}, std::nullopt},
        {"one outlier among three", {1.0e-3, 1.0e-3, 1.5e-3}, std::nullopt},
        {"a single reading", {std::nullopt, std::nullopt, 1.0e-3}, std::nullopt},
        {"none", {}, std::nullopt},
        {"a negative reading does not count", {-1.0e-3, 2.0e-3, 2.0e-3}, 2.0e-3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<double> agreed = agreedReading(c.readings);
        // Must be fatal: the comparison below dereferences the expected value whenever a reading
        // was agreed.
        ASSERT_EQ(agreed.has_value(), c.agreed.has_value());
        if (agreed) {
            EXPECT_NEAR(*agreed, *c.agreed, 1e-12);
        }
    }
}

// With agreed readings for every way the delays follow them; one way without them leaves the phase.
TEST(DelayReadings, EveryWayReadAlignsTheReadingsElseThePhaseDecides) {
    const std::vector<SyntheticWay> ways = plainThreeWays({0.0, 0.0, 0.0}, {0.0, 1.5, 4.0});
    std::vector<MeasuredWay> measured = alone(ways, cutsAt(550.0, 3600.0));
    // The readings say the mid is 0.4 ms later than it is, so aligning them differs from the phase.
    const double read[] = {0.1e-3, 2.0e-3, 4.1e-3};
    // Three readings within 20 microseconds agree, and their median is exactly read[i].
    for (std::size_t i = 0; i < 3; ++i) measured[i].delayReadingsSeconds = {read[i] + 1e-5, read[i], read[i] - 1e-5};
    const AlignmentChoice byReadings = proposeAlignment(measured);
    // The way that arrives last is the reference, and the others wait for it: 4.1 - 0.1 = 4.0 ms
    // for the low way and 4.1 - 2.0 = 2.1 ms for the mid. The 0.1 ms common to all readings
    // cancels out.
    EXPECT_EQ(byReadings.referenceViaId, "agudo");
    EXPECT_NEAR(alignmentOf(byReadings, "grave").delayMs, 4.0, 0.002);
    EXPECT_NEAR(alignmentOf(byReadings, "medio").delayMs, 2.1, 0.002);
    ASSERT_EQ(byReadings.pairs.size(), 2u);
    for (const PairFinding& pair : byReadings.pairs) EXPECT_EQ(pair.path, "primeira_chegada");

    // One reading alone never agrees, so the mid has none. The low and high ways still have
    // theirs, but all pairs go back to the phase rather than mixing the two methods.
    measured[1].delayReadingsSeconds = {2.0e-3, std::nullopt, std::nullopt};
    const AlignmentChoice byPhase = proposeAlignment(measured);
    EXPECT_NEAR(alignmentOf(byPhase, "grave").delayMs, 4.0, 0.05);
    // The phase finds the true delays: 4.0 - 1.5 = 2.5 ms, where the readings gave 2.1. That gap
    // is far wider than the tolerance, so the two paths cannot be confused.
    EXPECT_NEAR(alignmentOf(byPhase, "medio").delayMs, 2.5, 0.05);
    for (const PairFinding& pair : byPhase.pairs) EXPECT_EQ(pair.path, "fase");
    const json proposal = alignmentProposalJson(byPhase);
    // Goes through the JSON and the app's reader, so the names written by the service and those
    // the app expects are checked together.
    const QList<PairSignal> told = readPairSignals(proposal);
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[0], (PairSignal{"grave", "medio", PairTimeSignal::aligned, false}));
    EXPECT_EQ(told[1], (PairSignal{"medio", "agudo", PairTimeSignal::aligned, false}));
}

// The probe's two summed takes against the ways measured alone in the same round.
class PolarityProbeTest : public ::testing::Test {
protected:
    std::vector<SyntheticWay> ways = plainThreeWays({0.0, 0.0, 0.0}, {0.0, 0.3, 0.6});
    std::vector<ProcessorWay> processor = cutsAt(550.0, 3600.0);
    PolarityProbe probe() const {
        std::vector<ProcessorWay> flipped = processor;
        // Turning over the mid alone changes its relation to both neighbours, so one extra take
        // tests both crossovers.
        flipped[1].inverted = true;
        return {summedResponse(ways, processor, SyntheticRoom{}), summedResponse(ways, flipped, SyntheticRoom{}),
                {"medio"}};
    }
};

TEST_F(PolarityProbeTest, OverturnsTheSignOfAWayWhoseOwnCaptureCameOutInverted) {
    std::vector<MeasuredWay> measured = alone(ways, processor);
    // Only the capture is turned over. The summed takes come from the unchanged ways, so they
    // still hold the true polarity.
    measured[1].response = turnedOver(measured[1].response);
    EXPECT_FALSE(playTogether(ways, proposeAlignment(measured))) << "the bad capture alone misleads the proposal";
    const std::vector<ProbeFinding> findings = probeFindings(measured, probe());
    // One finding per crossover, in order. Both overturn because the faulty capture belongs to
    // both pairs.
    EXPECT_EQ(findings, (std::vector<ProbeFinding>{ProbeFinding::overturns, ProbeFinding::overturns}));
    const AlignmentChoice choice = proposeAlignment(measured, findings);
    EXPECT_TRUE(playTogether(ways, choice));
    for (const PairFinding& pair : choice.pairs) EXPECT_FALSE(pair.polarityInconclusive);
}

TEST_F(PolarityProbeTest, AgreesWithGoodCapturesAndCannotTellFromTwoEqualTakes) {
    const std::vector<MeasuredWay> measured = alone(ways, processor);
    const std::vector<ProbeFinding> findings = probeFindings(measured, probe());
    EXPECT_EQ(findings, (std::vector<ProbeFinding>{ProbeFinding::agrees, ProbeFinding::agrees}));
    EXPECT_TRUE(playTogether(ways, proposeAlignment(measured, findings)));

    PolarityProbe same = probe();
    // Two identical takes hold no difference to judge by, whatever the captures say.
    same.flipped = same.reference;
    const std::vector<ProbeFinding> blind = probeFindings(measured, same);
    EXPECT_EQ(blind, (std::vector<ProbeFinding>{ProbeFinding::inconclusive, ProbeFinding::inconclusive}));
    const AlignmentChoice choice = proposeAlignment(measured, blind);
    EXPECT_TRUE(playTogether(ways, choice)) << "the phase decides what the probe could not";
    const QList<PairSignal> told = readPairSignals(alignmentProposalJson(choice));
    ASSERT_EQ(told.size(), 2);
    // The proposal is right here because the captures are good, yet both pairs must still tell the
    // app that the probe settled nothing.
    EXPECT_TRUE(told[0].polarityInconclusive && told[1].polarityInconclusive);

    PolarityProbe unsplit = probe();
    // With all three ways listed as flipped, no pair has changed its relation, so neither counts
    // as probed. The takes themselves stay as they were; only the list decides this.
    unsplit.flippedViaIds = {"grave", "medio", "agudo"};
    EXPECT_EQ(probeFindings(measured, unsplit), (std::vector<ProbeFinding>{ProbeFinding::notProbed, ProbeFinding::notProbed}));
}

// A way left inverted after the stages: the check names it, and only the sum measured with it turned
// over proves it.
TEST(InversionCheck, NamesTheInvertedWayAndOnlyABetterSumProvesIt) {
    const std::vector<SyntheticWay> ways = plainThreeWays({0.0, 0.0, 0.0}, {0.0, 0.0, 0.0});
    std::vector<ProcessorWay> processor = cutsAt(550.0, 3600.0);
    const std::vector<CrossoverPoint> points{{"grave", "medio", 550.0}, {"medio", "agudo", 3600.0}};
    const TonalTarget flat;
    const Response good = summedResponse(ways, processor, SyntheticRoom{});
    // The baseline has to pass first, or the failure below could not be put down to the inversion.
    ASSERT_TRUE(verifySum(good, flat, points).passed);
    EXPECT_EQ(inversionToApply(alone(ways, processor), good, flat, points), std::nullopt) << "a passing sum asks nothing";

    // Set on the processor, so the sum and the captures of the single ways taken from here on both
    // contain the inverted mid.
    processor[1].inverted = true;
    const Response bad = summedResponse(ways, processor, SyntheticRoom{});
    const Verification before = verifySum(bad, flat, points);
    ASSERT_FALSE(before.passed);
    // With the mid opposed to its neighbours, the ways cancel where they overlap, which shows up
    // as a deep dip at a crossover.
    EXPECT_GT(deepestDipDb(before), 6.0);
    EXPECT_EQ(inversionToApply(alone(ways, processor), bad, flat, points), "medio");
    // The sum taken before the inversion doubles as the one measured after turning the mid back.
    // Proof needs the earlier dip and a new sum to set against it, not just the name of a suspect.
    EXPECT_TRUE(inversionProven(deepestDipDb(before), verifySum(good, flat, points)));
    EXPECT_FALSE(inversionProven(deepestDipDb(before), verifySum(bad, flat, points))) << "the same sum proves nothing";
}

}  // namespace
}  // namespace quorvalen::alignment_service
