/*
 * Covers three readers of the service's JSON that differ in how they treat bad data. The kept
 * gains are read whole or not at all, apart from their anomalies; the pair signals skip a bad
 * entry and keep the rest; the echo warning falls back to false. The session view adds a condition
 * of its own before it offers the kept gains.
 */
#include <gtest/gtest.h>

#include "screens/ai_alignment/models/alignment_session_view.h"
#include "screens/ai_alignment/models/kept_gains_reading.h"

namespace quorvalen {
namespace {

using nlohmann::json;

// Anomalies are optional and read leniently: the number beside hum is dropped, and a string in
// place of the list counts as no anomalies.
const char* kKept = R"({"kind": "gains_kept", "vias": [
    {"via_id": "sub", "level_db": -20.5, "below_loudest_db": 0, "anomalies": ["hum", 3]},
    {"via_id": "medio", "level_db": -26, "below_loudest_db": 6},
    {"via_id": "agudo", "level_db": -30, "below_loudest_db": 9.5, "anomalies": "x"}]})";

TEST(KeptGainsReadingTest, ReadsEveryWayOrNothing) {
    const auto reading = KeptGainsReading::tryParse(json::parse(kKept));
    ASSERT_TRUE(reading);
    ASSERT_EQ(reading->vias.size(), 3);
    EXPECT_EQ(reading->vias[0].anomalies, QStringList{"hum"});
    EXPECT_EQ(reading->vias[1].viaId, "medio");
    EXPECT_DOUBLE_EQ(reading->vias[1].belowLoudestDb, 6.0);
    EXPECT_TRUE(reading->vias[2].anomalies.isEmpty());

    // One bad way rejects the whole reading, even next to a good one, as in the first text.
    // Numbers in strings are not converted, and another kind is refused even with a well-formed
    // empty list.
    const std::vector<const char*> unreadable = {
        R"({"kind": "gains_kept", "vias": [{"via_id": "sub", "level_db": -20, "below_loudest_db": 0},
                                            {"via_id": "medio", "below_loudest_db": 6}]})",
        R"({"kind": "gains_kept", "vias": [{"via_id": 1, "level_db": -20, "below_loudest_db": 0}]})",
        R"({"kind": "gains_kept", "vias": [{"via_id": "sub", "level_db": "-20", "below_loudest_db": 0}]})",
        R"({"kind": "gains_kept", "vias": [5]})",
        R"({"kind": "gains_kept", "vias": {}})",
        R"({"kind": "proposal", "vias": []})",
        R"([])",
    };
    for (const char* text : unreadable) EXPECT_FALSE(KeptGainsReading::tryParse(json::parse(text))) << text;
}

// The same proposal is present in all three views, so only adjustOutputGains decides.
TEST(KeptGainsReadingTest, TheViewReadsItOnlyWhenGainsAreKept) {
    const std::string proposals = std::string(R"("proposals": {"gain": )") + kKept + "}";
    const auto viewWith = [&](const char* adjust) {
        return AlignmentSessionView::fromJson(json::parse("{" + proposals + adjust + "}"));
    };
    EXPECT_TRUE(viewWith(R"(, "adjustOutputGains": false)").keptGainsReading());
    EXPECT_FALSE(viewWith(R"(, "adjustOutputGains": true)").keptGainsReading());
    // A missing flag counts as gains being adjusted; only an explicit false makes the reading
    // available.
    EXPECT_FALSE(viewWith("").keptGainsReading());
}

TEST(PairSignalTest, ReadsWellFormedPairsInOrder) {
    const json report = json::parse(R"({"pairs": [
        {"low_via_id": "sub", "high_via_id": "grave", "path": "fase", "polarity": "inconclusiva"},
        {"low_via_id": "grave", "high_via_id": "medio", "path": "sem_delay"},
        {"low_via_id": "medio", "high_via_id": "driver", "path": "desconhecido"},
        "not an entry",
        {"low_via_id": "driver", "high_via_id": 4, "path": "botao"},
        {"low_via_id": "driver", "high_via_id": "tweeter", "path": "sem_delay", "reason_code": "SOOU_MELHOR_SEM"},
        {"low_via_id": "a", "high_via_id": "b", "path": "primeira_chegada", "polarity": "normal"}]})");
    // Four of the seven entries remain: an unknown path, an entry that is no object and a numeric
    // id are skipped. The path sem_delay alone means a failed measurement; with the reason code of
    // the fifth pair it means off on purpose. The last field is true only for the polarity
    // inconclusiva.
    const QList<PairSignal> expected = {
        {"sub", "grave", PairTimeSignal::aligned, true},
        {"grave", "medio", PairTimeSignal::measurementFailed, false},
        {"driver", "tweeter", PairTimeSignal::offOnPurpose, false},
        {"a", "b", PairTimeSignal::aligned, false},
    };
    EXPECT_EQ(readPairSignals(report), expected);
    EXPECT_TRUE(readPairSignals(json::parse(R"({"pairs": {}})")).isEmpty());
    EXPECT_EQ(textOf(PairTimeSignal::offOnPurpose), "PairTimeSignal.offOnPurpose");
}

// Only the JSON boolean true warns; the string "true", or a boolean in place of the object, does
// not.
TEST(PairSignalTest, EchoWarningNeedsTheValueTrue) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {R"({"competing_arrival": {"warned": true}})", true},
        {R"({"competing_arrival": {"warned": "true"}})", false},
        {R"({"competing_arrival": {"warned": false}})", false},
        {R"({"competing_arrival": true})", false},
        {R"({})", false},
    };
    for (const auto& [report, warned] : cases) EXPECT_EQ(readEchoWarned(json::parse(report)), warned) << report;
}

}  // namespace
}  // namespace quorvalen
