/*
 * Checks what PrefsPlanStore keeps in a preference file: plans, channel mappings and processor
 * backups. Each has its own key, dc_plan, or dc_map_ and dc_backup_ followed by the processor id,
 * and is saved as JSON. Some tests save and load through the store; others first put raw text
 * under a key, to show what is read leniently, what gives no result and what is set aside under
 * the key plus ".unreadable".
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/storage/preference_store.h"
#include "screens/device_control/services/plan_store.h"
#include "core/storage/set_aside.h"
#include "support/damaged_files.h"
#include "support/log_capture.h"
#include "support/plan_way.h"
#include "test_texts.h"

namespace quorvalen::testing {
namespace {

using Json = nlohmann::json;

class PlanStore : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse. The preference file lies in the
    // folder and the store works on the preferences, so each needs the one before it.
    QTemporaryDir folder;
    PreferenceStore preferences{folder.filePath("prefs.json")};
    PrefsPlanStore store{preferences};

    void holds(const std::string& key, const std::string& text) { ASSERT_TRUE(preferences.setString(key, text)); }
};

TEST_F(PlanStore, APlanComesBackAsItWasSavedAndUnreadableTextIsNoPlan) {
    EXPECT_FALSE(store.loadPlan()) << "nothing stored";
    const AlignmentPlan plan({PlanWay("low").gain(-3.0).hpf(40, Slope("24DBLKR")).on({0, 1}), PlanWay("top").inverted()},
                             "low", std::nullopt, "s-1", true);
    ASSERT_TRUE(store.savePlan(plan));
    EXPECT_TRUE(preferences.getString("dc_plan")) << "kept as a JSON text";
    EXPECT_EQ(store.loadPlan(), plan);

    // The first is JSON of the wrong kind, the second is not JSON, and the last two are objects
    // that the plan reader refuses. The caller gets the same empty result for each.
    for (const char* text : {"[]", "not json", "{\"vias\": 3}", "{\"vias\": [{\"gain_db\": \"x\"}]}"}) {
        holds("dc_plan", text);
        EXPECT_FALSE(store.loadPlan()) << text;
    }
    ASSERT_TRUE(preferences.setJson("dc_plan", plan.toJson()));
    EXPECT_EQ(store.loadPlan(), plan) << "a plan stored as a JSON value by an earlier build";
}

TEST_F(PlanStore, DamagedTextsAreKeptAsideUnderTheirOwnKeys) {
    const std::string plan = AlignmentPlan({PlanWay("low").on({0})}, "low", std::nullopt, "s-1", true).toJson().dump();
    const std::pair<const char*, std::string> damaged[] = {
        {"truncated", plan.substr(0, plan.size() / 2)}, {"garbage", "\x01\x7f garbage {]"}, {"empty", ""},
        {"wrong type", "[1, 2]"}};
    for (const auto& [name, text] : damaged) {
        SCOPED_TRACE(name);
        // Copies from the previous round go first, so that a copy found after loading comes from
        // this round's text.
        for (const std::string key : {"dc_plan", "dc_map_P1", "dc_backup_P1"}) preferences.remove(key + ".unreadable");
        holds("dc_plan", text);
        holds("dc_map_P1", text);
        holds("dc_backup_P1", text);
        SetAsideNotices::instance().take();
        {
            LogCapture logs;
            EXPECT_FALSE(store.loadPlan());
            expectValueSetAside(preferences, "dc_plan", text, logs, "plan_store");
        }
        {
            LogCapture logs;
            EXPECT_TRUE(store.loadMapping("P1").empty());
            expectValueSetAside(preferences, "dc_map_P1", text, logs, "plan_store");
        }
        {
            LogCapture logs;
            EXPECT_FALSE(store.loadBackup("P1", ProcessorProfile::lumetra()));
            expectValueSetAside(preferences, "dc_backup_P1", text, logs, "plan_store");
        }
    }
    // An object that does not read as a plan may come from a newer build: it stays.
    holds("dc_plan", "{\"vias\": 3}");
    EXPECT_FALSE(store.loadPlan());
    EXPECT_EQ(preferences.getString("dc_plan"), "{\"vias\": 3}");
}

TEST_F(PlanStore, BackupsReadWithTheirDefaults) {
    // What is missing or null takes a default: 0 dB for the master gain, 20 and 20000 Hz for the
    // cut frequencies, OFF for the low-pass slope and 0 ms for the delay.
    holds("dc_backup_AA", R"({"channels": [{"index": 2, "muted": true, "gain_db": -4.5, "hpf_slope": "24DBLKR",
                                             "delay_ms": null, "polarity_inverted": "true"}, 7]})");
    const auto backup = store.loadBackup("AA", ProcessorProfile::lumetra());
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->masterGainDb(), 0.0);
    ASSERT_EQ(backup->channels().size(), 1u) << "an element that is not an object is skipped";
    const ChannelState& c = backup->channels()[0];
    EXPECT_EQ(c.index, 2);
    EXPECT_TRUE(c.muted);
    EXPECT_EQ(c.gainDb, -4.5);
    EXPECT_EQ(c.hpfFreqHz, 20.0);
    EXPECT_EQ(c.hpfSlope.wire(), "24DBLKR");
    EXPECT_EQ(c.lpfFreqHz, 20000.0);
    EXPECT_EQ(c.lpfSlope.wire(), "OFF");
    EXPECT_EQ(c.delayMs, 0.0);
    EXPECT_FALSE(c.polarityInverted) << "only the JSON value true";
    // Compared by address: this JSON holds no profile, so the snapshot has to refer to the one the
    // caller passed in.
    EXPECT_EQ(&backup->profile(), &ProcessorProfile::lumetra());
    EXPECT_FALSE(store.loadBackup("BB", ProcessorProfile::lumetra())) << "another processor";

    holds("dc_backup_AA", R"({"channels": [{"index": 4.9}]})");
    EXPECT_EQ(store.loadBackup("AA", ProcessorProfile::lumetra())->channels()[0].index, 4) << "truncated";

    // A slope that is not a string is read as its text, as in the plan; the rest of the backup stands.
    holds("dc_backup_AA", R"({"master_gain_db": -6, "channels": [{"index": 1, "gain_db": -2, "lpf_slope": 24,
                                                                    "hpf_slope": true}]})");
    const auto odd = store.loadBackup("AA", ProcessorProfile::lumetra());
    ASSERT_TRUE(odd) << "a slope of another kind is no reason to lose the backup";
    EXPECT_EQ(odd->masterGainDb(), -6.0);
    EXPECT_EQ(odd->channels()[0].gainDb, -2.0);
    EXPECT_EQ(odd->channels()[0].lpfSlope.wire(), "24");
    EXPECT_EQ(odd->channels()[0].hpfSlope.wire(), "true");
}

TEST_F(PlanStore, BackupsOfTheWrongKindAreUnreadable) {
    // Each of these gives no backup at all, where a slope of the wrong kind is tolerated. The
    // index has no default, so a channel without one is refused, and so is 1e30, which doesn't fit
    // an int, though 4.9 is cut to 4.
    const std::vector<const char*> cases{
        "[]",
        "{\"channels\": {}}",
        "{\"master_gain_db\": \"0\"}",
        "{\"channels\": [{\"index\": \"3\"}]}",
        "{\"channels\": [{\"gain_db\": 1}]}",
        "{\"channels\": [{\"index\": 1e30}]}",
        "{\"channels\": [{\"index\": 1, \"hpf_hz\": \"80\"}]}",
        "oops",
    };
    for (const char* text : cases) {
        holds("dc_backup_unknown", text);
        EXPECT_FALSE(store.loadBackup("unknown", ProcessorProfile::sarvik())) << text;
    }
}

TEST_F(PlanStore, ABackupSavedIsReadBackForTheSameProcessor) {
    // Channel 0 keeps the defaults of ChannelState and channel 1 sets its fields to other values,
    // so a field lost on the way to JSON or back shows up in channel 1.
    std::vector<ChannelState> channels(2);
    channels[1] = ChannelState{.index = 1, .muted = true, .gainDb = 2.5, .hpfFreqHz = 80, .hpfSlope = Slope("12DBBTW"),
                               .lpfFreqHz = 1800, .lpfSlope = Slope("48DBLKR"), .delayMs = 1.25,
                               .polarityInverted = true};
    const ProcessorSnapshot snapshot(ProcessorProfile::lumetra(), -12.0, channels);
    ASSERT_TRUE(store.saveBackup("unknown", snapshot));
    const auto back = store.loadBackup("unknown", ProcessorProfile::lumetra());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->masterGainDb(), -12.0);
    EXPECT_EQ(back->channels(), channels);
    EXPECT_FALSE(store.loadBackup("AA:BB", ProcessorProfile::lumetra()));
}

TEST_F(PlanStore, MappingsReadOnlyWhenEveryChannelIsAnInteger) {
    EXPECT_TRUE(store.loadMapping("unknown").empty());
    struct Case {
        const char* text;
        ChannelsByVia mapping;
    };
    // One bad channel drops the whole mapping, while a plan skips that channel and keeps the rest:
    // [0, "1"] gives nothing here. 1.7 is cut to 1, and the written order is kept, so [3, 1.7]
    // gives 3, 1. A way with null or an empty list stays, without channels.
    const std::vector<Case> cases{
        {R"({"sub": null})", {{"sub", {}}}},
        {R"({"sub": [0, "1"]})", {}},
        {R"({"sub": [3, 1.7], "top": []})", {{"sub", {3, 1}}, {"top", {}}}},
        {R"({"sub": 2})", {}},
        {R"({"sub": [1e12]})", {}},
        {R"([])", {}},
        {"{", {}},
    };
    for (const Case& c : cases) {
        holds("dc_map_AA", c.text);
        EXPECT_EQ(store.loadMapping("AA"), c.mapping) << c.text;
    }
    ASSERT_TRUE(store.saveMapping("unknown", {{"low", {0, 2}}, {"high", {5}}}));
    EXPECT_EQ(store.loadMapping("unknown"), (ChannelsByVia{{"low", {0, 2}}, {"high", {5}}}));
    EXPECT_EQ(store.loadMapping("AA"), ChannelsByVia{}) << "a mapping is kept per processor id";
}

TEST_F(PlanStore, SavesReportAStoreThatCannotWrite) {
    // Each save has to hand the failed write on as its result, and the final check shows that no
    // plan was left behind to load.
    preferences.setWritesFailForTesting(true);
    EXPECT_FALSE(store.savePlan(AlignmentPlan()));
    EXPECT_FALSE(store.saveMapping("unknown", {{"a", {1}}}));
    EXPECT_FALSE(store.saveBackup("unknown", ProcessorSnapshot(ProcessorProfile::sarvik(), 0, {})));
    EXPECT_FALSE(store.loadPlan());
}

}  // namespace
}  // namespace quorvalen::testing
