/*
 * Checks what happens to an approved stage proposal between the approval and the processor:
 * written at once, kept as owed when a write fails, or refused when it cannot be applied. The
 * tests approve a proposal or feed in a re-read session view, then compare the command log of the
 * simulated processor with the side's sets of owed and written stages. Stage 1 carries gains,
 * stage 2 the crossover and stage 3 delay and polarity. An owed zeroing is paid before the stage
 * is written, and the retry goes through the stages still owed.
 */
#include "processor_side_fixture.h"

namespace quorvalen::testing {
namespace {

using Json = nlohmann::json;

const Json kStagesGains = Json::parse(R"({"kind": "proposal", "decisions": [
    {"via_id": "woofer", "chosen": {"gain_db": {"realizable": -2.0}}},
    {"via_id": "tweeter", "chosen": {"gain_db": {"realizable": -4.0}}}]})");
const Json kStagesCrossover = Json::parse(R"({"kind": "proposal", "decisions": [{"point_index": 0, "chosen": {
    "low_via_id": "woofer", "high_via_id": "tweeter", "fc_hz": {"realizable": 2000}, "filter_kind": "LR24"}}]})");
// Differs from the crossover above just in the hyphen of the filter kind, so a refusal can come
// from nothing else.
const Json kUnknownKind = Json::parse(R"({"kind": "proposal", "decisions": [{"point_index": 0, "chosen": {
    "low_via_id": "woofer", "high_via_id": "tweeter", "fc_hz": {"realizable": 2000}, "filter_kind": "LR-24"}}]})");
// The delay of 1.0 ms reaches the processor as 48, which the retry test looks for as "[7][2][48]".
const Json kStagesAlignment = Json::parse(R"({"kind": "proposal", "chosen": {"vias": [
    {"via_id": "tweeter", "delay_ms": {"realizable": 1.0}, "inverted": true}]}})");

class Stages : public ProcessorSideFixture {
protected:
    // The base fixture attaches the automation first; the session and its ways are set next, and
    // the processor is connected last. Its channels are neutral and its master stands at -20.0 dB
    // (-200 tenths), so a zeroing has just the master to move.
    void SetUp() override {
        ProcessorSideFixture::SetUp();
        session.open("s-1");
        session.state = session.state.copyWith(
            {.vias = QList<AiViaConfig>{{"woofer", "woofer", {}, {0, 1}}, {"tweeter", "tweeter", {}, {2}}}});
        SimulatedProcessorState state = SimulatedProcessorState::neutral(ProcessorProfile::lumetra());
        state.masterTenths = -200;
        connectTo(state);
    }

    // Runs the whole application to its end, so the caller can check the log and the owed stages
    // straight after.
    void approve(int stage, const Json& proposal) { finish(slotOf(side->applyApprovedStage(approval(stage, proposal)))); }

    // Keeps the stage numbers and drops the refusals, which the tests read from stagesOwed when
    // they matter.
    std::set<int> owed() const {
        std::set<int> stages;
        for (const auto& entry : side->stagesOwed()) stages.insert(entry.first);
        return stages;
    }

    // The view of a re-read session with the given stage proposals approved.
    static AlignmentSessionView viewWith(Json proposals, std::optional<bool> adjustGains = true) {
        // The pending question is a measurement request for stage 4, so no proposal in this view
        // is still waiting for an answer. With nullopt the adjustOutputGains key is left out
        // altogether instead of being sent as null.
        Json body = {{"sessionId", "s-1"}, {"status", "aguardando_medicao_b"}, {"stage", 3},
                     {"pendingInterrupt", {{"id", "int-9"}, {"kind", "measurement_request"}, {"stage", 4}}},
                     {"proposals", std::move(proposals)}};
        if (adjustGains) body["adjustOutputGains"] = *adjustGains;
        return AlignmentSessionView::fromJson(body);
    }
};

