#include <gtest/gtest.h>

#include <cmath>

#include "screens/ai_alignment/services/frame_stability.h"

using namespace quorvalen;

namespace {

AlignmentTfFrame frameOf(QList<double> freqs, QList<double> mags, QList<double> coh, QList<double> phase = {}) {
    AlignmentTfFrame f;
    f.frequenciesHz = std::move(freqs);
    f.magnitudeDb = std::move(mags);
    f.coherence = std::move(coh);
    f.phaseDeg = phase.isEmpty() ? QList<double>(f.magnitudeDb.size(), 0.0) : std::move(phase);
    return f;
}

}  // namespace

TEST(FrameStability, ToleranceByFrequency) {
    const struct {
        double hz, db;
    } cases[] = {{50, 4.0}, {200, 4.0}, {350, 2.4}, {500, 0.8}, {8000, 0.8}};
    for (const auto& c : cases) EXPECT_NEAR(FrameStability::toleranceDbAt(c.hz), c.db, 1e-12) << c.hz;
}

TEST(FrameStability, TwoStableStepsAfterAFirstFrame) {
    FrameStability s;
    const QList<double> hz{100, 350, 1000};
    EXPECT_FALSE(s.feed(frameOf(hz, {0, 0, 0}, {0.9, 0.9, 0.9})));
    // Mean of 3.9/4, 2.3/2.4, 0.7/0.8: within tolerance.
    EXPECT_FALSE(s.feed(frameOf(hz, {3.9, 2.3, 0.7}, {0.9, 0.9, 0.9})));
    EXPECT_TRUE(s.feed(frameOf(hz, {3.9, 2.3, 0.7}, {0.9, 0.9, 0.9})));
    EXPECT_TRUE(s.feed(frameOf(hz, {3.9, 2.3, 0.7}, {0.9, 0.9, 0.9})));
    // A jump of 2 dB above 500 Hz outweighs the others.
    EXPECT_FALSE(s.feed(frameOf(hz, {3.9, 2.3, 3.1}, {0.9, 0.9, 0.9})));
    EXPECT_FALSE(s.feed(frameOf(hz, {3.9, 2.3, 3.1}, {0.9, 0.9, 0.9})));
    EXPECT_TRUE(s.feed(frameOf(hz, {3.9, 2.3, 3.1}, {0.9, 0.9, 0.9})));

    // Coherence below 0.5 everywhere resets the count; so do a new bin count and reset().
    EXPECT_FALSE(s.feed(frameOf(hz, {3.9, 2.3, 3.1}, {0.4, 0.1, 0.0})));
    EXPECT_FALSE(s.feed(frameOf(hz, {3.9, 2.3, 3.1}, {0.9, 0.9, 0.9})));
    EXPECT_FALSE(s.feed(frameOf(hz, {3.9, 2.3, 3.1}, {0.9, 0.9, 0.9})));  // previous frame had no coherent bin
    EXPECT_TRUE(s.feed(frameOf(hz, {3.9, 2.3, 3.1}, {0.9, 0.9, 0.9})));
    EXPECT_FALSE(s.feed(frameOf({100, 200}, {0, 0}, {0.9, 0.9})));
    s.reset();
    EXPECT_FALSE(s.feed(frameOf({100, 200}, {0, 0}, {0.9, 0.9})));
}

TEST(FrameStability, WithoutFrequenciesEveryBinUsesTheTightTolerance) {
    FrameStability s;
    s.feed(frameOf({}, {0, 0}, {0.9, 0.9}));
    EXPECT_FALSE(s.feed(frameOf({}, {0.9, 0.9}, {0.9, 0.9})));  // 0.9 / 0.8 > 1 even at low bins
    EXPECT_FALSE(s.feed(frameOf({}, {1.6, 1.6}, {0.9, 0.9})));
    EXPECT_TRUE(s.feed(frameOf({}, {2.3, 2.3}, {0.9, 0.9})));
}

