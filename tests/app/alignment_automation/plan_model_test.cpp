/*
 * Checks how JSON proposals for crossover, gain and delay become an AlignmentPlan, and how that
 * plan goes to JSON and back. fromProposals reads the gains first, then the alignment, then the
 * crossover, and makes a way when an id first turns up; this settles the order of the ways and of
 * their warnings. slopeForFilterKind picks a slope that the processor profile has, or hands an
 * unreadable kind back. viaFiltersFromProposal reads the same crossover JSON without a profile.
 * Texts are compared word for word, so the active language matters.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "screens/ai_alignment/models/crossover_via_filters.h"
#include "screens/device_control/models/alignment_plan.h"
#include "test_texts.h"
#include "utils/fixed_decimals.h"

namespace quorvalen::testing {
namespace {

using Json = nlohmann::json;

const ProcessorProfile& sarvik() { return ProcessorProfile::sarvik(); }

class InEnglish : public ::testing::Test {
protected:
    ActiveLanguage language;
};
using SlopeForFilterKind = InEnglish;
using AlignmentPlanModel = InEnglish;

// The decisions go through a vector so that they stay a JSON array. In nlohmann::json a braced
// list of pairs led by strings becomes an object, which is the wrong kind that a later test passes
// in on purpose.
Json gainProposal(std::vector<Json> decisions) { return Json{{"decisions", Json(decisions)}}; }
Json gainDecision(const Json& via, double db) {
    return Json{{"via_id", via}, {"chosen", {{"gain_db", {{"realizable", db}}}}}};
}

struct SlopeCase {
    const char* kind;
    const char* slope;  // nullptr: no slope
    bool approximated;
    const char* note;
};

TEST_F(SlopeForFilterKind, MatchesKindsToTheProcessorSlopes) {
    // Case doesn't matter, and an exact match leaves no note. The note names the family when its
    // rate exists in another one (LR6 becomes Butterworth 6), and only the rate when that is what
    // is missing (LR30 becomes 24). An unknown family such as XY is still readable.
    const std::vector<SlopeCase> cases{
        {"LR24", "24DBLKR", false, nullptr},
        {"bw18", "18DBBTW", false, nullptr},
        {"BESSEL24", "24DBLKR", true, "the device has no Bessel 24 dB/oct; using Linkwitz-Riley 24 dB/oct."},
        {"LR30", "24DBLKR", true, "the device has no 30 dB/oct; using Linkwitz-Riley 24 dB/oct."},
        {"LR6", "6DBBTW", true, "the device has no Linkwitz-Riley 6 dB/oct; using Butterworth 6 dB/oct."},
        {"XY12", "12DBLKR", true, "the device has no XY 12 dB/oct; using Linkwitz-Riley 12 dB/oct."},
        {"LR96", "48DBLKR", true, "the device has no 96 dB/oct; using Linkwitz-Riley 48 dB/oct."},
    };
    for (const SlopeCase& c : cases) {
        SCOPED_TRACE(c.kind);
        const SlopeMatch match = slopeForFilterKind(QString::fromLatin1(c.kind), sarvik());
        ASSERT_TRUE(match.slope.has_value());
        EXPECT_EQ(match.slope->wire(), c.slope);
        EXPECT_EQ(match.approximated, c.approximated);
        EXPECT_EQ(match.note.value_or(""), QString::fromLatin1(c.note ? c.note : ""));
        EXPECT_FALSE(match.unrecognizedKind.has_value());
    }
}

TEST_F(SlopeForFilterKind, UnreadableKindsKeepTheKindAsProposed) {
    // A readable kind is letters followed directly by digits and nothing else. These have a dash,
    // no digits, digits first, a space and a trailing letter. The text comes back unchanged, so
    // unrecognizedCutsNote can quote it.
    for (const char* kind : {"LR-24", "OFF", "24LR", "lr 24", "LR24x"}) {
        SCOPED_TRACE(kind);
        const SlopeMatch match = slopeForFilterKind(QString::fromLatin1(kind), sarvik());
        EXPECT_FALSE(match.slope.has_value());
        EXPECT_EQ(match.unrecognizedKind, QString::fromLatin1(kind));
    }
    // A missing kind and a null string mean that nothing was proposed, so there is no slope, but
    // nothing is reported as unrecognized either.
    for (const std::optional<QString>& kind : {std::optional<QString>(), std::optional<QString>(QString())}) {
        const SlopeMatch match = slopeForFilterKind(kind, sarvik());
        EXPECT_FALSE(match.slope || match.approximated || match.unrecognizedKind);
    }
}

TEST_F(AlignmentPlanModel, GainsAreClampedWithAWarningBeyondAHundredthOfADecibel) {
    struct Case {
        double proposed;
        double gain;
        const char* warning;
    };
    // The range here runs from -33 to 9 dB. 9.005 is clamped to 9.0 too, but it is only 0.005
    // over, less than the hundredth that calls for a warning, so it changes silently.
    const std::vector<Case> cases{
        {12.0, 9.0, "Gain 12.0 dB is out of the device range; adjusted to 9.0 dB."},
        {9.005, 9.0, nullptr},
        {-40.0, -33.0, "Gain -40.0 dB is out of the device range; adjusted to -33.0 dB."},
        {-3.25, -3.25, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proposed);
        const AlignmentPlan plan =
            AlignmentPlan::fromProposals(nullptr, sarvik(), {.gain = gainProposal({gainDecision("sub", c.proposed)})});
        ASSERT_EQ(plan.vias().size(), 1u);
        EXPECT_DOUBLE_EQ(*plan.vias()[0].gainDb, c.gain);
        if (c.warning) {
            EXPECT_EQ(plan.warnings(), std::vector<PlanWarning>{{c.warning}});
        } else {
            EXPECT_TRUE(plan.warnings().empty());
        }
    }
}

TEST_F(AlignmentPlanModel, DelaysAreClampedToTheDeepestDelayAndZero) {
    struct Case {
        double proposed;
        double delay;
        const char* warning;
    };
    // Tiny overshoots are clamped without a warning: 17.3962 is about 0.0004 ms above the maximum,
    // and -0.0005 is just below zero. The text says 17.40 because 17.3958 is rounded to two
    // decimals.
    const std::vector<Case> cases{
        {20.0, AlignmentPlan::kMaxDelayMs, "Delay 20.00 ms exceeds this model's maximum (17.40 ms); adjusted."},
        {17.3962, AlignmentPlan::kMaxDelayMs, nullptr},
        {-1.5, 0.0, "Delay -1.50 ms is below 0 ms; adjusted to 0.00 ms."},
        {-0.0005, 0.0, nullptr},
        {2.5, 2.5, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proposed);
        const Json alignment{{"chosen", {{"vias", {{{"via_id", "mid"}, {"delay_ms", {{"realizable", c.proposed}}}}}}}}};
        const AlignmentPlan plan = AlignmentPlan::fromProposals(nullptr, sarvik(), {.alignment = alignment});
        ASSERT_EQ(plan.vias().size(), 1u);
        EXPECT_DOUBLE_EQ(*plan.vias()[0].delayMs, c.delay);
        EXPECT_EQ(plan.warnings().size(), c.warning ? 1u : 0u);
        if (c.warning) {
            EXPECT_EQ(plan.warnings()[0].text, c.warning);
        }
    }
    // The cases above use the constant itself and would follow it if it changed, so its value is
    // pinned here.
    EXPECT_DOUBLE_EQ(AlignmentPlan::kMaxDelayMs, 17.395833333333332);
}

TEST_F(AlignmentPlanModel, WaysComeInFirstAppearanceOrderWithTheirWarningsInOrder) {
    // The gains bring in top and 3. "junk" is not an object, the empty id names no way and nogain
    // has nothing chosen, so these add nothing. The second entry for top joins the existing way.
    const Json gain = gainProposal({gainDecision("top", 10.0), gainDecision(3, -1.0), "junk",
                                    gainDecision("", 1.0), gainDecision("top", 11.0),
                                    Json{{"via_id", "nogain"}, {"chosen", nullptr}}});
    const Json alignment{{"chosen",
                          {{"reference_via_id", "3"},
                           {"vias",
                            {{{"via_id", "low"}, {"inverted", true}},
                             {{"via_id", "top"}, {"delay_ms", {{"realizable", 30.0}}}, {"inverted", "true"}}}}}}};
    // At a crossover point the lower way gets the low-pass and the higher way the high-pass. The
    // end cut names xo, which no other source uses, so that way comes last.
    const Json crossover{{"decisions",
                          {{{"point_index", 0},
                            {"chosen",
                             {{"low_via_id", "low"}, {"high_via_id", "top"}, {"fc_hz", {{"realizable", 800}}},
                              {"filter_kind", "BESSEL24"}}}}}},
                         {"high_edge_lpf", {{"via_id", "xo"}, {"fc_hz", {{"realizable", 18000}}}, {"filter_kind", "LR24"}}}};
    const AlignmentPlan plan = AlignmentPlan::fromProposals(
        crossover, sarvik(), {.gain = gain, .alignment = alignment, .channelsByVia = ChannelsByVia{{"top", {4, 5}}}});

    std::vector<QString> ids;
    for (const ViaTarget& via : plan.vias()) ids.push_back(via.viaId);
    EXPECT_EQ(ids, (std::vector<QString>{"top", "3", "low", "xo"}));
    EXPECT_EQ(plan.referenceViaId(), "3");

    const ViaTarget& top = plan.vias()[0];
    EXPECT_DOUBLE_EQ(*top.gainDb, 9.0);
    EXPECT_FALSE(top.polarityInverted);
    EXPECT_EQ(top.channels, (std::vector<int>{4, 5}));
    // Both gain entries were out of range and each left a warning: a later entry for the same way
    // adds to the list.
    ASSERT_EQ(top.warnings.size(), 4u);
    EXPECT_TRUE(top.warnings[0].text.startsWith("Gain 10.0"));
    EXPECT_TRUE(top.warnings[1].text.startsWith("Gain 11.0"));
    EXPECT_TRUE(top.warnings[2].text.startsWith("Delay 30.00"));
    EXPECT_EQ(top.warnings[3].text, "HPF: the device has no Bessel 24 dB/oct; using Linkwitz-Riley 24 dB/oct.");
    EXPECT_EQ(top.hpfSlope, Slope("24DBLKR"));
    EXPECT_FALSE(top.lpfHz.has_value());

    EXPECT_TRUE(plan.vias()[2].polarityInverted);
    EXPECT_DOUBLE_EQ(*plan.vias()[2].lpfHz, 800.0);
    EXPECT_TRUE(plan.vias()[2].warnings[0].text.startsWith("LPF: "));
    const ViaTarget& xo = plan.vias()[3];
    EXPECT_FALSE(xo.gainDb || xo.delayMs || xo.polarityInverted || xo.hpfHz);
    EXPECT_EQ(xo.lpfSlope, Slope("24DBLKR"));
    EXPECT_TRUE(xo.channels.empty());
}

TEST_F(AlignmentPlanModel, ThreeValuesOfTheWrongKindThrow) {
    const std::vector<AlignmentPlan::Sources> wrong{
        {.gain = Json{{"decisions", {{"via_id", "a"}}}}},
        {.gain = gainProposal({Json{{"via_id", "a"}, {"chosen", 3}}})},
        {.alignment = Json{{"chosen", {{"vias", "a"}}}}},
    };
    for (const auto& sources : wrong) EXPECT_THROW(AlignmentPlan::fromProposals(nullptr, sarvik(), sources), Json::type_error);
    // Not every odd value throws. Null decisions read as absent, and a string as the alignment's
    // chosen value is passed over, although a number as a gain's chosen value throws above.
    const AlignmentPlan skipped = AlignmentPlan::fromProposals(
        nullptr, sarvik(), {.gain = Json{{"decisions", nullptr}}, .alignment = Json{{"chosen", "x"}}});
    EXPECT_TRUE(skipped.isEmpty());
}

TEST_F(AlignmentPlanModel, JsonKeepsItsKeyOrderAndReadsBack) {
    EXPECT_EQ(AlignmentPlan::fromProposals(nullptr, sarvik()).toJson().dump(), R"({"vias":[]})");

    const Json crossover{{"decisions",
                          {{{"point_index", 0},
                            {"chosen",
                             {{"low_via_id", "low"}, {"high_via_id", "top"}, {"fc_hz", {{"realizable", 900}}},
                              {"filter_kind", "LR-24"}}}}}},
                         {"low_edge_hpf", {{"via_id", "low"}, {"fc_hz", {{"realizable", 35}}}, {"filter_kind", "lr24"}}}};
    const AlignmentPlan plan = AlignmentPlan::fromProposals(
        crossover, sarvik(),
        {.gain = gainProposal({gainDecision("low", 3.0)}),
         .channelsByVia = ChannelsByVia{{"low", {0, 1}}},
         .gainsKept = true,
         .savedAtIso = "2026-03-01T10:00:00.000",
         .sessionId = "s-1"});
    // Compared as text, so the key order is part of the format. Values that were not proposed are
    // left out, like gain_db for top. An unreadable kind keeps its frequency, takes its own key in
    // place of the slope and adds no warning.
    EXPECT_EQ(plan.toJson().dump(),
              R"({"vias":[{"via_id":"low","gain_db":3.0,"hpf_hz":35.0,"hpf_slope":"24DBLKR","lpf_hz":900.0,)"
              R"("lpf_unrecognized_kind":"LR-24","polarity_inverted":false,"warnings":[],"channels":[0,1]},)"
              R"({"via_id":"top","hpf_hz":900.0,"hpf_unrecognized_kind":"LR-24","polarity_inverted":false,"warnings":[]}],)"
              R"("saved_at":"2026-03-01T10:00:00.000","session_id":"s-1","gains_kept":true})");
    // Parsing into nlohmann::json sorts the keys by name, so this also shows that reading doesn't
    // depend on the written order.
    EXPECT_EQ(AlignmentPlan::fromJson(Json::parse(plan.toJson().dump())), plan);

    const std::vector<UnrecognizedCut> cuts{{"low", CutSide::lpf, "LR-24"}, {"top", CutSide::hpf, "LR-24"}};
    EXPECT_EQ(plan.unrecognizedCuts(), cuts);
    EXPECT_EQ(plan.unrecognizedCutsNote([](const QString& id) { return "Way " + id; }),
              QString::fromUtf8("Filter type this version of the app does not understand: LPF of Way low (\"LR-24\"); "
                                "HPF of Way top (\"LR-24\"). Nothing was applied to the processor — update the app."));
}

TEST_F(AlignmentPlanModel, ReadingRefusesWrongKindsAndSkipsOddChannels) {
    for (const char* text : {R"({"vias": {}})", R"({"vias": [{"via_id": "a", "gain_db": "3"}]})",
                             R"({"vias": [{"via_id": "a", "warnings": "w"}]})", R"({"vias": [{"channels": 3}]})", "[]"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(AlignmentPlan::fromJson(Json::parse(text)).has_value());
    }
    // Odd values that are tolerated: 7 becomes the id "7" and 1.0 becomes channel 1, while the
    // string "2" and the numbers too large for an int are dropped. The element 5 is skipped. Flags
    // need the JSON value true, so "true" and 1 read as false.
    const auto plan = AlignmentPlan::fromJson(Json::parse(
        R"({"vias": [{"via_id": 7, "channels": [0, 1.0, "2", 1e12, -1e300, 3], "polarity_inverted": "true",
                      "hpf_slope": "ODD", "delay_ms": 2}, 5], "gains_kept": 1, "session_id": null})"));
    ASSERT_TRUE(plan.has_value());
    ASSERT_EQ(plan->vias().size(), 1u);
    const ViaTarget& via = plan->vias()[0];
    EXPECT_EQ(via.viaId, "7");
    EXPECT_EQ(via.channels, (std::vector<int>{0, 1, 3}));
    EXPECT_FALSE(via.polarityInverted);
    EXPECT_EQ(via.hpfSlope, Slope("ODD"));
    EXPECT_DOUBLE_EQ(*via.delayMs, 2.0);
    EXPECT_FALSE(plan->gainsKept());
    EXPECT_FALSE(plan->sessionId().has_value());
}

TEST_F(AlignmentPlanModel, NumbersRoundHalvesAwayFromZeroAndTextsFollowTheLanguage) {
    // 0.25 has an exact binary form, so it is a true tie and goes to 0.3, where rounding halves to
    // even would give 0.2. -0.04 becomes zero and loses its minus sign.
    const std::vector<std::tuple<double, int, const char*>> cases{
        {0.25, 1, "0.3"}, {-0.25, 1, "-0.3"}, {-0.04, 1, "0.0"}, {17.395833, 2, "17.40"}, {12.0, 1, "12.0"}};
    for (const auto& [value, decimals, text] : cases) EXPECT_EQ(fixedDecimals(value, decimals), text) << value;

    // A PlanWarning holds its finished text, so the language has to be switched before the plan is
    // built.
    language.use(AppLocale::brazilianPortuguese());
    const AlignmentPlan plan =
        AlignmentPlan::fromProposals(nullptr, sarvik(), {.gain = gainProposal({gainDecision("sub", 12.0)})});
    EXPECT_EQ(plan.warnings()[0].text, "Ganho de 12.0 dB fora da faixa do equipamento; ajustado para 9.0 dB.");
    language.use(AppLocale::spanish());
    EXPECT_EQ(slopeForFilterKind(QString("LR30"), sarvik()).note,
              "el equipo no tiene 30 dB/oct; se usa Linkwitz-Riley 24 dB/oct.");
}

// Writes each way as id:high-pass|low-pass, with - for no cut, ? for a missing kind, ! for
// protection and ~ before the alternative. "low:30/BW12!~25/LR12|100/LR24" has a protective
// high-pass at 30 Hz with an alternative at 25 Hz, and a low-pass at 100 Hz.
QString describe(const std::vector<ViaFilters>& filters) {
    QStringList parts;
    const auto cut = [](const std::optional<ViaFilter>& f) {
        if (!f) return QStringLiteral("-");
        return QString::number(f->hz) + QLatin1Char('/') + f->kind.value_or("?") + (f->protection ? "!" : "") +
               (f->altHz ? QStringLiteral("~") + QString::number(*f->altHz) + "/" + f->altKind.value_or("?") : "");
    };
    for (const ViaFilters& f : filters) parts << f.viaId + ":" + cut(f.highPass) + "|" + cut(f.lowPass);
    return parts.join(' ');
}

TEST(ViaFiltersFromProposal, ReadsCrossoverPointsEdgesAndEndCuts) {
    const std::string d0 = R"({"point_index": 0, "chosen": {"low_via_id": "low", "high_via_id": "mid",
                               "fc_hz": {"realizable": 100}, "filter_kind": "LR24"}})";
    const std::string d1 = R"({"point_index": 1, "chosen": {"low_via_id": "mid", "high_via_id": "top",
                               "fc_hz": {"realizable": 2000}, "filter_kind": 24}})";
    struct Case {
        const char* name;
        std::string proposal;
        const char* expected;
    };
    // Points are ordered by point_index, so d1 before d0 still gives low, mid, top. An edge
    // decision replaces only the side it states: low gets 90/LR48 and mid keeps 100/LR24. An end
    // cut doesn't overwrite an existing cut, so mid stays at 100, not 40, but it can add a way
    // such as sub. Two missing ids both read as empty, so one way gets both cuts.
    const std::vector<Case> cases{
        {"empty", "{}", ""},
        {"empty lists", R"({"decisions": [], "edge_decisions": []})", ""},
        {"three ways out of order",
         R"({"decisions": [)" + d1 + "," + d0 + R"(],
             "low_edge_hpf": {"via_id": "low", "fc_hz": {"realizable": 30}, "filter_kind": "BW12",
                              "alt_fc_hz": {"realizable": 25}, "alt_filter_kind": "LR12"},
             "high_edge_lpf": {"via_id": "top", "fc_hz": {"realizable": 18000}, "filter_kind": "LR24"}})",
         "low:30/BW12!~25/LR12|100/LR24 mid:100/LR24|2000/24 top:2000/24|18000/LR24!"},
        {"no frequency",
         R"({"decisions": [{"point_index": 0, "chosen": {"low_via_id": "a", "high_via_id": "b", "fc_hz": 120}}]})",
         "a:-|- b:-|-"},
        {"edge wins at the same point",
         R"({"decisions": [)" + d0 + R"(], "edge_decisions": [{"point_index": 0, "low_via_id": "low",
             "high_via_id": "mid", "lpf_hz": {"realizable": 90}, "lpf_kind": "LR48"}]})",
         "low:-|90/LR48! mid:100/LR24|-"},
        {"end cuts for a way with a cut already and for a new way",
         R"({"decisions": [)" + d0 + R"(], "low_edge_hpf": {"via_id": "mid", "fc_hz": {"realizable": 40}},
             "high_edge_lpf": {"via_id": "sub", "fc_hz": {"realizable": 120}}})",
         "low:-|100/LR24 mid:100/LR24|- sub:-|120/?!"},
        {"missing ids", R"({"decisions": [{"chosen": {"fc_hz": {"realizable": 50}}}, "junk"]})", ":50/?|50/?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(viaFiltersFromProposal(Json::parse(c.proposal))), c.expected);
    }
}

TEST(ViaFiltersFromProposal, AMalformedProposalIsRefusedWhole) {
    for (const char* text : {R"({"decisions": {}})", R"({"edge_decisions": "x"})",
                             R"({"decisions": [{"point_index": 0, "chosen": [1]}]})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(viaFiltersFromProposal(Json::parse(text)), Json::type_error);
        EXPECT_THROW(AlignmentPlan::fromProposals(Json::parse(text), sarvik()), Json::type_error);
    }
    // Only a number inside an object counts. This is why the bare "fc_hz": 120 in the test above
    // gives two ways without cuts.
    EXPECT_EQ(realizable(Json{{"realizable", 7}}), 7.0);
    EXPECT_FALSE(realizable(Json{{"realizable", "7"}}).has_value());
    EXPECT_FALSE(realizable(Json(7)).has_value());
}

}  // namespace
}  // namespace quorvalen::testing