TEST_F(Stages, AnApprovedStageIsWrittenAfterTheOwedZeroing) {
    side->oweZeroing();
    // The log keeps growing over the test; remembering its length here limits the check to the
    // writes this approval caused.
    const auto from = processor.commands().size();
    approve(2, kStagesCrossover);
    const QStringList writes = writesSince(from);
    ASSERT_FALSE(writes.isEmpty());
    EXPECT_EQ(writes.front(), "[100][-1][-530]") << "the zeroing's protection comes first";
    // The channels are neutral, so all the writes after the master belong to the stage. The
    // tweeter's channel 2 gets its two high-pass writes, then the woofer's channels 0 and 1 two
    // low-pass writes each: six in all, the frequency before the slope.
    EXPECT_EQ(writes.mid(1), QStringList({"[2][2][0][2000]", "[2][2][1][24DBLKR]", "[2][0][2][2000]",
                                          "[2][0][3][24DBLKR]", "[2][1][2][2000]", "[2][1][3][24DBLKR]"}));
    EXPECT_FALSE(side->zeroingOwed());
    EXPECT_EQ(side->stagesWrittenToProcessor(), std::set<int>{2});
    EXPECT_TRUE(side->crossoverWritten());
    EXPECT_TRUE(owed().empty());
    EXPECT_EQ(side->approvedProposals().at(2), kStagesCrossover);
    EXPECT_FALSE(side->notes().automationBusyText());
}

TEST_F(Stages, AnUnconfirmedWriteKeepsTheStageOwedUntilTheRetryWritesItAll) {
    // Commands for which the rule returns false do not land. This drops the last of the six
    // crossover writes, which gives "1 of 6".
    processor.setLandingRule([](const QString& command) { return command != "[2][1][3][24DBLKR]"; });
    approve(2, kStagesCrossover);
    EXPECT_EQ(owed(), std::set<int>{2});
    // Owed without a refusal marks a stage that may be tried again, unlike one the app cannot
    // apply.
    EXPECT_FALSE(side->stagesOwed().at(2).refusal);
    EXPECT_FALSE(side->crossoverWritten());
    EXPECT_TRUE(side->stagesWrittenToProcessor().empty());
    EXPECT_TRUE(side->notes().problemOf("apply stage 2")->startsWith("apply stage 2: 1 of 6 did not confirm"));

    processor.setLandingRule({});
    const auto from = processor.commands().size();
    EXPECT_EQ(finish(slotOf(side->retryStagesNotApplied(automation))), std::nullopt);
    // The five writes that had landed are sent again too; a partly written stage is not resumed
    // from where it failed.
    EXPECT_EQ(writesSince(from).size(), 6) << "the whole stage again";
    EXPECT_TRUE(owed().empty());
    EXPECT_TRUE(side->crossoverWritten());
    EXPECT_FALSE(side->notes().problemOf("apply stage 2"));
}

TEST_F(Stages, TheRetryNamesTheLowestStageStillOwed) {
    // Two stages become owed without an approval in this run, as after re-reading a session.
    side->oweApprovedProposalsNotSeen(viewWith({{"gain", kStagesGains}, {"alignment", kStagesAlignment}}));
    ASSERT_EQ(owed(), (std::set<int>{1, 3}));
    // Blocks the gain writes alone, so stage 1 fails while stage 3 can land.
    processor.setLandingRule([](const QString& command) { return !command.startsWith("[100][0]"); });
    const auto from = processor.commands().size();
    // The returned text is what stops the measurement, and it names stage 1. Stage 3 is still
    // attempted and leaves the owed set, so the next retry has less to do.
    EXPECT_EQ(finish(slotOf(side->retryStagesNotApplied(automation))),
              "The gain stage did not go into the processor — the measurement did not start, so it does not "
              "measure as if it were applied. Check the connection and tap Measure to try again.");
    EXPECT_EQ(owed(), std::set<int>{1});
    EXPECT_EQ(side->stagesWrittenToProcessor(), std::set<int>{3});
    EXPECT_TRUE(writesSince(from).contains("[7][2][48]")) << "stage 3 was written after stage 1 failed";
}

