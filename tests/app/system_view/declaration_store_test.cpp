/*
 * Checks how declared ways are saved as JSON text in the preferences and read back. Most tests put
 * raw text under the store's key and then read through the store, which separates the reader from
 * the writer. Damaged text reads as no ways and is set aside, single bad ways are skipped, and a
 * failed write reaches whoever asked for the save.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/storage/preference_store.h"
#include "screens/device_control/services/async_slot.h"
#include "screens/system_view/processor/system_declaration_store.h"
#include "core/storage/set_aside.h"
#include "support/damaged_files.h"
#include "support/log_capture.h"

namespace quorvalen::testing {
namespace {

// Built from top to bottom: the preferences need the folder, the store needs the preferences. Each
// test gets a new folder and so starts with nothing stored.
class DeclarationStore : public ::testing::Test {
protected:
    QTemporaryDir folder;
    PreferenceStore preferences{folder.filePath("prefs.json")};
    SystemDeclarationStore store{preferences};

    // The read must be finished at once, as nothing here waits for it. EXPECT is used because
    // ASSERT cannot stand in a function that returns a value.
    QList<AiViaConfig> read(const QString& id = "P1") {
        auto slot = slotOf(store.declarationFor(id));
        EXPECT_TRUE(slot.isDone());
        return slot.result();
    }
    // Writes past the store, so a test can plant text that remember() would not produce.
    void storeText(const std::string& text, const QString& id = "P1") {
        preferences.setString(SystemDeclarationStore::keyFor(id).toStdString(), text);
    }
};

TEST_F(DeclarationStore, UnusableEntriesReadAsNoWays) {
    EXPECT_TRUE(read("never").isEmpty());
    // Covers a "vias" that is no list, a list at the top, text that is no JSON, a missing "vias",
    // empty text and very deep nesting.
    for (const char* text : {R"({"vias": 5})", R"([{"id": "a"}])", "not json", R"({"other": []})", "",
                             R"({"vias": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})"}) {
        storeText(text);
        EXPECT_TRUE(read().isEmpty()) << text;
    }
    // Here the preference itself is a JSON object and not a string holding JSON.
    preferences.setJson(SystemDeclarationStore::keyFor("P1").toStdString(), nlohmann::json{{"vias", 1}});
    EXPECT_TRUE(read().isEmpty());
}

TEST_F(DeclarationStore, ADamagedTextIsKeptAsideAndAnOtherShapeStays) {
    const std::string whole = R"({"vias": [{"id": "grave", "role": "grave", "channels": [0, 1]}]})";
    // The last entry is valid JSON, but a list at the top counts as damaged, unlike an object
    // without "vias".
    const std::pair<const char*, std::string> damaged[] = {
        {"truncated", whole.substr(0, whole.size() / 2)}, {"garbage", "\x01\x7f garbage {]"}, {"empty", ""},
        {"wrong type", R"([{"id": "grave"}])"}};
    const std::string key = SystemDeclarationStore::keyFor("P1").toStdString();
    for (const auto& [name, text] : damaged) {
        SCOPED_TRACE(name);
        // Removes the copy left by the round before, so that the copy found afterwards belongs to
        // this text.
        preferences.remove(key + ".unreadable");
        storeText(text);
        // Empties the pending notices, so that only those of the read below are left.
        SetAsideNotices::instance().take();
        LogCapture logs;
        EXPECT_TRUE(read().isEmpty());
        expectValueSetAside(preferences, key, text, logs, "system_declaration_store");
    }
    // An object of another shape may come from a newer build: it reads as no ways and stays.
    storeText(R"({"ways": []})");
    EXPECT_TRUE(read().isEmpty());
    EXPECT_EQ(preferences.getString(key), R"({"ways": []})");
}

TEST_F(DeclarationStore, ReadsObjectsOnlyAndSkipsWaysTheReaderRefuses) {
    // In "grave" the text "1" is dropped from the channels and 2.0 is taken as 2. The 7, the way
    // whose channels are no list and the way with the quantity "two" are skipped whole. In "agudo"
    // a missing quantity becomes 1 and the unknown field does no harm.
    storeText(R"({"vias": [{"id": "grave", "role": "grave", "channels": [0, "1", 2.0]}, 7,
                 {"id": "bad", "role": "sub", "channels": 5},
                 {"id": "badq", "role": "sub", "transducer": {"classId": "x", "quantity": "two"}},
                 {"id": "agudo", "role": "tweeter", "transducer": {"classId": "t1"}, "extra": true}]})");
    const auto ways = read();
    ASSERT_EQ(ways.size(), 2);
    EXPECT_EQ(ways[0].id, "grave");
    EXPECT_EQ(ways[0].channels, (QList<int>{0, 2}));
    EXPECT_EQ(ways[1].id, "agudo");
    EXPECT_EQ(ways[1].transducer, (ViaTransducer{"t1", 1}));
    EXPECT_TRUE(ways[1].channels.isEmpty());
}

TEST_F(DeclarationStore, RemembersInTheWayKeyOrderAndReadsBack) {
    // The second way has neither transducer nor channels, and both keys are left out of its text.
    // The channels 3, 1 keep their order.
    const QList<AiViaConfig> ways{{"sub", "sub", ViaTransducer{"c18", 2}, {3, 1}}, {"agudo", "driver", std::nullopt, {}}};
    auto saving = slotOf(store.remember("P1", ways));
    ASSERT_TRUE(saving.isDone());
    saving.result();
    EXPECT_EQ(*preferences.getString("dc_system_P1"),
              R"({"vias":[{"id":"sub","role":"sub","transducer":{"classId":"c18","quantity":2},"channels":[3,1]},)"
              R"({"id":"agudo","role":"driver"}]})");
    EXPECT_EQ(read(), ways);

    // An empty declaration is written as an empty list; the entry is not removed.
    auto empty = slotOf(store.remember("P2", {}));
    empty.result();
    EXPECT_EQ(*preferences.getString("dc_system_P2"), R"({"vias":[]})");
    EXPECT_TRUE(read("P2").isEmpty());
}

TEST_F(DeclarationStore, AFailedWriteReachesTheCaller) {
    preferences.setWritesFailForTesting(true);
    auto saving = slotOf(store.remember("P1", {{"sub", "sub", std::nullopt, {0}}}));
    // The failed save still counts as done: the error waits in the slot and is thrown by result().
    ASSERT_TRUE(saving.isDone());
    EXPECT_THROW(saving.result(), SystemDeclarationWriteError);
}

}  // namespace
}  // namespace quorvalen::testing