TEST(AccumulatedStability, ProgressSettlingAndCeiling) {
    EXPECT_EQ(AccumulatedStability::frameCeiling(), 75);

    AccumulatedStability low;
    const QList<double> incoherent{0.2, 0.4, 0.49};
    for (int n : {1, 30, 75, 90}) {
        const CurveSettling r = low.feed(incoherent, n);
        EXPECT_NEAR(r.progress, std::min(n / 75.0, 1.0), 1e-12) << n;
        EXPECT_FALSE(r.settled);
        EXPECT_EQ(r.atCeiling, n >= 75);
    }
    EXPECT_FALSE(AccumulatedStability::judgesAnyPointOf(incoherent));
    EXPECT_TRUE(AccumulatedStability::judgesAnyPointOf({0.1, 0.5}));

    // Full coherence moves 0 dB: settles after two distinct frame counts; a repeated count changes nothing.
    AccumulatedStability full;
    EXPECT_FALSE(full.feed({1.0, 1.0}, 3).settled);
    EXPECT_FALSE(full.feed({1.0, 1.0}, 3).settled);
    const CurveSettling r = full.feed({1.0, 1.0}, 4);
    EXPECT_TRUE(r.settled);
    EXPECT_DOUBLE_EQ(r.progress, 1.0);

    // c = 0.9 at n = 10: K * sqrt(0.1 / 18) = 0.7305 dB, settled now; progress (0.8 / 0.7305)^2 capped.
    AccumulatedStability mid;
    const CurveSettling m = mid.feed({0.9}, 5);  // 1.033 dB: not settled
    EXPECT_NEAR(m.progress, std::pow(0.8 / (9.800976915283368 * std::sqrt(0.1 / 9.0)), 2), 1e-9);
    EXPECT_FALSE(mid.feed({0.9}, 10).settled);
    EXPECT_TRUE(mid.feed({0.9}, 11).settled);
    // Infinite movement when no frame was summed.
    EXPECT_DOUBLE_EQ(AccumulatedStability().feed({0.9}, 0).progress, 0.0);
}

TEST(AccumulatedStability, AtCeilingOnlyAnAlreadySettledEstimateKeepsGrowing) {
    // One settled step before the ceiling is not enough: at the ceiling the count drops to 0 and stays.
    AccumulatedStability late;
    late.feed({0.99}, 74);
    for (int n : {75, 76}) EXPECT_FALSE(late.feed({0.99}, n).settled) << n;
    // A settled count of 0 at the ceiling stays 0 whatever the coherence.
    AccumulatedStability fresh;
    for (int n : {75, 76, 77, 78}) {
        const CurveSettling r = fresh.feed({1.0}, n);
        EXPECT_FALSE(r.settled) << n;
        EXPECT_TRUE(r.atCeiling);
    }
    AccumulatedStability early;
    early.feed({0.99}, 70);
    early.feed({0.99}, 71);
    for (int n : {75, 80, 90}) EXPECT_TRUE(early.feed({0.99}, n).settled) << n;
}

TEST(AverageAlignmentFrames, EnergyMagnitudeWeightedPhaseAndRuler) {
    AlignmentTfFrame a = frameOf({100, 1000}, {0.0, -6.0}, {0.8, 0.0}, {10.0, 170.0});
    AlignmentTfFrame b = frameOf({100, 1000}, {10.0, -6.0}, {0.4, 0.0}, {-10.0, -170.0});
    a.repeatRulerDb = 1.5;
    b.capturable = true;
    const AlignmentTfFrame odd = frameOf({100}, {40.0}, {1.0});  // another bin count: left out

    const AlignmentTfFrame avg = averageAlignmentFrames({a, odd, b});
    EXPECT_NEAR(avg.magnitudeDb[0], 10 * std::log10(5.5), 1e-9);  // 7.40 dB
    EXPECT_NEAR(avg.magnitudeDb[1], -6.0, 1e-9);
    EXPECT_NEAR(avg.coherence[0], 0.6, 1e-12);
    EXPECT_NEAR(avg.meanCoherence, 0.3, 1e-12);
    // Weights 0.8 and 0.4: atan2(0.4 sin 10, 1.2 cos 10).
    EXPECT_NEAR(avg.phaseDeg[0], std::atan2(0.4 * std::sin(10 * M_PI / 180), 1.2 * std::cos(10 * M_PI / 180)) * 180 / M_PI,
                1e-9);
    // Coherence 0 everywhere still gives a phase: equal weights around 180 degrees.
    EXPECT_NEAR(std::abs(avg.phaseDeg[1]), 180.0, 1e-9);
    EXPECT_EQ(avg.repeatRulerDb, 1.5);
    EXPECT_TRUE(avg.capturable);
    EXPECT_EQ(avg.frequenciesHz, b.frequenciesHz);
}

TEST(AverageAlignmentFrames, FewerThanTwoMatchingFramesGiveTheLastOne) {
    AlignmentTfFrame last = frameOf({100, 200}, {1, 2}, {0.5, 0.5});
    last.spectra = FrameSpectra{{Complex{1, 0}}, {Complex{1, 0}}};
    for (const QList<AlignmentTfFrame>& window :
         {QList<AlignmentTfFrame>{last}, QList<AlignmentTfFrame>{frameOf({1}, {9}, {1}), last},
          QList<AlignmentTfFrame>{frameOf({1, 2}, {9, 9}, {1}), last}}) {
        const AlignmentTfFrame out = averageAlignmentFrames(window);
        EXPECT_EQ(out.magnitudeDb, last.magnitudeDb);
        EXPECT_TRUE(out.spectra.has_value());
    }
}
