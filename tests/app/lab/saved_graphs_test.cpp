/*
 * Checks how a saved graph is read from a JSON map and written back to one, then how the store
 * keeps a list of graphs in a file. The map tests need no disk. The store tests share a fixture
 * with a temporary folder, put raw or damaged bytes at the store's path, and often read the result
 * through a second service on the same folder, so that they see the file and not memory. Order
 * counts in them: a store that has loaded replaces the stored list when it saves, while one that
 * has not loaded adds to it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include "core/storage/set_aside.h"
#include "services/snapshot_storage_service.h"
#include "support/damaged_files.h"
#include "support/log_capture.h"

using namespace quorvalen;
using Json = nlohmann::json;

namespace {

// Point i lies at 100 * (i + 1) Hz, so three points give 100, 200 and 300 Hz with 0, -1 and -2 dB
// and 0, 10 and 20 degrees. Colour, delay and the baked flag are set explicitly so that a round
// trip has values to lose.
SavedGraphSnapshot graph(const QString& name, int points = 3) {
    SavedGraphSnapshot::Fields f;
    f.name = name;
    for (int i = 0; i < points; ++i) {
        f.frequenciesHz.push_back(100.0 * (i + 1));
        f.magnitudeDb.push_back(-i);
        f.phaseDeg.push_back(10.0 * i);
    }
    f.color = QColor::fromRgba(0xFF336699);
    f.appliedDelaySeconds = 0.0012;
    f.hasBakedDisplayProcessing = true;
    return SavedGraphSnapshot(std::move(f));
}

// A file that is missing or cannot be opened reads as empty bytes, the same as a blank one, so
// tests that care about the difference ask QFile::exists.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening for writing truncates, so the bytes replace the whole file, and the QFile closes on
// return, before the store looks at it. The ASSERT leaves only this helper; the calling test goes
// on.
void writeRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Text that is not JSON throws here and fails the test. Json sorts its keys, so the order in the
// file cannot be checked through this.
Json fileJson(const QString& path) {
    const QByteArray bytes = readAll(path);
    return Json::parse(bytes.begin(), bytes.end());
}

}  // namespace

TEST(SavedGraphMap, NamesFollowTheNameRule) {
    EXPECT_EQ(graph(QString(40, QLatin1Char('x'))).name(), QString(30, QLatin1Char('x')));
    EXPECT_EQ(graph("  Sub  ").name(), "Sub");
    // A cut never leaves a space at the end or half a character: the name reads back as it was kept.
    EXPECT_EQ(graph(QString(29, QLatin1Char('x')) + " tail").name(), QString(29, QLatin1Char('x')));
    // The last character takes two UTF-16 units. After 29 letters it would fill places 30 and 31,
    // so a cut at 30 would split it, and it is dropped whole.
    EXPECT_EQ(graph(QString(29, QLatin1Char('x')) + QString::fromUtf8("\xF0\x9F\x8E\xB5") + "y").name(),
              QString(29, QLatin1Char('x')));
    // With 28 letters the pair fills places 29 and 30 exactly and stays; only the "y" goes.
    EXPECT_EQ(graph(QString(28, QLatin1Char('x')) + QString::fromUtf8("\xF0\x9F\x8E\xB5") + "y").name(),
              QString(28, QLatin1Char('x')) + QString::fromUtf8("\xF0\x9F\x8E\xB5"));
    // A blank name is replaced by one made from a date and time, 28 characters long and so within
    // the limit of 30.
    EXPECT_TRUE(QRegularExpression(R"(^Snapshot \d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)")
                    .match(graph("   ").name())
                    .hasMatch());
    // A copy with a new name passes through the same trimming as a newly built graph.
    EXPECT_EQ(graph("a").copyWith(std::nullopt, std::nullopt, QString(" b ")).name(), "b");
}

TEST(SavedGraphMap, ReadsListsColoursAndFlagsLeniently) {
    // The lists hold 10, 8 and 9 items, and all three are cut to the shortest, 8, so that index i
    // means the same point in each. The colour comes under the key "colorValue", which is read as
    // well as "colorArgb".
    Json map = {{"frequenciesHz", Json::array({100, 200, 300, 400, 500, 600, 700, 800, 900, 1000})},
                {"magnitudeDb", Json::array({1, 2, 3, 4, 5, 6, 7, 8})},
                {"phaseDeg", Json::array({1, 2, 3, 4, 5, 6, 7, 8, 9})},
                {"colorValue", 4278190335LL},
                {"showMagnitude", "  TRUE "}};
    SavedGraphSnapshot read = SavedGraphSnapshot::fromMap(map);
    EXPECT_EQ(read.frequenciesHz().size(), 8u);
    EXPECT_EQ(read.magnitudeDb().size(), 8u);
    EXPECT_EQ(read.phaseDeg().size(), 8u);
    // 4278190335 is 0xFF0000FF, opaque blue with alpha in the top byte.
    EXPECT_EQ(read.color().rgba(), 0xFF0000FFu);
    EXPECT_TRUE(read.showMagnitude());
    // Neither this flag nor isVisible is in the map, so both show their defaults. The default here
    // follows the data: without phase points it is false, as the next map shows.
    EXPECT_TRUE(read.showPhase());
    EXPECT_TRUE(read.isVisible());
    EXPECT_FALSE(read.appliedDelaySeconds());

    // Numbers may come as strings. A missing phase list does not count towards the shortest
    // length, or both points would be lost.
    Json noPhase = {{"frequenciesHz", Json::array({"100", "200"})}, {"magnitudeDb", Json::array({0, 1})}};
    read = SavedGraphSnapshot::fromMap(noPhase);
    EXPECT_EQ(read.frequenciesHz(), (std::vector<double>{100.0, 200.0}));
    EXPECT_TRUE(read.phaseDeg().empty());
    EXPECT_FALSE(read.showPhase());
    EXPECT_EQ(read.color().rgba(), 0xFFFFFFFFu);

    // The fraction is dropped. Rounding up would give 4294967296, one past the largest 32-bit
    // colour, which is refused as an error.
    noPhase["colorArgb"] = 4294967295.9;
    EXPECT_EQ(SavedGraphSnapshot::fromMap(noPhase).color().rgba(), 0xFFFFFFFFu);
    // Zero is a colour of its own, fully transparent, and must not be taken for a missing value,
    // which would give opaque white.
    noPhase["colorArgb"] = " 0 ";
    EXPECT_EQ(SavedGraphSnapshot::fromMap(noPhase).color().rgba(), 0u);
}

TEST(SavedGraphMap, MalformedMapsFailWithTheFieldNamed) {
    // A valid map with one point. Each case sets a single key on it, so the error can only come
    // from that key.
    const Json base = {{"frequenciesHz", Json::array({100})}, {"magnitudeDb", Json::array({0})}};
    struct Case {
        const char* key;
        Json value;
        std::string message;
    };
    // The message quotes the value as JSON, and a bad colour is reported under "colorArgb" even
    // when it came as "colorValue". An empty magnitude list is a list, so it passes the type check
    // and fails later, when the shortest length is 0. The long name is cut after 64 characters of
    // its JSON text: the bracket, the quote and 62 letters.
    const Case cases[] = {
        {"showMagnitude", "yes", "Invalid boolean in \"showMagnitude\": \"yes\""},
        {"frequenciesHz", 5, "Field \"frequenciesHz\" must be a list."},
        {"magnitudeDb", Json::array({"loud"}), "Invalid number in \"magnitudeDb\": \"loud\""},
        {"colorValue", Json::array(), "Invalid integer in \"colorArgb\": []"},
        {"name", 7, "Invalid name: 7"},
        {"magnitudeDb", Json::array(), "Snapshot without valid data points."},
        // Colours outside the 32-bit ARGB range and numbers that are not finite are values of the wrong kind.
        {"colorArgb", 28550007699708298681.0, "Invalid integer in \"colorArgb\": 2.8550007699708297e+19"},
        {"colorArgb", 1e300, "Invalid integer in \"colorArgb\": 1e+300"},
        {"colorArgb", 4294967296LL, "Invalid integer in \"colorArgb\": 4294967296"},
        {"colorArgb", -1, "Invalid integer in \"colorArgb\": -1"},
        {"colorValue", "99999999999999999999", "Invalid integer in \"colorArgb\": \"99999999999999999999\""},
        {"magnitudeDb", Json::array({"nan"}), "Invalid number in \"magnitudeDb\": \"nan\""},
        {"frequenciesHz", Json::array({" inf "}), "Invalid number in \"frequenciesHz\": \" inf \""},
        {"appliedDelaySeconds", "-Infinity", "Invalid number in \"appliedDelaySeconds\": \"-Infinity\""},
        // A long value is cut in the message.
        {"name", Json::array({std::string(500, 'n')}), "Invalid name: [\"" + std::string(62, 'n') + "..."},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that no earlier bad value stays in the map.
        Json map = base;
        map[c.key] = c.value;
        // Just the format error is caught; an exception of another kind escapes and fails the
        // test.
        try {
            SavedGraphSnapshot::fromMap(map);
            ADD_FAILURE() << "no error for " << c.key;
        } catch (const SavedGraphFormatError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

TEST(SavedGraphMap, MapFormRoundTripsAndVisibilityHelpersCount) {
    const SavedGraphSnapshot original = graph("Kick", 4);
    // An ordered map keeps the order in which the fields were written, so "name" can be checked as
    // the first. Parsing the dump into Json below sorts the keys, and the final comparison shows
    // that toMap restores its own order.
    const nlohmann::ordered_json map = original.toMap();
    EXPECT_EQ(map.begin().key(), "name");
    EXPECT_EQ(map["colorArgb"], 0xFF336699LL);
    // A delay that was never set is written as null and not left out.
    EXPECT_TRUE(map["instantDelaySeconds"].is_null());
    const SavedGraphSnapshot back = SavedGraphSnapshot::fromMap(Json::parse(map.dump()));
    EXPECT_EQ(back.toMap(), map);

    // The limit is five visible graphs: with four there is room for one more, with five there is
    // none.
    std::vector<SavedGraphSnapshot> graphs(4, original);
    EXPECT_TRUE(hasSavedGraphSnapshotVisibilityCapacity(graphs));
    graphs.push_back(original);
    EXPECT_FALSE(hasSavedGraphSnapshotVisibilityCapacity(graphs));
    EXPECT_EQ(visibleSavedGraphSnapshotCount(hideSavedGraphSnapshots(graphs)), 0);
}

// The store is declared after the folder because its constructor needs the folder's path; members
// are built in that order and destroyed in reverse. The folder and its files go away with each
// test.
class SnapshotStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    SnapshotStorageService store{dir.path()};
    QString path() const { return store.filePath(); }
};

TEST_F(SnapshotStoreTest, SavesTheFileFormAndLoadsItBack) {
    std::vector<SavedGraphSnapshot> graphs;
    // One more than the store keeps: G0 to G49 are written and G50 is dropped, so the count says
    // 50 and the last name read back is G49.
    for (int i = 0; i < 51; ++i) graphs.push_back(graph(QString("G%1").arg(i)));
    store.load();
    store.save(graphs);
    const Json file = fileJson(path());
    EXPECT_EQ(file["formatVersion"], 1);
    EXPECT_EQ(file["snapshotCount"], 50);
    EXPECT_EQ(file["snapshots"].size(), 50u);
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d+Z$)")
                    .match(QString::fromStdString(file["savedAt"].get<std::string>()))
                    .hasMatch());
    // The file is indented by two spaces, which parsed JSON would not show, so the raw bytes are
    // searched.
    EXPECT_TRUE(readAll(path()).contains("\n  \"formatVersion\""));
    const auto loaded = SnapshotStorageService(dir.path()).load();
    ASSERT_EQ(loaded.size(), 50u);
    EXPECT_EQ(loaded.back().name(), "G49");
}

TEST_F(SnapshotStoreTest, LoadSkipsBadEntriesAndFailsSoft) {
    // No file exists yet, and that is an empty list, not an error.
    EXPECT_TRUE(store.load().empty());
    const Json good = graph("ok").toMap();
    // Of the five entries, the number 3 is no object and the fourth has no frequencies. Both are
    // skipped, and the good ones after them are still read.
    writeRaw(path(), Json{{"snapshots", Json::array({good, 3, good, {{"magnitudeDb", 1}}, good})}}.dump().c_str());
    EXPECT_EQ(store.load().size(), 3u);
    // Here the whole text is unusable: blank, a list at the top, "snapshots" that is no list, or
    // no JSON at all. Load gives an empty list instead of throwing.
    for (const char* text : {"   ", "[1,2]", "{\"snapshots\": {}}", "not json"}) {
        writeRaw(path(), text);
        EXPECT_TRUE(store.load().empty()) << text;
    }
}

TEST_F(SnapshotStoreTest, BackToBackSavesBothCompleteAndTheLatestWins) {
    store.load();
    store.save({graph("first")});
    store.save({graph("second"), graph("third")});
    const auto loaded = SnapshotStorageService(dir.path()).load();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].name(), "second");
    EXPECT_EQ(fileJson(path())["snapshotCount"], 2);
}

TEST_F(SnapshotStoreTest, ACrashBeforeTheRenameLeavesThePreviousFile) {
    store.load();
    store.save({graph("kept")});
    const QByteArray before = readAll(path());
    // A writer that dies after writing its temporary file and before renaming it.
    SnapshotStorageService crashing(dir.path(), [](const QString& target, const QByteArray& bytes) {
        // QSaveFile writes to a temporary file and replaces the target only on commit. There is no
        // commit here, so half the bytes are written and the target stays as it was. Returning
        // false tells the service that the write failed.
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(bytes.left(bytes.size() / 2));
        file.cancelWriting();
        return false;
    });
    // Loaded first, so that the failing save stands for an ordinary replacement of the list.
    crashing.load();
    crashing.save({graph("lost")});
    EXPECT_EQ(readAll(path()), before);
    EXPECT_EQ(SnapshotStorageService(dir.path()).load().front().name(), "kept");
}

TEST_F(SnapshotStoreTest, AnUnreadableFileIsKeptAsideBeforeTheNextSave) {
    writeRaw(path(), "{\"snapshots\": [ truncated");
    EXPECT_TRUE(store.load().empty());
    store.save({graph("new")});
    EXPECT_EQ(readAll(path() + ".unreadable"), "{\"snapshots\": [ truncated");
    EXPECT_EQ(SnapshotStorageService(dir.path()).load().front().name(), "new");

    // The file goes bad after the store has loaded, and no load comes in between, so the save
    // itself has to look at what it is about to replace. The first copy already holds
    // ".unreadable", so this one gets "-2" and neither is lost.
    writeRaw(path(), "garbage again");
    store.save({graph("newer")});
    EXPECT_EQ(readAll(path() + ".unreadable-2"), "garbage again");
}

TEST_F(SnapshotStoreTest, ADamagedFileIsSetAsideAtLoadAndABlankOneIsNone) {
    store.save({graph("a"), graph("b")});
    const QByteArray whole = readAll(path());
    // The namespace is written in full because, with the using directive above, a bare "testing"
    // could mean GoogleTest's as well.
    for (const quorvalen::testing::DamagedForm& form : quorvalen::testing::damagedJsonForms(whole)) {
        SCOPED_TRACE(form.name);
        // Frees the plain name for each form; a copy left from the last one would push the next to
        // a numbered name.
        QFile::remove(path() + ".unreadable");
        writeRaw(path(), form.bytes);
        SetAsideNotices::instance().take();
        // The capture has to be there before the load, whose messages expectSetAside is given to
        // check.
        quorvalen::testing::LogCapture logs;
        EXPECT_TRUE(SnapshotStorageService(dir.path()).load().empty());
        if (form.bytes.isEmpty()) {
            EXPECT_EQ(readAll(path()), QByteArray()) << "a blank file holds nothing to keep";
            EXPECT_FALSE(QFile::exists(path() + ".unreadable"));
            continue;
        }
        // The damaged file is moved away by the load itself, without waiting for a save.
        EXPECT_FALSE(QFile::exists(path()));
        quorvalen::testing::expectSetAside(path(), form.bytes, logs, "snapshot_storage");
    }
}

TEST_F(SnapshotStoreTest, AFileNestedTooDeepIsUnreadableAndKeptAside) {
    // The brackets balance, so the text is valid JSON and only its depth, 10000 lists inside one
    // another, makes it unreadable. The whole file is then kept aside, not just the one entry
    // skipped.
    const QByteArray deep = "{\"snapshots\":[{\"frequenciesHz\":[100],\"magnitudeDb\":[" + QByteArray(10000, '[') +
                            QByteArray(10000, ']') + "]}]}";
    writeRaw(path(), deep);
    EXPECT_TRUE(store.load().empty());
    store.save({graph("new")});
    EXPECT_EQ(readAll(path() + ".unreadable"), deep);
    EXPECT_EQ(SnapshotStorageService(dir.path()).load().front().name(), "new");
}

TEST_F(SnapshotStoreTest, WhatLoadsSavesAndLoadsAgainUnchanged) {
    // The strings "nan" and "inf" must not become numbers: JSON has no form for them, the library
    // would write null, and the graph would be lost at the next load. The third entry has its
    // numbers as strings and is saved as plain numbers.
    writeRaw(path(), R"({"snapshots":[
        {"name":"nan","frequenciesHz":["nan"],"magnitudeDb":[0]},
        {"name":"inf","frequenciesHz":[100],"magnitudeDb":["inf"]},
        {"name":"kept","frequenciesHz":["100"," 200 "],"magnitudeDb":[-1.5,2],"colorArgb":"4278190335"}]})");
    const auto loaded = store.load();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].name(), "kept");
    store.save(loaded);
    const auto again = SnapshotStorageService(dir.path()).load();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].toMap(), loaded[0].toMap());
}

TEST_F(SnapshotStoreTest, AGraphAddedBeforeTheLoadKeepsTheStoredOnes) {
    store.load();
    store.save({graph("one"), graph("two")});
    SnapshotStorageService early(dir.path());
    // Saving without a load puts the new graph after the stored ones: one, two, added. Replacing
    // the list here would wipe graphs that the user has not yet seen.
    early.save({graph("added")});  // the lab's list is still empty when its load has not run
    const auto loaded = SnapshotStorageService(dir.path()).load();
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0].name(), "one");
    EXPECT_EQ(loaded[2].name(), "added");
}
