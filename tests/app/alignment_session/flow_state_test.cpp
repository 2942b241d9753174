/*
 * Pins down the flow state of an alignment session as a plain value: what a round consists of,
 * which item is current, when the round is complete and when a capture is allowed. States are
 * built with copyWith from a default one, and the queries derive their answers from the ways, the
 * engine kind, the purpose and the way index. The last part covers the labels shown for ways,
 * which depend on the active language.
 */
#include <gtest/gtest.h>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/models/ai_alignment_flow_state.h"

namespace quorvalen {
namespace {

using Step = AiAlignmentStep;

// Ids count from v0, so the id v2 belongs to the third way; the tests below rely on this order.
QList<AiViaConfig> ways(int count) {
    QList<AiViaConfig> vias;
    for (int i = 0; i < count; ++i) vias.append({QStringLiteral("v%1").arg(i), QStringLiteral("role"), {}, {i}});
    return vias;
}

// A state with only the fields that decide the shape of a round; step, index and captures keep
// their defaults.
AiAlignmentFlowState round(int wayCount, AlignmentEngineKind engine, const char* purpose,
                           bool probesAfterVias = false, bool provesByInversion = false) {
    return AiAlignmentFlowState{}.copyWith({.vias = ways(wayCount),
                                            .engineKind = engine,
                                            .measurementPurpose = QString::fromLatin1(purpose),
                                            .provesByInversion = provesByInversion,
                                            .probesPolarityAfterVias = probesAfterVias});
}

// Only the id is set, enough to tell one capture from another after a copy.
ViaCapture captureOf(const char* id) {
    ViaCapture capture;
    capture.id = QString::fromLatin1(id);
    return capture;
}

AiAlignmentFlowState at(const AiAlignmentFlowState& state, int index) { return state.copyWith({.viaIndex = index}); }

TEST(FlowStateTest, InitialValues) {
    const AiAlignmentFlowState state;
    EXPECT_EQ(state.step, Step::loading);
    EXPECT_EQ(state.engineKind, AlignmentEngineKind::interface);
    EXPECT_EQ(state.measurementPurpose, "set_a");
    EXPECT_EQ(state.capture, CaptureProgress::plain(CapturePhase::idle));
    EXPECT_EQ(state.levelAutoStatus, AutoLevelStatus::off);
    EXPECT_EQ(state.mic, MicSelection{});
    // The optionals are joined with ||, so the check fails as soon as one of them holds a value.
    EXPECT_FALSE(state.session || state.summedCapture || state.latestFrame || state.errorMessage);
    EXPECT_TRUE(state.vias.isEmpty() && state.captures.isEmpty() && state.errorDetails.isEmpty());
    EXPECT_FALSE(state.isLive || state.busy || state.isDemo || state.needsLabelConfirmation);
}

// The total is the isolated ways, plus two if the round has probe takes, plus one if it has a
// summed capture.
TEST(FlowStateTest, RoundShapeFollowsEngineAndPurpose) {
    const auto I = AlignmentEngineKind::interface;
    const auto S = AlignmentEngineKind::sweep;
    struct Case {
        const char* name;
        AiAlignmentFlowState state;
        bool polarityProbe, probeTakes, summed;
        int isolated, total;
    };
    // Three ways with the probe after them give 3 + 2 = 5 captures. The same ways in a sweep set_b
    // give 0 + 2 = 2, as the probe replaces the isolated ways. An interface set_c gives 3 + 1 = 4,
    // but proof by inversion drops both the ways and the sum and leaves 2.
    const Case cases[] = {
        {"three ways set_a", round(3, I, "set_a"), false, false, false, 3, 3},
        {"probe after the ways", round(3, I, "set_a", true), false, true, false, 3, 5},
        {"sweep set_a", round(3, S, "set_a"), false, false, false, 3, 3},
        {"sweep set_b", round(3, S, "set_b"), true, true, false, 0, 2},
        {"interface set_b", round(3, I, "set_b"), false, false, false, 3, 3},
        {"sweep set_c", round(3, S, "set_c"), false, false, true, 0, 1},
        {"interface set_c", round(3, I, "set_c"), false, false, true, 3, 4},
        {"proof by inversion set_c", round(3, I, "set_c", false, true), true, true, false, 0, 2},
        {"no ways set_a", round(0, I, "set_a"), false, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.state.usesPolarityProbe(), c.polarityProbe);
        EXPECT_EQ(c.state.hasProbeTakes(), c.probeTakes);
        EXPECT_EQ(c.state.includesSummed(), c.summed);
        EXPECT_EQ(c.state.isolatedViaCount(), c.isolated);
        EXPECT_EQ(c.state.totalCaptures(), c.total);
    }
}

TEST(FlowStateTest, CurrentItemOfTheRound) {
    const auto I = AlignmentEngineKind::interface;
    const auto S = AlignmentEngineKind::sweep;
    // Five items: indexes 0 to 2 are the ways, 3 is the reference take and 4 the flipped one.
    // Index 5 and index -1 lie outside the round and must give nothing, not a neighbouring item.
    const AiAlignmentFlowState probe = round(3, I, "set_a", true);
    EXPECT_EQ(at(probe, 2).currentVia()->id, "v2");
    EXPECT_FALSE(at(probe, 2).currentProbeTake());
    EXPECT_EQ(at(probe, 3).currentProbeTake(), ProbeTake::reference);
    EXPECT_FALSE(at(probe, 3).currentVia());
    EXPECT_EQ(at(probe, 4).currentProbeTake(), ProbeTake::flipped);
    EXPECT_FALSE(at(probe, 5).currentProbeTake());
    EXPECT_FALSE(at(probe, -1).currentVia());

    // No isolated ways here, so the probe takes start at index 0 instead of after the third way.
    const AiAlignmentFlowState sweepB = round(3, S, "set_b");
    EXPECT_FALSE(sweepB.currentVia());
    EXPECT_EQ(sweepB.currentProbeTake(), ProbeTake::reference);

    // For the sweep the sum is the only item and is current at index 0; for the interface it
    // follows the three ways, at index 3.
    EXPECT_TRUE(round(3, S, "set_c").isCapturingSummed());
    const AiAlignmentFlowState summed = round(3, I, "set_c");
    EXPECT_FALSE(at(summed, 2).isCapturingSummed());
    EXPECT_TRUE(at(summed, 3).isCapturingSummed());
    // The index alone does not make the sum current: set_a has no summed capture, so index 3 is
    // just past its end.
    EXPECT_FALSE(at(round(3, I, "set_a"), 3).isCapturingSummed());
}

TEST(FlowStateTest, CapturedCountCompletesTheRound) {
    // Two ways and two probe takes, so four captures complete this round.
    AiAlignmentFlowState state = round(2, AlignmentEngineKind::interface, "set_a", true);
    EXPECT_FALSE(state.allCaptured());
    // The captures are empty objects: their presence in the maps is what counts. Two ways and one
    // take make 3 of 4.
    state = state.copyWith({.captures = QMap<QString, ViaCapture>{{"v0", {}}, {"v1", {}}},
                            .probeCaptures = QMap<ProbeTake, ViaCapture>{{ProbeTake::reference, {}}}});
    EXPECT_EQ(state.capturedCount(), 3);
    EXPECT_FALSE(state.isRoundComplete());
    state = state.copyWith({.probeCaptures = QMap<ProbeTake, ViaCapture>{{ProbeTake::reference, {}},
                                                                        {ProbeTake::flipped, {}}}});
    EXPECT_TRUE(state.isRoundComplete());

    // A sweep set_c needs no ways, so its single summed capture gives 1 of 1.
    const AiAlignmentFlowState summed =
        round(0, AlignmentEngineKind::sweep, "set_c").copyWith({.summedCapture = ViaCapture{}});
    EXPECT_EQ(summed.capturedCount(), 1);
    EXPECT_TRUE(summed.isRoundComplete());
    // Zero captured equals zero wanted here, yet such a round must not count as complete, or a
    // session without ways would pass for measured.
    EXPECT_FALSE(round(0, AlignmentEngineKind::interface, "set_a").isRoundComplete()) << "nothing to capture";
}

// Positions count from zero and the odd ones are flipped: of five ways v1 and v3, and of a single
// way none.
TEST(FlowStateTest, ProbeFlipsEverySecondWay) {
    EXPECT_TRUE(round(1, AlignmentEngineKind::sweep, "set_b").probeFlippedViaIds().isEmpty());
    EXPECT_EQ(round(2, AlignmentEngineKind::sweep, "set_b").probeFlippedViaIds(), QStringList{"v1"});
    EXPECT_EQ(round(5, AlignmentEngineKind::sweep, "set_b").probeFlippedViaIds(), (QStringList{"v1", "v3"}));
}

TEST(FlowStateTest, CopyKeepsWhatIsNotGivenAndClearsWin) {
    AlignmentTfFrame frame;
    frame.frequenciesHz = {100.0};
    // Fills fields of different kinds, so that the copies below show both what is carried over and
    // what is cleared.
    const AiAlignmentFlowState full = round(2, AlignmentEngineKind::sweep, "set_b").copyWith({
        .step = Step::measuring,
        .summedCapture = captureOf("sum"),
        .isLive = true,
        .latestFrame = frame,
        .latestLevel = AlignmentLevelFrame{},
        .levelReading = LevelSetupReading{-20.0, std::nullopt, false},
        .levelMasterDb = -53.0,
        .prepZeroedChannels = 4,
        .settling = CurveSettling{0.5, false, false},
        .errorMessage = QStringLiteral("old"),
        .errorDetails = QStringList{"a"},
    });

    // An empty change must carry everything over, the set optionals included.
    const AiAlignmentFlowState same = full.copyWith({});
    EXPECT_EQ(same.step, Step::measuring);
    EXPECT_EQ(same.vias, full.vias);
    EXPECT_EQ(same.summedCapture->id, "sum");
    EXPECT_EQ(same.levelMasterDb, -53.0);
    EXPECT_EQ(same.prepZeroedChannels, 4);
    EXPECT_EQ(same.errorDetails, QStringList{"a"});

    // Four fields get a new value and their clear flag in the same call; the flag must win, so the
    // new value is not stored either.
    const AiAlignmentFlowState cleared = full.copyWith({.summedCapture = captureOf("new"),
                                                        .latestFrame = frame,
                                                        .levelMasterDb = -40.0,
                                                        .errorMessage = QStringLiteral("new"),
                                                        .clearSummedCapture = true,
                                                        .clearLatestFrame = true,
                                                        .clearLatestLevel = true,
                                                        .clearLevelReading = true,
                                                        .clearLevelMasterDb = true,
                                                        .clearError = true});
    EXPECT_FALSE(cleared.summedCapture);
    EXPECT_FALSE(cleared.latestFrame);
    EXPECT_FALSE(cleared.settling) << "clearing the frame clears its settling";
    EXPECT_FALSE(cleared.latestLevel);
    EXPECT_FALSE(cleared.levelReading);
    EXPECT_FALSE(cleared.levelMasterDb);
    EXPECT_FALSE(cleared.errorMessage);
    EXPECT_TRUE(cleared.errorDetails.isEmpty());
    EXPECT_EQ(cleared.prepZeroedChannels, 4) << "only the named fields are cleared";
    EXPECT_TRUE(cleared.isLive);

    // copyWith returns a new state, so one that is already held elsewhere does not change under
    // its reader.
    EXPECT_EQ(full.summedCapture->id, "sum") << "the original state stays";
    EXPECT_EQ(full.errorMessage, "old");
}

TEST(FlowStateTest, RestartKeepsOnlyWaysAndGuidance) {
    MicrophoneGuidance guidance;
    guidance.posicionamentoPt = QStringLiteral("1 m");
    // Everything set here except the ways and the microphone guidance belongs to the running
    // session and must be gone after the restart.
    const AiAlignmentFlowState running = round(3, AlignmentEngineKind::sweep, "set_c").copyWith({
        .step = Step::measuring,
        .viaIndex = 2,
        .isLive = true,
        .micGuidanceByViaCount = QMap<int, MicrophoneGuidance>{{3, guidance}},
        .isDemo = true,
        .errorDetails = QStringList{"x"},
    });
    const AiAlignmentFlowState fresh = running.restartedAt(Step::config, QStringLiteral("Could not keep the gains"));
    EXPECT_EQ(fresh.step, Step::config);
    EXPECT_EQ(fresh.errorMessage, "Could not keep the gains");
    EXPECT_TRUE(fresh.errorDetails.isEmpty());
    EXPECT_EQ(fresh.vias, running.vias);
    EXPECT_EQ(fresh.micGuidance()->posicionamentoPt, "1 m");
    // Engine kind and purpose return to their defaults, although the running state was a sweep on
    // set_c.
    EXPECT_EQ(fresh.engineKind, AlignmentEngineKind::interface);
    EXPECT_EQ(fresh.measurementPurpose, "set_a");
    EXPECT_EQ(fresh.viaIndex, 0);
    EXPECT_FALSE(fresh.isLive || fresh.isDemo);
    // Without a message the error stays empty; it is not filled with a placeholder.
    EXPECT_FALSE(running.restartedAt(Step::terminated).errorMessage);
}

TEST(FlowStateTest, MicGuidanceIsTheEntryForTheWayCount) {
    MicrophoneGuidance two;
    two.distanciaMinM = 1.0;
    // The map has an entry for two ways only. The lookup follows the current number of ways, so
    // the copy with three ways finds nothing.
    const AiAlignmentFlowState state = round(2, AlignmentEngineKind::interface, "set_a")
                                           .copyWith({.micGuidanceByViaCount = QMap<int, MicrophoneGuidance>{{2, two}}});
    EXPECT_EQ(state.micGuidance()->distanciaMinM, 1.0);
    EXPECT_FALSE(state.copyWith({.vias = ways(3)}).micGuidance());
}

TEST(FlowStateTest, CanCaptureNeedsLiveAndReadiness) {
    AlignmentTfFrame frame;
    frame.frequenciesHz = {100.0, 200.0};
    frame.coherence = {0.9, 0.9};
    frame.meanCoherence = 0.9;
    frame.capturable = true;
    AlignmentLevelFrame level;
    level.measurementDbfs = -30.0;
    level.referenceReady = true;
    // Everything a capture needs except the live flag, so each check below changes one condition
    // at a time.
    const AiAlignmentFlowState ready = round(1, AlignmentEngineKind::sweep, "set_a")
                                           .copyWith({.latestFrame = frame, .latestLevel = level, .frameStable = true});
    ASSERT_TRUE(ready.captureReadiness().isReady());
    EXPECT_FALSE(ready.canCapture()) << "not live";
    EXPECT_TRUE(ready.copyWith({.isLive = true}).canCapture());
    // The whole level frame is replaced, and at -56 dBFS the signal level is the first criterion
    // reported as pending.
    const AiAlignmentFlowState quiet =
        ready.copyWith({.isLive = true, .latestLevel = AlignmentLevelFrame{.measurementDbfs = -56.0}});
    EXPECT_EQ(quiet.captureReadiness().firstPending(), CaptureCriterion::signalLevel);
    EXPECT_FALSE(quiet.canCapture());
    // Being live is not enough: without a frame there is no curve to store.
    EXPECT_FALSE(ready.copyWith({.isLive = true, .clearLatestFrame = true}).canCapture());
}

// The test below switches the active locale, so the cache is cleared afterwards to keep the last
// language from reaching later tests.
class ViaLabelTest : public ::testing::Test {
protected:
    void TearDown() override { clearActiveLocaleCache(); }
};

TEST_F(ViaLabelTest, LabelsByPositionInEveryLanguage) {
    const QList<AiViaConfig> vias = ways(3);
    const std::pair<const char*, const char*> languages[] = {{"en", "Way "}, {"es", "Vía "}, {"pt", "Via "}};
    for (const auto& [tag, word] : languages) {
        syncActiveLocale(AppLocale::fromTag(tag));
        // The Spanish word holds a non-ASCII letter, which would come out wrong if its UTF-8 bytes
        // were read as Latin-1.
        const QString w = QString::fromUtf8(word);
        EXPECT_EQ(viaLabelAt(0), w + "1") << tag;
        EXPECT_EQ(viaLabel(vias, "v0"), w + "1") << tag;
        // Labels follow the order of the given ids, not that of the ways: v2 becomes number 3 and
        // comes first. The id sub matches no way and is shown as it is.
        EXPECT_EQ(viaLabels(vias, {"v2", "sub", "v1"}), w + "3, sub, " + w + "2") << tag;
    }
    syncActiveLocale(AppLocale::fromTag("en"));
    EXPECT_EQ(viaLabel(vias, "unknown"), "unknown");
    EXPECT_EQ(viaLabel({{"a", "", {}, {}}, {"a", "", {}, {}}}, "a"), "Way 1") << "the first way with the id";
    EXPECT_EQ(viaLabels(vias, {}), "");
}

}  // namespace
}  // namespace quorvalen
