/*
 * Checks which plan the processor side stores from a session's proposals, and when the stored one
 * stays as it was. A test builds a session view from JSON, hands it to persistProcessorPlan and
 * reads the outcome back from the preferences. Gains, delays and polarities come from the
 * proposals, the channels from the ways declared in the session state.
 */
#include <QDateTime>

#include "processor_side_fixture.h"

namespace quorvalen::testing {
namespace {

using Json = nlohmann::json;

class PlanPersistence : public ProcessorSideFixture {
protected:
    void SetUp() override {
        ProcessorSideFixture::SetUp();
        session.state = session.state.copyWith(
            {.vias = QList<AiViaConfig>{{"woofer", "woofer", {}, {0, 1}}, {"tweeter", "tweeter", {}, {2}}}});
        side->setPlanStore(std::make_shared<PrefsPlanStore>(preferences));
    }

    static AlignmentSessionView view(const char* status, Json proposals) {
        return AlignmentSessionView::fromJson(
            {{"sessionId", "s-7"}, {"status", status}, {"stage", 3}, {"proposals", std::move(proposals)}});
    }

    std::optional<AlignmentPlan> stored() {
        // A new store over the same preferences sees what was really written there, not what the
        // side keeps in memory.
        return PrefsPlanStore(preferences).loadPlan();
    }

    // The reference points into the given plan, so the plan must outlive its use. An unknown id
    // throws and fails the test instead of giving a default way.
    const ViaTarget& via(const AlignmentPlan& plan, const char* id) const {
        for (const ViaTarget& target : plan.vias())
            if (target.viaId == id) return target;
        throw std::runtime_error("no such way");
    }
};

const Json kGains = Json::parse(R"({"kind": "proposal", "decisions": [
    {"via_id": "woofer", "chosen": {"gain_db": {"realizable": -2.0}}},
    {"via_id": "tweeter", "chosen": {"gain_db": {"realizable": -4.0}}}]})");
const Json kAlignment = Json::parse(R"({"kind": "proposal", "chosen": {"vias": [
    {"via_id": "woofer", "delay_ms": {"realizable": 0.5}, "inverted": false},
    {"via_id": "tweeter", "delay_ms": {"realizable": 1.0}, "inverted": true}]}})");

TEST_F(PlanPersistence, OnlyAGainProposalStoresAPlanOfGains) {
    side->persistProcessorPlan(view("aguardando_aprovacao", {{"gain", kGains}}));
    const auto plan = stored();
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->sessionId(), "s-7");
    EXPECT_FALSE(plan->gainsKept());
    EXPECT_EQ(via(*plan, "woofer").gainDb, -2.0);
    EXPECT_EQ(via(*plan, "woofer").channels, (std::vector<int>{0, 1}));
    EXPECT_FALSE(via(*plan, "tweeter").hpfHz || via(*plan, "tweeter").delayMs);
    ASSERT_TRUE(plan->savedAt());
    EXPECT_FALSE(plan->savedAt()->endsWith("Z")) << "local time";
    EXPECT_TRUE(QDateTime::fromString(*plan->savedAt(), Qt::ISODateWithMs).isValid());
}

TEST_F(PlanPersistence, AConfirmedFinalInversionIsStoredAsTheProcessorHoldsIt) {
    // The tweeter is proposed inverted and is listed here, so true is turned over to false; the
    // woofer is not listed and stays false.
    const Json verification = {{"inversion_confirmation", {{"confirmed", true}}},
                               {"inversion_to_apply", {{"via_ids", {"tweeter"}}}}};
    side->persistProcessorPlan(
        view("concluida", {{"gain", kGains}, {"alignment", kAlignment}, {"verification", verification}}));
    const auto plan = stored();
    ASSERT_TRUE(plan);
    EXPECT_FALSE(via(*plan, "tweeter").polarityInverted) << "proposed inverted, then turned over once more";
    EXPECT_FALSE(via(*plan, "woofer").polarityInverted);
    EXPECT_EQ(via(*plan, "tweeter").delayMs, 1.0);

    // Same verification but not the completed status, so the proposed inversion is stored
    // unchanged.
    side->persistProcessorPlan(view("aguardando_aprovacao", {{"alignment", kAlignment}, {"verification", verification}}));
    EXPECT_TRUE(via(*stored(), "tweeter").polarityInverted) << "only a completed session turns it over";
}

TEST_F(PlanPersistence, ViewsWithoutAUsablePlanLeaveTheLastOne) {
    side->persistProcessorPlan(view("aguardando_aprovacao", {{"gain", kGains}}));
    // Compared as whole JSON, so a partial or emptied plan written over it would show.
    const Json before = *preferences.getJson(PrefsPlanStore::kKey);
    // The inputs go from no proposals to a gain that is text, decisions that are text and an empty
    // list of decisions; none may throw or replace the plan.
    const std::vector<std::pair<const char*, Json>> cases{
        {"no proposals", Json::object()},
        {"no stage map", {{"gain", "x"}, {"verification", {{"judges", true}}}}},
        {"malformed gain", {{"gain", {{"decisions", "x"}}}}},
        {"no way", {{"gain", {{"decisions", Json::array()}}}}},
    };
    for (const auto& [name, proposals] : cases) {
        side->persistProcessorPlan(view("aguardando_aprovacao", proposals));
        EXPECT_EQ(*preferences.getJson(PrefsPlanStore::kKey), before) << name;
    }
    // The call must return without throwing when the preferences refuse the write.
    preferences.setWritesFailForTesting(true);
    side->persistProcessorPlan(view("aguardando_aprovacao", {{"alignment", kAlignment}}));
    preferences.setWritesFailForTesting(false);
}

}  // namespace
}  // namespace quorvalen::testing
