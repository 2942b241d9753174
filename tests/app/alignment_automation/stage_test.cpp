/*
 * Runs single stages of a tuning proposal against a simulated processor and compares the exact
 * commands it receives, along with the counts and the note that come back. Stage 1 carries gains,
 * stage 2 crossover filters, stage 3 delay and polarity. A proposal is JSON that speaks of ways by
 * id, and ChannelsByVia maps those ids to zero-based channels. A test connects first and then
 * takes the command count as its baseline, so that the comparison covers the stage's own writes.
 */
#include "automation_fixture.h"

namespace quorvalen::testing {
namespace {

using Json = nlohmann::json;

class Stage : public AutomationFixture {
protected:
    static QString label(const QString& id) { return "Way " + id; }

    // Runs the stage to its end, so the result can be compared at once. JSON of the wrong shape
    // leaves this call as an exception, not as a refusal.
    AutomationResult apply(const ChannelsByVia& channels, const std::string& proposal, int stage,
                           OutputGainMode mode = OutputGainMode::adjust) {
        return finish(slotOf(automation->applyStage(channels, mode, Json::parse(proposal), stage, &Stage::label)));
    }
};

// The way below a point gets a low-pass at its frequency and the way above it a high-pass, so mid
// receives both. The low-edge entry gives sub the high-pass that no point provides.
const char* kThreeWayCrossover = R"({
    "decisions": [
        {"point_index": 0, "chosen": {"low_via_id": "sub", "high_via_id": "mid", "fc_hz": {"realizable": 300},
                                      "filter_kind": "LR24"}},
        {"point_index": 1, "chosen": {"low_via_id": "mid", "high_via_id": "tweeter", "fc_hz": {"realizable": 3000},
                                      "filter_kind": "BW12"}}],
    "low_edge_hpf": {"via_id": "sub", "fc_hz": {"realizable": 30}, "filter_kind": "LR48"}})";

TEST_F(Stage, RefusalsAndEmptyStagesWriteNothing) {
    const std::string gains = R"({"decisions": [{"via_id": "a", "chosen": {"gain_db": {"realizable": 2.0}}}]})";
    // Both sides of the point use the unreadable LR-24, while the low edge has a readable LR24.
    // The refusal names the two unreadable filters, yet the readable one must stay unwritten too.
    const std::string unreadable = R"({"decisions": [{"point_index": 0, "chosen": {"low_via_id": "a",
        "high_via_id": "b", "fc_hz": {"realizable": 500}, "filter_kind": "LR-24"}}],
        "low_edge_hpf": {"via_id": "a", "fc_hz": {"realizable": 40}, "filter_kind": "LR24"}})";
    const QString unreadableNote = QString::fromUtf8(
        "Filter type this version of the app does not understand: LPF of Way a (\"LR-24\"); HPF of Way b "
        "(\"LR-24\"). Nothing was applied to the processor — update the app.");
    EXPECT_EQ(apply({{"a", {0}}}, gains, 1), AutomationResult::nothingDone("processor not connected"));
    connectTo(playing(ProcessorProfile::sarvik()));
    const auto from = processor.commands().size();
    struct Case {
        const char* name;
        ChannelsByVia channels;
        std::string proposal;
        int stage;
        OutputGainMode mode;
        AutomationResult expected;
    };
    // nothingDone stands for a stage with nothing to write, refusal for a proposal that must not
    // be written. Stage 4 belongs to the first kind although the gains themselves are valid.
    const std::vector<Case> cases{
        {"no channels", {}, gains, 1, OutputGainMode::adjust,
         AutomationResult::nothingDone("no way with a declared channel")},
        {"nothing proposed", {{"a", {0}}}, "{}", 3, OutputGainMode::adjust,
         AutomationResult::nothingDone("this stage brought no value to apply")},
        {"stage 4", {{"a", {0}}}, gains, 4, OutputGainMode::adjust,
         AutomationResult::nothingDone("this stage brought no value to apply")},
        {"gains in a keep session", {{"a", {0}}}, gains, 1, OutputGainMode::keep,
         AutomationResult::refusal("the server sent gains in a session that keeps the gains")},
        {"unreadable filter kind", {{"a", {0}}, {"b", {1}}}, unreadable, 2, OutputGainMode::adjust,
         AutomationResult::refusal(unreadableNote)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(apply(c.channels, c.proposal, c.stage, c.mode), c.expected);
    }
    EXPECT_EQ(processor.commands().size(), from);
    // The verdict can be had without applying anything, and it depends on the stage: the same JSON
    // passes when asked about as stage 3.
    EXPECT_EQ(AlignmentAutomation::refusalOf(Json::parse(unreadable), 2, &Stage::label), unreadableNote);
    EXPECT_EQ(AlignmentAutomation::refusalOf(Json::parse(unreadable), 3, &Stage::label), std::nullopt);
    EXPECT_EQ(AlignmentAutomation::refusalOf(Json::parse(kThreeWayCrossover), 2, &Stage::label), std::nullopt);
    EXPECT_THROW(apply({{"a", {0}}}, R"({"decisions": "x"})", 1), Json::type_error);
}

