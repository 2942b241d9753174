/*
 * Feeds hand-built analyses and ruler tables to the averaging code and compares exact results,
 * with no audio involved. The order mirrors a real capture: passes give a table of pairwise
 * rulers, the table decides which passes repeat, and the kept indices mark each pass in the
 * report. Averaging is checked apart from that chain, on two analyses at a time. A ruler here is a
 * dB distance between passes, and it can be absent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "screens/ai_alignment/services/sweep_averaging.h"

using namespace quorvalen;

namespace {

// An analysis over the given bands' magnitudes and confidences.
SweepAnalysis analysisOf(std::vector<double> magnitudes, std::vector<double> confidences, double peak = -10.0) {
    SweepAnalysis a;
    // The frequencies are just 100, 200, 300 Hz and so on, one for each magnitude. The confidence
    // list is taken as given, so the caller must pass the same length.
    for (std::size_t i = 0; i < magnitudes.size(); ++i) a.frequenciesHz.push_back(100.0 * double(i + 1));
    a.magnitudeDb = std::move(magnitudes);
    a.confidence = std::move(confidences);
    a.snrDb.assign(a.magnitudeDb.size(), 20.0);
    a.peakDbfs = peak;
    // The RMS is derived from the peak, so a NaN peak makes both NaN, which the JSON test relies
    // on.
    a.rmsDbfs = peak - 10.0;
    a.noiseEstimated = true;
    return a;
}

// Both halves are filled alike because a ruler has no direction. The diagonal stays empty: a pass
// has no ruler to itself.
PairRulers table3(std::optional<double> r01, std::optional<double> r02, std::optional<double> r12) {
    PairRulers t(3, std::vector<std::optional<double>>(3));
    t[0][1] = t[1][0] = r01;
    t[0][2] = t[2][0] = r02;
    t[1][2] = t[2][1] = r12;
    return t;
}

}  // namespace

TEST(SweepAveraging, PowerMeanSpreadPenaltyAndRuler) {
    // Band 0: identical passes; band 1: 3 dB apart; band 2: 0 and -300 dB; band 3: unconfident.
    const SweepAnalysis a = analysisOf({1.0, 0.0, 0.0, 5.0}, {0.8, 0.9, 0.6, 0.2}, -12.0);
    SweepAnalysis b = analysisOf({1.0, 3.0, -300.0, -5.0}, {0.8, 0.9, 0.6, 0.2}, -8.0);
    b.clipped = true;
    b.clippedSamples = 4;
    b.latencySeconds = 0.5;
    b.noiseEstimated = false;
    const SweepAnalysis avg = averageSweepAnalyses({a, b});
    EXPECT_DOUBLE_EQ(avg.magnitudeDb[0], 1.0);
    EXPECT_DOUBLE_EQ(avg.confidence[0], 0.8);
    EXPECT_NEAR(avg.confidence[1], 0.45, 1e-12);  // halved by a 3 dB spread
    // The mean is taken over power, not dB: 0 dB is 1 and -300 dB is practically 0, so the mean is
    // 0.5, or -3.01 dB. A dB mean would give -150.
    EXPECT_NEAR(avg.magnitudeDb[2], -3.0103, 1e-4);
    // Rulers of the confident bands: 0, 3, 300 -> median 3; the unconfident band's 10 dB is left out.
    ASSERT_TRUE(avg.repeatRulerDb);
    EXPECT_DOUBLE_EQ(*avg.repeatRulerDb, 3.0);
    EXPECT_TRUE(avg.clipped);
    EXPECT_EQ(avg.clippedSamples, 4);
    // The louder peak wins, -8 over -12, while one pass without a noise estimate is enough to
    // clear the flag below.
    EXPECT_DOUBLE_EQ(avg.peakDbfs, -8.0);
    EXPECT_DOUBLE_EQ(avg.latencySeconds, 0.0);  // the first pass's
    EXPECT_FALSE(avg.noiseEstimated);
    EXPECT_NEAR(avg.confidenceMean, (avg.confidence[0] + avg.confidence[1] + avg.confidence[2] + avg.confidence[3]) / 4, 1e-12);
    // One analysis comes back as it is, without a ruler.
    EXPECT_EQ(averageSweepAnalyses({a}), a);
}

TEST(SweepAveraging, RulerIsTheUpperMiddleOfAnEvenCountAndAbsentWithoutConfidentBands) {
    const SweepAnalysis a = analysisOf({0, 0, 0, 0}, {1, 1, 1, 1});
    const SweepAnalysis b = analysisOf({0.2, 0.4, 0.9, 1.3}, {1, 1, 1, 1});
    // The differences are 0.2, 0.4, 0.9 and 1.3; index 4 / 2 picks 0.9, not the 0.65 halfway
    // between the middle two.
    EXPECT_DOUBLE_EQ(*averageSweepAnalyses({a, b}).repeatRulerDb, 0.9);
    // Identical passes give a ruler of 0, which differs from having none.
    EXPECT_DOUBLE_EQ(*averageSweepAnalyses({a, a}).repeatRulerDb, 0.0);
    const SweepAnalysis doubtful = analysisOf({0, 0}, {0.4, 0.4});
    EXPECT_FALSE(averageSweepAnalyses({doubtful, analysisOf({5, 5}, {0.5, 0.5})}).repeatRulerDb);
}

TEST(SweepAveraging, WhichPassesRepeat) {
    struct Case {
        const char* name;
        PairRulers table;
        std::vector<int> kept;
    };
    PairRulers two(2, std::vector<std::optional<double>>(2));
    PairRulers twoFar = two;
    twoFar[0][1] = twoFar[1][0] = 1.6;
    PairRulers twoClose = two;
    twoClose[0][1] = twoClose[1][0] = 1.5;
    // The limit of 1.5 dB is inclusive. With 1.0, 2.0 and 1.2 the close pairs 0-1 and 1-2 share
    // pass 1, so all three stay although 0 and 2 are 2.0 apart. An empty entry lets two passes
    // through but joins nothing among three.
    const std::vector<Case> cases = {
        {"two without a ruler repeat", two, {0, 1}},
        {"two at 1.5 dB repeat", twoClose, {0, 1}},
        {"two at 1.6 dB do not", twoFar, {}},
        {"one close pair of three", table3(1.0, 2.0, 2.5), {0, 1}},
        {"two close pairs keep all", table3(1.0, 2.0, 1.2), {0, 1, 2}},
        {"no close pair", table3(2.0, 1.6, std::nullopt), {}},
        {"absent counts as far with three", table3(std::nullopt, std::nullopt, 0.3), {1, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(sweepsThatRepeat(c.table), c.kept) << c.name;

    const PairRulers table = table3(1.0, 2.0, 2.5);
    const SweepAnalysis pass = analysisOf({0}, {1});
    // The kept list holds zero-based indices while the attempts count from 1: index 2 is missing
    // from {0, 1}, so attempt 3 is the discarded one.
    const SweepCaptureReport report{reportSweepPasses({pass, pass, pass}, {1, 2, 3}, sweepsThatRepeat(table), table), {}};
    EXPECT_FALSE(report.passes[2].inCurve);
    EXPECT_TRUE(report.hasDiscardedSweep());
}

TEST(SweepAveraging, PassReportsAndTheirJson) {
    const SweepAnalysis a = analysisOf({0, 0}, {1, 1});
    const SweepAnalysis b = analysisOf({1, 1}, {1, 1}, std::numeric_limits<double>::quiet_NaN());
    const SweepAnalysis c = analysisOf({4, 4}, {1, 1});
    const std::vector<SweepAnalysis> passes{a, b, c};
    const PairRulers rulers = pairRulersOf(passes);
    EXPECT_FALSE(rulers[0][0]);
    // Flat offsets make the rulers plain differences: 1 between a and b, 4 between a and c, 3
    // between b and c. Just the first is within the limit.
    EXPECT_DOUBLE_EQ(*rulers[0][1], 1.0);
    EXPECT_DOUBLE_EQ(*rulers[2][0], 4.0);
    const std::vector<int> kept = sweepsThatRepeat(rulers);
    EXPECT_EQ(kept, (std::vector<int>{0, 1}));
    SweepCaptureReport report{reportSweepPasses(passes, {1, 2, 3}, kept, rulers), {{-23.5}, true}};
    ASSERT_EQ(report.passes.size(), 3);
    EXPECT_EQ(report.passes[2].attempt, 3);
    EXPECT_FALSE(report.passes[2].inCurve);
    EXPECT_TRUE(report.hasDiscardedSweep());

    const std::string json = report.toSnapshotFields().dump();
    // The whole text is compared, so key order and number format count too. JSON has no NaN, so
    // the second pass shows null levels.
    EXPECT_EQ(json,
              R"({"sweepPasses":[)"
              R"({"attempt":1,"peakDbfs":-10.0,"rmsDbfs":-20.0,"latencySeconds":0.0,"confidenceMean":0.0,"rulerToOtherPassesDb":[null,1.0,4.0],"inCurve":true},)"
              R"({"attempt":2,"peakDbfs":null,"rmsDbfs":null,"latencySeconds":0.0,"confidenceMean":0.0,"rulerToOtherPassesDb":[1.0,null,3.0],"inCurve":true},)"
              R"({"attempt":3,"peakDbfs":-10.0,"rmsDbfs":-20.0,"latencySeconds":0.0,"confidenceMean":0.0,"rulerToOtherPassesDb":[4.0,3.0,null],"inCurve":false}],)"
              R"("sweepSoundCheck":{"burstRmsDbfs":[-23.5],"wasHeard":true}})");
}
