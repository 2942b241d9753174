/*
 * Checks how the controller map store reads its JSON file, writes it back and sets aside a copy of
 * what it could not fully take over. StoreRig makes stores over a temporary folder, with the real
 * atomic writer behind a switch that makes writes fail. Loading leaves the file as it is; the
 * first save after it makes the ".kept" copy when one is due and then writes the new text.
 * Expected files are compared byte for byte, so key order and number spelling count too.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "screens/kivo_dj/controllers/controller_map_store.h"
#include "core/storage/set_aside.h"
#include "support/damaged_files.h"
#include "support/log_capture.h"
#include "support/run_task.h"

namespace quorvalen {
namespace {

using testing::runTask;

// A store over a temporary support folder, its file and its kept copy.
struct StoreRig {
    QTemporaryDir support;
    // Looked at on each write, so a test can flip it on a store it has already made.
    bool writeFails = false;

    QString path() const { return support.filePath(QStringLiteral("kivo_dj/controller_maps.json")); }
    QString kept() const { return path() + QStringLiteral(".kept"); }

    // The writer captures this, so a store must not outlive its rig.
    ControllerMapStore store() {
        const QString folder = support.path();
        const auto atomic = ControllerMapStore::atomicWrite();
        return ControllerMapStore([folder]() -> QCoro::Task<QString> { co_return QString(folder); },
                                  [this, atomic](QString path, QByteArray bytes) -> QCoro::Task<void> {
                                      // Thrown ahead of the atomic writer, so a failing save
                                      // leaves the map file untouched.
                                      if (writeFails) throw std::runtime_error("disk full");
                                      co_await atomic(std::move(path), std::move(bytes));
                                  });
    }
    void write(const QByteArray& text) {
        QDir().mkpath(support.filePath(QStringLiteral("kivo_dj")));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Loads and saves what was loaded, as one session of the desk does with no change.
    ControllerMaps session() {
        // A new store each time, so a second session knows just what is on disk.
        ControllerMapStore made = store();
        ControllerMaps maps = runTask(made.load());
        runTask(made.save(maps));
        return maps;
    }
};

// Spelled with the same key order as the store writes, so it can stand in both the input and the
// expected text.
const QByteArray kBinding = R"({"channel":1,"message":"cc","number":7,"actionId":"deckA.volume","type":"position"})";

// Runs two sessions over each file: the first shows what is read, written and kept, the second
// that the result is stable.
TEST(ControllerMapStoreTest, FilesLoadAndAreWrittenBack) {
    struct Case {
        const char* name;
        std::optional<QByteArray> file;  // none: no file
        // Bindings the store could read, added up over the models; entries it merely carries along
        // are not counted.
        int bindings;
        QByteArray written;
        std::optional<QByteArray> kept;  // the copy kept aside by the first save
    };
    // chopped(1) drops the closing brace of kBinding so that another field can be added. The file
    // has unknown fields at three levels and a binding on channel 17, which is outside MIDI's 1 to
    // 16.
    const QByteArray version2 =
        R"({"version":2,"extra":true,"maps":{"Pad":{"bindings":[)" + kBinding.chopped(1) +
        R"(,"more":1},{"channel":17,"message":"cc","number":8,"actionId":"deckA.gain","type":"position"}],"colour":"red"}}})";
    // A copy is kept when the text cannot be read, maps has the wrong shape or the version is
    // newer. Version 0 and unreadable bindings need none: the version is written back as found and
    // the bindings follow the read ones unchanged. Numbers in them keep their spelling, so
    // 18446744073709551615 and 1.0 come back as they were. Disabled inputs are sorted with
    // capitals first, which puts "B#1" before "a#2".
    const Case cases[] = {
        {"no file", std::nullopt, 0, R"({"version":1,"maps":{},"disabledInputs":[]})", std::nullopt},
        {"invalid JSON", QByteArray("{\"version\":"), 0, R"({"version":1,"maps":{},"disabledInputs":[]})",
         QByteArray("{\"version\":")},
        {"not UTF-8", QByteArray("{\"version\":1,\"disabledInputs\":[\"\xff\"]}"), 0,
         R"({"version":1,"maps":{},"disabledInputs":[]})", QByteArray("{\"version\":1,\"disabledInputs\":[\"\xff\"]}")},
        {"a version that is no whole number", QByteArray(R"({"version":1.5})"), 0,
         R"({"version":1,"maps":{},"disabledInputs":[]})", QByteArray(R"({"version":1.5})")},
        {"a newer version", version2, 1,
         R"({"version":2,"maps":{"Pad":{"bindings":[)" + kBinding +
             R"(,{"channel":17,"message":"cc","number":8,"actionId":"deckA.gain","type":"position"}]}},"disabledInputs":[]})",
         version2},
        {"version 0", QByteArray(R"({"version":0,"maps":{"Pad":{"bindings":[)" + kBinding + "]}}}"), 1,
         R"({"version":0,"maps":{"Pad":{"bindings":[)" + kBinding + R"(]}},"disabledInputs":[]})", std::nullopt},
        {"unread entries stay after the read ones",
         R"({"version":1,"maps":{"Pad":{"bindings":[{"channel":1,"message":"cc","number":9,"actionId":"kivo.nothing","type":"button"},)" +
             kBinding + "]}}}",
         1,
         R"({"version":1,"maps":{"Pad":{"bindings":[)" + kBinding +
             R"(,{"channel":1,"message":"cc","number":9,"actionId":"kivo.nothing","type":"button"}]}},"disabledInputs":[]})",
         std::nullopt},
        {"maps given as an array", QByteArray(R"({"version":1,"maps":[1]})"), 0,
         R"({"version":1,"maps":{},"disabledInputs":[]})", QByteArray(R"({"version":1,"maps":[1]})")},
        {"disabled inputs come back sorted without numbers", QByteArray(R"({"version":1,"disabledInputs":["b#0",3,"B#1","a#2"]})"),
         0, R"({"version":1,"maps":{},"disabledInputs":["B#1","a#2","b#0"]})", std::nullopt},
        {"whole numbers beyond 64 bits are no numbers and stay as written",
         R"({"version":1,"maps":{"Pad":{"bindings":[{"channel":1,"message":"cc","number":18446744073709551615,"actionId":"deckA.gain","type":"position"},{"channel":1,"message":"cc","number":9223372036854775807,"actionId":"deckA.gain","type":"position"},{"channel":1.0,"message":"cc","number":1,"actionId":"deckA.gain","type":"position"}]}}})",
         0,
         R"({"version":1,"maps":{"Pad":{"bindings":[{"channel":1,"message":"cc","number":18446744073709551615,"actionId":"deckA.gain","type":"position"},{"channel":1,"message":"cc","number":9223372036854775807,"actionId":"deckA.gain","type":"position"},{"channel":1.0,"message":"cc","number":1,"actionId":"deckA.gain","type":"position"}]}},"disabledInputs":[]})",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreRig rig;
        if (c.file) rig.write(*c.file);
        const ControllerMaps maps = rig.session();
        int bindings = 0;
        for (const auto& map : maps.maps) bindings += int(map.bindings.size());
        EXPECT_EQ(bindings, c.bindings);
        EXPECT_EQ(StoreRig::read(rig.path()), c.written);
        // Checked both ways: a copy that is not due must not appear either.
        EXPECT_EQ(QFile::exists(rig.kept()), c.kept.has_value());
        if (c.kept) EXPECT_EQ(StoreRig::read(rig.kept()), *c.kept);
        // The atomic write must leave no temporary file behind.
        EXPECT_FALSE(QFile::exists(rig.path() + QStringLiteral(".tmp")));
        // The next session keeps the copy made aside as it is.
        rig.session();
        EXPECT_EQ(StoreRig::read(rig.path()), c.written);
        // This matters for the newer version: the first save dropped its unknown fields, so a copy
        // taken now would replace the full original with the reduced file.
        if (c.kept) EXPECT_EQ(StoreRig::read(rig.kept()), *c.kept);
    }
}

// The third entry is for the same control as the first, cc 7 on channel 1, so two bindings remain
// out of three. A null encoding reads as none, and a model without a bindings list still loads as
// an empty map.
TEST(ControllerMapStoreTest, ReadBindingsKeepTheirPlaceAndTheirControl) {
    StoreRig rig;
    rig.write(R"({"version":1,"maps":{"Pad":{"bindings":[)" + kBinding +
              R"(,{"channel":2,"message":"note","number":36,"actionId":"deckA.cue","type":"button","encoding":null},)"
              R"({"channel":1,"message":"cc","number":7,"actionId":"deckB.volume","type":"position"}]},"Empty":{}}})");
    ControllerMapStore store = rig.store();
    const ControllerMaps maps = runTask(store.load());
    EXPECT_FALSE(store.keepsCopy());
    ASSERT_EQ(maps.maps.size(), 2u);
    const ControllerMap pad = maps.mapFor(QStringLiteral("Pad"));
    ASSERT_EQ(pad.bindings.size(), 2u);
    EXPECT_EQ(pad.bindings[0].first, (MidiControlId{QStringLiteral("Pad"), 1, MidiMessage::cc, 7}));
    EXPECT_EQ(pad.bindings[0].second.actionId, "deckB.volume") << "a later entry rebinds in the earlier place";
    EXPECT_EQ(pad.bindings[1].second, (ControllerBinding{"deckA.cue", ControlType::button, std::nullopt}));
    // The lookup the other way round, from an action to the control it is bound to.
    EXPECT_EQ(pad.controlOf(QStringLiteral("deckA.cue")), (MidiControlId{QStringLiteral("Pad"), 2, MidiMessage::note, 36}));
    EXPECT_TRUE(maps.mapFor(QStringLiteral("Other")).bindings.empty());
    EXPECT_EQ(maps.maps.size(), 2u) << "mapFor adds nothing";
    // Two models were loaded, but the one without bindings drops out of the file here.
    runTask(store.save(maps));
    EXPECT_FALSE(StoreRig::read(rig.path()).contains("Empty")) << "a model without bindings is not written";
}

// Takes one good file through every damaged form the helper makes of it. Loading gives empty maps
// and does not throw, and the damaged bytes survive in the kept copy once a save replaces the
// file.
TEST(ControllerMapStoreTest, EachDamagedFormIsNamedAtLoadAndCopiedAsideAtTheSave) {
    const QByteArray whole = "{\"version\":1,\"maps\":{\"pad\":{\"bindings\":[" + kBinding + "]}},\"disabledInputs\":[]}";
    for (const testing::DamagedForm& form : testing::damagedJsonForms(whole)) {
        SCOPED_TRACE(form.name);
        StoreRig rig;
        rig.write(form.bytes);
        // The notices are shared by the whole process; emptying them here keeps those of an
        // earlier form out of this one's check.
        SetAsideNotices::instance().take();
        // Starts before the load, because that is when the damage is logged.
        testing::LogCapture logs;
        ControllerMapStore store = rig.store();
        EXPECT_TRUE(runTask(store.load()).maps.empty());
        EXPECT_EQ(StoreRig::read(rig.path()), form.bytes) << "the file stays until the next save";
        // Even saving empty maps must copy the damaged file aside first, since it is about to be
        // overwritten.
        runTask(store.save(ControllerMaps{}));
        testing::expectSetAside(rig.path(), form.bytes, logs, "controller_map_store", ".kept");
    }
}

// The duty to keep a copy ends with a save that succeeds, not with the first attempt.
TEST(ControllerMapStoreTest, AFailedSaveKeepsTheCopyForTheNextSave) {
    StoreRig rig;
    rig.write("not json");
    ControllerMapStore store = rig.store();
    const ControllerMaps maps = runTask(store.load());
    rig.writeFails = true;
    // The writer's error reaches the caller of save(), and the old text is still in place.
    EXPECT_THROW(runTask(store.save(maps)), std::runtime_error);
    EXPECT_EQ(StoreRig::read(rig.path()), "not json");
    EXPECT_TRUE(store.keepsCopy());
    // The failed save may already have made the copy. Removing it shows that the next save makes
    // it again from the bytes still owed.
    QFile::remove(rig.kept());
    rig.writeFails = false;
    runTask(store.save(maps));
    EXPECT_EQ(StoreRig::read(rig.kept()), "not json");
    // With the copy made and the new file written, nothing is left to keep.
    EXPECT_FALSE(store.keepsCopy());
}

}  // namespace
}  // namespace quorvalen