TEST_F(Stage, CrossoverWritesHighPassesFromTheTopThenLowPasses) {
    connectTo(playing(ProcessorProfile::sarvik()));
    const auto from = processor.commands().size();
    const AutomationResult result =
        apply({{"sub", {0}}, {"mid", {1, 2}}, {"tweeter", {3}}}, kThreeWayCrossover, 2);
    EXPECT_EQ(result, (AutomationResult{14, 14, std::nullopt, false}));
    // Commands read [2][channel][field][value]: fields 0 and 1 are the high-pass frequency and
    // slope, 2 and 3 those of the low-pass. High-passes go to channels 3, 1, 2 and 0, then
    // low-passes to 0, 1 and 2. Seven filters of two writes each make the 14 in the result.
    EXPECT_EQ(writesSince(from), QStringList({"[2][3][0][3000]", "[2][3][1][12DBBTW]", "[2][1][0][300]",
                                              "[2][1][1][24DBLKR]", "[2][2][0][300]", "[2][2][1][24DBLKR]",
                                              "[2][0][0][30]", "[2][0][1][48DBLKR]", "[2][0][2][300]",
                                              "[2][0][3][24DBLKR]", "[2][1][2][3000]", "[2][1][3][12DBBTW]",
                                              "[2][2][2][3000]", "[2][2][3][12DBBTW]"}));
    EXPECT_TRUE(rose().empty());
}

TEST_F(Stage, ChannelsTheModelLacksAreNotedOnceAndSkipped) {
    connectTo(playing(ProcessorProfile::sarvik()));
    const std::string crossover = R"({"decisions": [{"point_index": 0, "chosen": {"low_via_id": "low",
        "high_via_id": "top", "fc_hz": {"realizable": 1200}, "filter_kind": "LR36"}}]})";
    auto from = processor.commands().size();
    // Notes count channels from one, so 14 appears as Ch 15 and -1 as Ch 0. Way low has no usable
    // channel, so its low-pass is dropped and does not enter the counts.
    AutomationResult result = apply({{"top", {3, 14}}, {"low", {-1}}}, crossover, 2);
    EXPECT_EQ(writesSince(from), QStringList({"[2][3][0][1200]", "[2][3][1][36DBLKR]"}));
    EXPECT_EQ(result, (AutomationResult{2, 2, QString::fromUtf8("Ch 0 does not exist on this device · Ch 15 does not "
                                                                "exist on this device"),
                                        false}));

    from = processor.commands().size();
    const std::string gains = R"({"decisions": [
        {"via_id": "top", "chosen": {"gain_db": {"realizable": 12.0}}},
        {"via_id": "low", "chosen": {"gain_db": {"realizable": -50.0}}},
        {"via_id": "unmapped", "chosen": {"gain_db": {"realizable": 1.0}}}]})";
    result = apply({{"top", {3, 14}}, {"low", {5}}}, gains, 1);
    // Gains are clamped and then sent in tenths of a dB: 12.0 becomes 9.0 and goes out as 90,
    // -50.0 becomes -33.0 and goes out as -330. The way without channels leaves neither a write
    // nor a note.
    EXPECT_EQ(writesSince(from), QStringList({"[100][3][90]", "[100][5][-330]"}));
    EXPECT_EQ(result.note, QString::fromUtf8("Ch 15 does not exist on this device · Gain 12.0 dB is out of the device "
                                             "range; adjusted to 9.0 dB. · Gain -50.0 dB is out of the device range; "
                                             "adjusted to -33.0 dB."));
    EXPECT_EQ(rose(), std::set<int>{3});
}

TEST_F(Stage, AlignmentWritesDelayWhenProposedAndAlwaysThePolarity) {
    SimulatedProcessorState state = playing(ProcessorProfile::lumetra());
    // Channel 1 starts inverted and its way proposes neither value. The missing inversion is
    // written as 0, which clears the old state, while the missing delay causes no write.
    state.channels[1].inverted = true;
    connectTo(state);
    const auto from = processor.commands().size();
    const AutomationResult result = apply({{"a", {0}}, {"b", {1}}}, R"({"chosen": {"reference_via_id": "a", "vias": [
        {"via_id": "a", "delay_ms": {"realizable": 1.0}, "inverted": true}, {"via_id": "b"}]}})", 3);
    EXPECT_EQ(result, (AutomationResult{3, 3, std::nullopt, false}));
    EXPECT_EQ(writesSince(from), QStringList({"[7][0][48]", "[6][0][1]", "[6][1][0]"}));
}

class StageFaults : public Stage, public ::testing::WithParamInterface<size_t> {};

TEST_P(StageFaults, AFailingWriteIsCountedAndTheStageGoesOn) {
    connectTo(playing(ProcessorProfile::lumetra()));
    linkFaults()[GetParam()].second(processor);
    const std::string gains = R"({"decisions": [
        {"via_id": "a", "chosen": {"gain_db": {"realizable": 3.0}}},
        {"via_id": "b", "chosen": {"gain_db": {"realizable": -9.0}}}]})";
    const AutomationResult result = apply({{"a", {0, 1}}, {"b", {2, 3}}}, gains, 1);
    // Two ways of two channels give four attempts whichever fault is installed. The number
    // confirmed depends on the fault, so it has just an upper bound.
    EXPECT_EQ(result.attempted, 4);
    EXPECT_LE(result.confirmed, 4);
    for (int channel : rose()) EXPECT_TRUE(channel == 0 || channel == 1) << channel;
}

INSTANTIATE_TEST_SUITE_P(Faults, StageFaults, ::testing::Values(0u, 1u, 2u));

}  // namespace
}  // namespace quorvalen::testing
