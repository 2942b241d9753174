/*
 * Checks when a measurement may be captured. CaptureReadiness::from takes the engine kind, a curve
 * frame, a level frame, the curve's settling and a stability flag, and answers per criterion, as a
 * list of what is pending and as one verdict. A criterion can fail without blocking, so the tests
 * look at the single answers and the verdict separately. The noise gate for quiet levels is tested
 * by itself first, because its floor explains the signal-level cases.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "screens/ai_alignment/models/alignment_frames.h"
#include "screens/ai_alignment/models/capture_readiness.h"
#include "utils/vu_levels.h"

namespace quorvalen {
namespace {

using C = CaptureCriterion;

// Both bands get the same coherence as the mean, so the frame gives one answer whichever of the
// two the code reads.
AlignmentTfFrame capturableFrame(double meanCoherence) {
    AlignmentTfFrame frame;
    frame.frequenciesHz = {100.0, 200.0};
    frame.coherence = {meanCoherence, meanCoherence};
    frame.meanCoherence = meanCoherence;
    frame.capturable = true;
    return frame;
}

AlignmentLevelFrame level(double dbfs, bool referenceReady = true, bool clipped = false) {
    AlignmentLevelFrame frame;
    frame.measurementDbfs = dbfs;
    frame.referenceReady = referenceReady;
    frame.clipped = clipped;
    return frame;
}

TEST(VuNoiseGateTest, ClampsAndGatesQuietLevels) {
    // The gate sits between -56 and -55: below it a level drops to the floor of -60, above it the
    // level passes unchanged up to 0. Values that are not finite also give the floor, even
    // positive infinity, so a broken reading cannot pass for a loud signal.
    const std::vector<std::pair<double, double>> cases = {
        {NAN, -60.0},   {-INFINITY, -60.0}, {INFINITY, -60.0}, {-80.0, -60.0}, {-56.0, -60.0},
        {-55.0, -55.0}, {-12.5, -12.5},     {3.0, 0.0},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(applyVuNoiseGateDbfs(in), out) << in;
}

TEST(CaptureReadinessTest, WithoutFramesOnlyClippingIsMet) {
    // Null frames are valid input. Clipping counts as met because no level frame reports it, and
    // the pending list leaves out the unmet reference and coherence, which are not on the sweep's
    // checklist.
    const CaptureReadiness none =
        CaptureReadiness::from(AlignmentEngineKind::sweep, nullptr, nullptr, std::nullopt, false);
    for (C criterion : {C::warmup, C::reference, C::coherence, C::signalLevel}) EXPECT_FALSE(none.passed(criterion));
    EXPECT_TRUE(none.passed(C::clipping));
    EXPECT_EQ(none.pending(), (QList<C>{C::warmup, C::signalLevel}));
    EXPECT_EQ(none.firstPending(), C::warmup);
}

TEST(CaptureReadinessTest, BlockingCriteriaFollowTheEngineAndTheSettling) {
    struct Case {
        const char* name;
        AlignmentEngineKind engine;
        double coherence;
        double levelDbfs;
        bool referenceReady, clipped;
        std::optional<CurveSettling> settling;
        bool stable;
        bool ready;
        std::optional<C> firstPending;
    };
    const auto I = AlignmentEngineKind::interface;
    const auto S = AlignmentEngineKind::sweep;
    // The two settlings differ in their last flag alone; with it set, the curve no longer has to
    // be stable.
    const CurveSettling unsettled{0.4, false, false};
    const CurveSettling ceiling{0.4, false, true};
    // -55 passes the noise gate but is still refused while -50 is accepted, so the limit for the
    // signal level lies between them, above the gate's own. The sweep row without a reference and
    // with clipping is ready, since neither blocks that engine.
    const std::vector<Case> cases = {
        {"-56 dBFS is gated", S, 0.9, -56.0, true, false, std::nullopt, false, false, C::signalLevel},
        {"-55 dBFS is too quiet", S, 0.9, -55.0, true, false, std::nullopt, false, false, C::signalLevel},
        {"-50 dBFS passes", S, 0.9, -50.0, true, false, std::nullopt, false, true, std::nullopt},
        {"above 0 counts as 0", S, 0.9, 6.0, true, false, std::nullopt, false, true, std::nullopt},
        {"sweep ignores clipping", S, 0.9, -20.0, false, true, std::nullopt, false, true, std::nullopt},
        {"interface needs the reference", I, 0.9, -20.0, false, false, std::nullopt, true, false, C::reference},
        {"unsettled curve needs stability", I, 0.9, -20.0, true, false, unsettled, false, false, C::stability},
        {"stable unsettled curve", I, 0.9, -20.0, true, false, unsettled, true, true, std::nullopt},
        {"ceiling reached", I, 0.9, -20.0, true, false, ceiling, false, true, std::nullopt},
        {"low coherence never blocks", I, 0.3, -20.0, true, false, std::nullopt, false, true, std::nullopt},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const AlignmentTfFrame frame = capturableFrame(item.coherence);
        const AlignmentLevelFrame levels = level(item.levelDbfs, item.referenceReady, item.clipped);
        const CaptureReadiness readiness =
            CaptureReadiness::from(item.engine, &frame, &levels, item.settling, item.stable);
        EXPECT_EQ(readiness.isReady(), item.ready);
        EXPECT_EQ(readiness.firstPending(), item.firstPending);
        // Coherence is still judged at 0.5 where it does not block: the 0.3 row fails this
        // criterion and is ready all the same.
        EXPECT_EQ(readiness.passed(C::coherence), item.coherence >= 0.5);
        EXPECT_EQ(readiness.passed(C::clipping), !item.clipped);
    }
}

TEST(CaptureReadinessTest, AFrameWithoutBandsIsNotWarm) {
    AlignmentTfFrame frame = capturableFrame(0.9);
    // The frame keeps its frequencies and its capturable flag, so that flag alone is not enough
    // for the warm-up.
    frame.coherence.clear();
    const AlignmentLevelFrame levels = level(-20.0);
    EXPECT_FALSE(CaptureReadiness::from(AlignmentEngineKind::sweep, &frame, &levels, std::nullopt, true)
                     .passed(C::warmup));
}

TEST(CaptureReadinessTest, ChecklistOrder) {
    // The order matters, as firstPending names the earliest unmet entry. Clipping is listed for
    // the sweep and missing for the interface, which lists coherence although it does not block.
    EXPECT_EQ(CaptureReadiness::orderedFor(AlignmentEngineKind::sweep), (QList<C>{C::warmup, C::signalLevel, C::clipping}));
    EXPECT_EQ(CaptureReadiness::orderedFor(AlignmentEngineKind::interface),
              (QList<C>{C::warmup, C::reference, C::coherence, C::signalLevel, C::stability}));
}

}  // namespace
}  // namespace quorvalen