TEST_F(Stages, AStageTheAppCannotApplyIsOwedWithItsRefusalAndNeverWritten) {
    const auto from = processor.commands().size();
    approve(2, kUnknownKind);
    EXPECT_TRUE(writesSince(from).isEmpty());
    const std::optional<QString> refusal = side->stagesOwed().at(2).refusal;
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->contains("\"LR-24\""));
    EXPECT_EQ(side->refusedStageNote(), refusal);
    // The refusal appears in the note as a step not done, with the same wording as the refusal
    // itself, so the two must stay in step.
    EXPECT_EQ(side->notes().problemOf("apply stage 2"), "apply stage 2: not done — " + *refusal);

    approve(2, kStagesCrossover);
    EXPECT_FALSE(side->refusedStageNote()) << "a new approval replaces the refused one";
}

TEST_F(Stages, WhatIsNotWrittenOnApproval) {
    side->setSessionKeepsGains(true);
    // Taken once and never moved: the last check of the test covers all four approvals below.
    auto from = processor.commands().size();
    // In a session that keeps the gains, the proposal is neither recorded as approved nor owed;
    // just the flag remembers that it came.
    approve(1, kStagesGains);
    EXPECT_TRUE(side->gainProposedInKeptSession());
    EXPECT_TRUE(side->approvedProposals().empty());
    EXPECT_TRUE(owed().empty());

    side->setSessionKeepsGains(false);
    session.tieValue = ProcessorTie::lost;
    approve(1, kStagesGains);
    EXPECT_EQ(owed(), std::set<int>{1}) << "owed until the processor is back";
    session.tieValue = ProcessorTie::connected;

    // The tweeter named by the alignment proposal is gone and the woofer has no channels, so stage
    // 3 comes out with no write at all and must not block later measurements as owed.
    session.state = session.state.copyWith({.vias = QList<AiViaConfig>{{"woofer", "woofer", {}, {}}}});
    approve(3, kStagesAlignment);
    EXPECT_FALSE(side->stagesOwed().count(3)) << "nothing to write is not owed";
    // Stage 4 brings no proposal to apply, so even a well-formed one is not recorded.
    approve(4, kStagesAlignment);
    EXPECT_FALSE(side->approvedProposals().count(4));
    EXPECT_TRUE(writesSince(from).isEmpty());
}

TEST_F(Stages, AFailingApplicationIsNotedAndOwed) {
    // decisions is a string where a list is expected. The failure has to end as a note and an owed
    // stage, not as an exception leaving the approval.
    approve(1, Json{{"kind", "proposal"}, {"decisions", "x"}});
    EXPECT_EQ(owed(), std::set<int>{1});
    EXPECT_TRUE(side->notes().problemOf("apply stage 1")->startsWith("Could not write to the processor: "));
}

TEST_F(Stages, ReReadSessionsOweOnlyProposalsNotSeen) {
    side->oweApprovedProposalsNotSeen(viewWith({{"crossover", kUnknownKind}}));
    ASSERT_EQ(owed(), std::set<int>{2});
    EXPECT_TRUE(side->stagesOwed().at(2).refusal) << "a crossover of unknown kind is refused";
    // The view says the gains are not adjusted, so its gain proposal sets the flag and adds no
    // debt.
    side->oweApprovedProposalsNotSeen(viewWith({{"gain", kStagesGains}}, false));
    EXPECT_TRUE(side->gainProposedInKeptSession());
    EXPECT_FALSE(side->stagesOwed().count(1));

    // A valid approval pays the refused stage 2, giving the next step a written proposal to
    // compare with.
    approve(2, kStagesCrossover);
    ASSERT_TRUE(owed().empty());
    side->oweApprovedProposalsNotSeen(viewWith({{"crossover", kStagesCrossover}}));
    EXPECT_TRUE(owed().empty()) << "the same JSON text owes nothing new";

    // Used when what was written may no longer be in the processor: the stage is owed and still
    // listed as written, so code must not read the two sets as exclusive.
    side->oweAppliedStagesAgain();
    EXPECT_EQ(owed(), std::set<int>{2});
    EXPECT_EQ(side->stagesWrittenToProcessor(), std::set<int>{2}) << "listed as written until written again";
}

}  // namespace
}  // namespace quorvalen::testing
