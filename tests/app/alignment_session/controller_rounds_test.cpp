/*
 * Checks which step and which flags a measurement round opens with, and what becomes of its
 * captures after a refusal. The tests put the controller into a chosen situation by writing the
 * processor side's level values and by emitting altered state, then call beginMeasurement(),
 * retryRefusedCaptures() or the weak-way raise directly. Level setup, a redo of it, a raise for a
 * weak way and plain measuring compete for the opening of a round, and the tables pin down which
 * one wins. Tests that loop over a table build the controller anew where a case would otherwise
 * inherit the last one's state.
 */
#include <gtest/gtest.h>

#include "app/alignment_session/measurement_fixture.h"

namespace quorvalen {
namespace {

using namespace testing;

class MeasurementRoundTest : public MeasurementFixture {
protected:
    // A session whose first level setup is behind it, at an alignment master of -30 dB.
    void openPastLevelSetup(AlignmentEngineKind engine, QList<AiViaConfig> vias, bool demo = false) {
        if (demo) {
            open(engine, std::move(vias), demo);
        } else {
            openAtLevelSetup(engine, std::move(vias));
        }
        // With the setup marked as done, beginMeasurement() goes on to measuring unless a redo is
        // owed. The alignment master of -30 dB is also the value from which the weak-way tests get
        // their ceiling of -24 dB.
        AlignmentProcessorSide& side = alignment->processorSide();
        side.setLevelSetupDone(true);
        side.recordClientMasterDb(-20.0);
        side.setAlignmentMasterDb(-30.0);
    }
    // Works on a copy and emits it whole, so the change goes through the controller's own state
    // path. It needs an open session, because the session is dereferenced unchecked.
    void setView(const std::function<void(AlignmentSessionView&)>& change) {
        AlignmentSessionView view = *alignment->state().session;
        change(view);
        alignment->emitChanges({.session = view});
    }
    // The fixed id "i-7" matters: the weak-way raise is tied to the session id and this interrupt
    // id, and a refusal with another id counts as a new one.
    static PendingInterrupt refusalOf(nlohmann::json refusal, QString purpose = "set_a") {
        return PendingInterrupt::fromJson(
            {{"id", "i-7"}, {"kind", "refusal"}, {"purpose", purpose.toStdString()}, {"refusal", std::move(refusal)}});
    }
    // A capture with nothing but its id, which is enough where only the kept keys are compared.
    static ViaCapture stored(const QString& id) {
        ViaCapture capture;
        capture.id = id;
        return capture;
    }
};

// A first round opens in the level setup for a real session and in measuring for a demo. The
// loopback gain is part of that setup for the interface engine but not for the sweep.
TEST_F(MeasurementRoundTest, TheRoundOpensTheLevelSetupOnceThenMeasures) {
    struct Case {
        const char* name;
        AlignmentEngineKind engine;
        bool demo;
        AiAlignmentStep step;
        bool loopback;
    };
    const std::vector<Case> cases{
        {"interface", AlignmentEngineKind::interface, false, AiAlignmentStep::levelSetup, true},
        {"sweep", AlignmentEngineKind::sweep, false, AiAlignmentStep::levelSetup, false},
        {"demo", AlignmentEngineKind::interface, true, AiAlignmentStep::measuring, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        // A demo round opens once the service's payload for it came.
        if (c.demo) script.setDemoPayload("set_a", {{"purpose", "set_a"}});
        open(c.engine, ways(2), c.demo);
        if (c.demo) ASSERT_TRUE(driveUntil([&] { return alignment->state().step != AiAlignmentStep::submitting; }));
        EXPECT_EQ(alignment->state().step, c.step);
        EXPECT_EQ(alignment->state().isSettingLoopbackGain, c.loopback);
        EXPECT_FALSE(alignment->state().isRedoingLevel);
    }
    // A later "set_a" of the same session goes straight to measuring.
    alignment->processorSide().setLevelSetupDone(true);
    // Runs on the controller of the last case, the demo one, now with its level setup marked as
    // done.
    alignment->beginMeasurement("set_a");
    EXPECT_EQ(alignment->state().step, AiAlignmentStep::measuring);
}

TEST_F(MeasurementRoundTest, AnOwedRedoOrAPendingRaiseOpensARedo) {
    openPastLevelSetup(AlignmentEngineKind::interface, ways(2));
    // The argument decides whether a redo is owed: 3 leaves nothing owed, while 2 makes the next
    // round open in the level setup.
    alignment->oweLevelRedoFor(3);
    EXPECT_FALSE(alignment->owesLevelRedo()) << "time alignment owes no redo";
    alignment->oweLevelRedoFor(2);
    alignment->beginMeasurement("set_b");
    EXPECT_EQ(alignment->state().step, AiAlignmentStep::levelSetup);
    EXPECT_TRUE(alignment->state().isRedoingLevel);
    EXPECT_FALSE(alignment->state().isRaisingForWeakVia);
    EXPECT_EQ(alignment->state().levelAutoStatus, AutoLevelStatus::adjusting);

    alignment->beginWeakViaRaise("s/i-1");
    EXPECT_TRUE(alignment->state().isRedoingLevel);
    EXPECT_TRUE(alignment->state().isRaisingForWeakVia);
    // The raise leaves the "set_b" opened above and goes back to "set_a", the round in which the
    // weak way was refused.
    EXPECT_EQ(alignment->state().measurementPurpose, "set_a");
}

TEST_F(MeasurementRoundTest, AnOwedRedoWaitsWhileTheProcessorIsLost) {
    openPastLevelSetup(AlignmentEngineKind::interface, ways(2));
    alignment->oweLevelRedoFor(1);
    // Taking the automation away from a session that had one makes the tie lost. The level cannot
    // be redone without the processor, so the round measures instead of getting stuck in the
    // setup.
    alignment->setAutomation(nullptr);
    ASSERT_EQ(alignment->tie(), ProcessorTie::lost);
    alignment->beginMeasurement("set_b");
    EXPECT_EQ(alignment->state().step, AiAlignmentStep::measuring);
}

TEST_F(MeasurementRoundTest, TheRoundFlagsFollowTheEngineTheViewAndTheChannels) {
    struct Case {
        const char* name;
        AlignmentEngineKind engine;
        bool demo;
        bool wayWithoutChannel;
        bool acceptsDelays;
        QString purpose;
        bool proves, probes, reads;
    };
    // Proving by inversion needs "set_c", the interface engine, a real session and channels on
    // each way. The polarity probe needs the same engine and channels in "set_b". Delay reading
    // also belongs to "set_b" on the interface engine, but asks for the service's consent and not
    // for channels, hence the row with probes false and reads true.
    const std::vector<Case> cases{
        {"set_c interface", AlignmentEngineKind::interface, false, false, true, "set_c", true, false, false},
        {"set_c sweep", AlignmentEngineKind::sweep, false, false, true, "set_c", false, false, false},
        {"set_c demo", AlignmentEngineKind::interface, true, false, true, "set_c", false, false, false},
        {"set_c a way without channels", AlignmentEngineKind::interface, false, true, true, "set_c", false, false, false},
        {"set_b interface", AlignmentEngineKind::interface, false, false, true, "set_b", false, true, true},
        {"set_b without delay readings", AlignmentEngineKind::interface, false, false, false, "set_b", false, true, false},
        {"set_b a way without channels", AlignmentEngineKind::interface, false, true, true, "set_b", false, false, true},
        {"set_b sweep", AlignmentEngineKind::sweep, false, false, true, "set_b", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        QList<AiViaConfig> vias = ways(2);
        if (c.wayWithoutChannel) vias[1].channels.clear();
        openPastLevelSetup(c.engine, vias, c.demo);
        setView([&](AlignmentSessionView& view) {
            view.acceptsDelayReadings = c.acceptsDelays;
            // Switched on in each case, so a false in the probes column comes from the engine, the
            // purpose or the channels.
            view.acceptsSetBPolarityProbe = true;
        });
        alignment->beginMeasurement(c.purpose);
        EXPECT_EQ(alignment->state().step, AiAlignmentStep::measuring);
        EXPECT_EQ(alignment->state().provesByInversion, c.proves);
        EXPECT_EQ(alignment->state().probesPolarityAfterVias, c.probes);
        EXPECT_EQ(alignment->state().readsDelayOfEachVia, c.reads);
    }
}

// A retry keeps the good captures only if the refusal names declared ways, concerns the purpose
// just measured and the round is no probe round. Otherwise the round starts over with no captures,
// under the refusal's purpose.
TEST_F(MeasurementRoundTest, ARetryMeasuresOnlyTheRefusedWaysWhenItCan) {
    struct Case {
        const char* name;
        QStringList culprits;
        QString purpose;
        bool probe;
        bool onlyThose;
        int viaIndex;
        QStringList kept;
    };
    // The index goes to the first way without a capture. Refusing "grave" and "agudo" leaves
    // "medio" and restarts at 0; refusing "agudo" alone leaves the first two and restarts at 2.
    const std::vector<Case> cases{
        {"two of three", {"grave", "agudo"}, "set_a", false, true, 0, {"medio"}},
        {"the last one", {"agudo"}, "set_a", false, true, 2, {"grave", "medio"}},
        {"a way not declared", {"grave", "tweeter"}, "set_a", false, false, 0, {}},
        {"another purpose", {"grave"}, "set_b", false, false, 0, {}},
        {"a probe round", {"grave"}, "set_a", true, false, 0, {}},
        {"no culprits", {}, "set_a", false, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        openPastLevelSetup(AlignmentEngineKind::interface, ways(3));
        alignment->beginMeasurement("set_a");
        QMap<QString, ViaCapture> captures;
        for (const char* id : {"grave", "medio", "agudo"}) captures.insert(id, stored(id));
        // Index 3 lies one past the last of three ways, which is how a fully captured round looks.
        alignment->emitChanges({.provesByInversion = c.probe, .viaIndex = 3, .captures = captures});
        nlohmann::json culprits = nlohmann::json::array();
        for (const QString& id : c.culprits) culprits.push_back(id.toStdString());
        setView([&](AlignmentSessionView& view) {
            view.pendingInterrupt = refusalOf({{"cause", "other"}, {"culprit_via_ids", culprits}}, c.purpose);
        });
        alignment->retryRefusedCaptures();
        settle();
        EXPECT_EQ(alignment->state().step, AiAlignmentStep::measuring);
        EXPECT_EQ(alignment->state().measurementPurpose, c.onlyThose ? "set_a" : c.purpose);
        EXPECT_EQ(alignment->state().viaIndex, c.viaIndex);
        // QMap returns its keys sorted, so the expected lists have to be in alphabetical order.
        EXPECT_EQ(alignment->state().captures.keys(), c.kept);
    }
}

TEST_F(MeasurementRoundTest, TheWeakWayRaiseHasOneCeilingAndOneChancePerSession) {
    struct Case {
        double alignment;
        std::optional<double> ceiling;
    };
    // The ceiling lies 6 dB above the alignment master but never over -12 dB: -30 gives -24, and
    // -16 would give -10 but is held at -12. From -12 upwards there is no room left, so no ceiling
    // is returned.
    for (const Case& c : std::vector<Case>{{-30.0, -24.0}, {-16.0, -12.0}, {-12.0, std::nullopt}, {-8.0, std::nullopt}}) {
        SCOPED_TRACE(c.alignment);
        alignment->processorSide().setAlignmentMasterDb(c.alignment);
        EXPECT_EQ(alignment->weakViaRaiseCeilingFromHere(), c.ceiling);
    }

    openPastLevelSetup(AlignmentEngineKind::interface, ways(2));
    // A raise is offered only when the service does not adjust the output gains itself; the
    // adjusting copy below shows the opposite case.
    setView([](AlignmentSessionView& view) { view.adjustOutputGains = false; });
    const AlignmentSessionView view = *alignment->state().session;
    const PendingInterrupt weak = refusalOf({{"cause", "weak_signal"}, {"culprit_via_ids", {"agudo"}}});
    EXPECT_TRUE(alignment->canRaiseForWeakVia(view, weak));
    EXPECT_FALSE(alignment->canRaiseForWeakVia(view, refusalOf({{"cause", "weak_signal"}}, "set_b")));
    AlignmentSessionView adjusting = view;
    adjusting.adjustOutputGains = true;
    EXPECT_FALSE(alignment->canRaiseForWeakVia(adjusting, weak));

    // The key joins the session id and the refusal's id "i-7", so the controller can later tell
    // the refusal this raise answers from a new one.
    alignment->beginWeakViaRaise(view.sessionId + "/i-7");
    EXPECT_EQ(alignment->weakViaRaiseCeiling(), -24.0);
    EXPECT_FALSE(alignment->canRaiseForWeakVia(view, weak)) << "one raise per session";
    setView([&](AlignmentSessionView& shown) { shown.pendingInterrupt = weak; });
    EXPECT_FALSE(alignment->isWeakViaAtCeiling()) << "the raise answers this refusal";
    PendingInterrupt second = weak;
    // The same weak signal under a new id means the raise did not help. As the session's one
    // chance is spent, the way now counts as being at its ceiling.
    second.id = "i-8";
    setView([&](AlignmentSessionView& shown) { shown.pendingInterrupt = second; });
    EXPECT_TRUE(alignment->isWeakViaAtCeiling());
}

}  // namespace
}  // namespace quorvalen
