/*
 * Exercises loading and saving the jingle catalog against a real temporary folder, from a first
 * start with nothing on disk to damaged indexes, lost files and version changes. The rig supplies
 * the store with a clock, a version and a scheduler that the tests control, then drives its
 * coroutines by hand. Most tests put files or an index in place, load through a new store, and
 * compare the snapshot with what is left on disk.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/json/bounded_json.h"
#include "screens/kivo_dj/jingles/jingle_index.h"
#include "screens/kivo_dj/jingles/jingle_store.h"
#include "sound_path_rig.h"
#include "core/storage/set_aside.h"
#include "support/damaged_files.h"
#include "support/log_capture.h"
#include "utils/copy_of.h"

namespace quorvalen {
namespace {

using std::chrono::microseconds;

// A file that can't be opened gives a marker, so a comparison can tell it from an empty file.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The ASSERT returns only from this helper, so a failed open is recorded while the calling test
// goes on.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray asset(const char* key) {
    return *AssetBundle(AssetBundle::defaultRoots()).load(QStringLiteral("assets/kivo_dj/vinhetas/") + key);
}

// The store's callbacks capture this rig and read version and nowMicros when they are called, so a
// test can change either field between loads. The rig must therefore stay at one address for as
// long as its stores live.
struct StoreRig {
    QTemporaryDir dir;
    testing::VirtualScheduler scheduler;
    QString version = QStringLiteral("1.4.0+52");
    qint64 nowMicros = 1'700'000'000'123'456;
    // Declared last because make() uses the folder and hands out the scheduler, which must already
    // be constructed.
    std::shared_ptr<JingleStore> store = make();

    std::shared_ptr<JingleStore> make() {
        return std::make_shared<JingleStore>(
            dir.path() + QStringLiteral("/kivo_dj/jingles"), AssetBundle(AssetBundle::defaultRoots()),
            [this]() -> QCoro::Task<QString> { co_return copyOf(version); }, scheduler,
            [this] { return JingleInstant(microseconds(nowMicros)); });
    }
    QString path(const QString& name) const { return store->folder() + QLatin1Char('/') + name; }

    // Drives a task by alternating between settling pending work and running due scheduler
    // entries. It stops when the task is done or after 20 rounds, so a stuck task ends in a failed
    // expectation instead of a hang.
    template <typename T>
    std::shared_ptr<testing::Outcome<T>> start(QCoro::Task<T> task) {
        auto outcome = testing::begin(std::move(task));
        for (int i = 0; i < 20 && !outcome->done(); ++i) {
            testing::settle();
            scheduler.runDue();
        }
        return outcome;
    }
    // Loads through a new store on the same folder, so the result depends on the files and not on
    // what an earlier store remembers. A task error becomes an exception that fails the test.
    JingleSnapshot load() {
        auto outcome = start(make()->load());
        if (outcome->error) throw std::runtime_error(*outcome->error);
        return *outcome->value;
    }
    // Returns the error text, or a marker when the load succeeded, so a search for a message fails
    // with something readable.
    std::string loadError() {
        auto outcome = start(make()->load());
        return outcome->error.value_or("<loaded>");
    }
    nlohmann::json index() const { return parseJson(contentsOf(path(QStringLiteral("jingles.json"))).toStdString()); }
    // Without an explicit version the index carries the rig's current one, so the next load
    // doesn't treat it as an upgrade.
    void writeIndex(const QList<JingleRecord>& records, JingleButtons buttons = {}, std::optional<QString> v = {}) {
        write(path(QStringLiteral("jingles.json")), encodeJingleIndex(JingleSnapshot(records, buttons), v ? v : version));
    }
};

QStringList idsOf(const JingleSnapshot& snapshot) {
    QStringList ids;
    for (const JingleRecord& record : snapshot.jingles()) ids << record.id();
    return ids;
}

// The file name follows from the id: "u1" gives user/recorded-u1.wav. The record alone creates no
// file, so a test has to write one if the jingle is to count as present.
JingleRecord userRecord(const QString& id, std::optional<double> duration = 2.0) {
    return JingleRecord(id, QStringLiteral("Jingle ") + id, JingleOrigin::recorded,
                        QStringLiteral("user/recorded-") + id + QStringLiteral(".wav"), duration,
                        JingleInstant(microseconds(42'000)));
}

// Turns a task without a result into one that yields true, so that a finished save can be told
// from a failed one by its value.
QCoro::Task<bool> finished(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return true;
}

// The order matters: it is the order in which a new catalog lists them.
const QStringList kBuiltIns{"app:sirene", "app:buzina", "app:chamada"};

TEST(JingleStoreTest, AnEmptyFolderGetsTheBuiltInsAndAnIndex) {
    StoreRig rig;
    const JingleSnapshot snapshot = rig.load();
    EXPECT_TRUE(QDir(rig.store->appFolder()).exists());
    EXPECT_TRUE(QDir(rig.store->userFolder()).exists());
    EXPECT_EQ(idsOf(snapshot), kBuiltIns);
    EXPECT_FALSE(snapshot.rebuilt());
    EXPECT_TRUE(snapshot.restoredButtons().isEmpty());
    EXPECT_EQ(snapshot.buttons(), JingleButtons{});
    for (const JingleRecord& record : snapshot.jingles()) {
        // A newly copied built-in has no measured length yet, which the index stores as null.
        EXPECT_EQ(record.durationSeconds(), std::nullopt);
        EXPECT_EQ(record.createdAt().time_since_epoch().count(), rig.nowMicros);
    }
    EXPECT_EQ(snapshot.jingles()[1].name(), "kivoJinglesNameHorn");
    EXPECT_EQ(contentsOf(rig.path("app/sirene.wav")), asset("sirene.wav"));
    EXPECT_EQ(contentsOf(rig.path("app/chamada.wav")), asset("chamada.wav"));
    const nlohmann::json index = rig.index();
    EXPECT_EQ(index["appVersion"], "1.4.0+52");
    EXPECT_EQ(index["jingles"].size(), 3u);
    EXPECT_TRUE(index["jingles"][0]["durationSeconds"].is_null());
    // The index holds milliseconds while the clock gives microseconds: 1'700'000'000'123'456 is
    // cut to 1'700'000'000'123.
    EXPECT_EQ(index["jingles"][0]["createdAt"], 1'700'000'000'123);
}

TEST(JingleStoreTest, AnUnreadableIndexIsSetAsideAndTheCatalogRebuilt) {
    // Four ways to be unreadable: cut short, an array at the top level, a stray byte after
    // otherwise complete JSON, and another schema number.
    const QByteArray unreadable[] = {"{", "[]", "{\"schema\":1,\"jingles\":[],\"buttons\":{}}\xff",
                                     R"({"schema":2,"jingles":[],"buttons":{}})"};
    for (const QByteArray& bytes : unreadable) {
        StoreRig rig;
        write(rig.path("jingles.json"), bytes);
        const JingleSnapshot snapshot = rig.load();
        EXPECT_TRUE(snapshot.rebuilt()) << bytes.toStdString();
        EXPECT_EQ(idsOf(snapshot), kBuiltIns);
        EXPECT_EQ(contentsOf(rig.path("jingles.json.bad-1700000000123456")), bytes);
        EXPECT_EQ(rig.index()["jingles"].size(), 3u) << "a fresh index is written";
    }

    // The clock stands still, so the backup name is known beforehand and can be occupied. The load
    // must then fail instead of overwriting the older backup or losing the damaged index.
    StoreRig rig;
    write(rig.path("jingles.json"), "{");
    write(rig.path("jingles.json.bad-1700000000123456"), "older");
    EXPECT_NE(rig.loadError().find("Jingle backup already exists"), std::string::npos);
    EXPECT_EQ(contentsOf(rig.path("jingles.json")), "{") << "nothing is moved";
}

TEST(JingleStoreTest, EachDamagedFormOfTheIndexIsNamedInTheLogAndTold) {
    StoreRig good;
    good.load();
    const QByteArray whole = contentsOf(good.path("jingles.json"));
    for (const testing::DamagedForm& form : testing::damagedJsonForms(whole)) {
        SCOPED_TRACE(form.name);
        StoreRig rig;
        write(rig.path("jingles.json"), form.bytes);
        // The notices live in one shared instance, so this is called for its effect before the
        // load, and its result is dropped.
        SetAsideNotices::instance().take();
        // Capturing has to begin before the load whose lines are examined.
        testing::LogCapture logs;
        EXPECT_TRUE(rig.load().rebuilt());
        testing::expectSetAside(rig.path("jingles.json"), form.bytes, logs, "jingle_store", ".bad-1700000000123456");
    }
}

TEST(JingleStoreTest, WithoutAnIndexTheUsersFilesAreListed) {
    StoreRig rig;
    // Of these four only a.tmp is left out. The file in a subfolder and the link created below
    // must not be listed either.
    for (const char* name : {"voice-x.wav", "recorded-.wav", "a.tmp", "recorded-"}) write(rig.path("user/") + name, "x");
    write(rig.path("user/sub/file-y.wav"), "x");
    QFile::link(rig.path("user/voice-x.wav"), rig.path("user/file-link.wav"));
    const JingleSnapshot snapshot = rig.load();
    EXPECT_TRUE(snapshot.rebuilt());
    EXPECT_EQ(idsOf(snapshot), QStringList({"app:sirene", "app:buzina", "app:chamada", "recovered:recorded-",
                                            "recovered:recorded-.wav", "recovered:voice-x.wav"}));
    // The prefix decides the origin and is cut from the name: voice-x.wav becomes x.wav. For the
    // bare "recorded-" nothing would remain, so the whole name is kept.
    const struct {
        const char* name;
        JingleOrigin origin;
    } expected[] = {{"recorded-", JingleOrigin::recorded}, {".wav", JingleOrigin::recorded}, {"x.wav", JingleOrigin::voice}};
    // The first three entries are the built-ins, so the recovered files start at position 3.
    for (int i = 0; i < 3; ++i) {
        const JingleRecord& record = snapshot.jingles()[3 + i];
        EXPECT_EQ(record.name(), QLatin1String(expected[i].name));
        EXPECT_EQ(record.origin(), expected[i].origin);
        EXPECT_EQ(record.durationSeconds(), std::nullopt);
        EXPECT_FALSE(record.missing());
    }
    EXPECT_EQ(snapshot.jingles()[5].file(), "user/voice-x.wav");
}

TEST(JingleStoreTest, ABadlyNamedUserFileIsLeftOutAndTheRestLoads) {
    StoreRig rig;
    // The file name is a\b.wav, with one backslash that is part of the name and not a separator.
    write(rig.path("user/a\\b.wav"), "x");
    write(rig.path("user/recorded-1.wav"), "x");
    testing::LogCapture log;
    const JingleSnapshot snapshot = rig.load();
    EXPECT_EQ(log.startingWith(QStringLiteral("jingle_store: left out the user file a\\b.wav")).size(), 1);
    EXPECT_EQ(idsOf(snapshot), kBuiltIns + QStringList{"recovered:recorded-1.wav"});
    EXPECT_EQ(snapshot.jingles().last().name(), "1.wav");
    EXPECT_TRUE(QFile::exists(rig.path("user/a\\b.wav"))) << "the file stays on disk";
}

TEST(JingleStoreTest, ASetAsideIndexAloneMarksTheCatalogRebuilt) {
    StoreRig rig;
    // An empty folder loads as not rebuilt, so here the flag can come only from the leftover
    // backup.
    write(rig.path("jingles.json.bad-5"), "{");
    EXPECT_TRUE(rig.load().rebuilt());
}

TEST(JingleStoreTest, TheIndexOrderIsKeptAndMissingBuiltInsFollow) {
    StoreRig rig;
    // This first load puts the built-in files and an index of the current version in place for the
    // edits below.
    rig.load();
    write(rig.path("user/recorded-u1.wav"), "x");
    write(rig.path("user/recorded-u2.wav"), "x");
    const JingleRecord siren(QStringLiteral("app:sirene"), QStringLiteral("Renamed"), JingleOrigin::app,
                             QStringLiteral("app/sirene.wav"), 2.5, JingleInstant(microseconds(7'000)));
    const JingleRecord call(QStringLiteral("app:chamada"), QStringLiteral("kivoJinglesNameCall"), JingleOrigin::app,
                            QStringLiteral("app/chamada.wav"), 1.5, JingleInstant(microseconds(8'000)));
    // The horn is missing from this index and its file is removed below, so the load must both
    // append its record and copy the file again.
    rig.writeIndex({userRecord("u1"), userRecord("u2"), siren, call});
    write(rig.path("app/sirene.wav"), "edited");
    QFile::remove(rig.path("app/buzina.wav"));

    const JingleSnapshot same = rig.load();
    EXPECT_EQ(idsOf(same), QStringList({"u1", "u2", "app:sirene", "app:chamada", "app:buzina"}));
    EXPECT_FALSE(same.rebuilt());
    EXPECT_EQ(same.jingles()[2].name(), "kivoJinglesNameSiren") << "built-ins never take the index's name";
    EXPECT_EQ(same.jingles()[2].durationSeconds(), 2.5);
    EXPECT_EQ(same.jingles()[2].createdAt().time_since_epoch().count(), 7'000);
    EXPECT_EQ(contentsOf(rig.path("app/sirene.wav")), "edited") << "the same version copies only what is gone";
    EXPECT_EQ(contentsOf(rig.path("app/buzina.wav")), asset("buzina.wav"));

    // A different version replaces the built-in files, even the edited one. The old duration might
    // not fit the new sound and is cleared, while the creation time stays.
    rig.version = QStringLiteral("1.5.0+60");
    const JingleSnapshot upgraded = rig.load();
    EXPECT_EQ(contentsOf(rig.path("app/sirene.wav")), asset("sirene.wav"));
    EXPECT_EQ(upgraded.jingles()[2].durationSeconds(), std::nullopt);
    EXPECT_EQ(upgraded.jingles()[2].createdAt().time_since_epoch().count(), 7'000);
    EXPECT_EQ(upgraded.jingles()[0].durationSeconds(), 2.0) << "user records keep their durations";
    EXPECT_EQ(rig.index()["appVersion"], "1.5.0+60");
}

TEST(JingleStoreTest, ButtonsOnGoneJinglesComeBackToTheirBuiltIns) {
    StoreRig rig;
    rig.load();
    // Only u2 gets a file. That leaves u1 with a record but no file and "nowhere" without even a
    // record, the two ways in which a button can lose its jingle.
    write(rig.path("user/recorded-u2.wav"), "x");
    const JingleButtons buttons{QStringLiteral("u1"), QStringLiteral("nowhere"), QStringLiteral("u2")};
    rig.writeIndex({userRecord("u1"), userRecord("u2")}, buttons);
    const JingleSnapshot snapshot = rig.load();
    EXPECT_TRUE(snapshot.jingle(QStringLiteral("u1"))->missing());
    EXPECT_FALSE(snapshot.jingle(QStringLiteral("u2"))->missing());
    EXPECT_EQ(snapshot.buttons(), (JingleButtons{QStringLiteral("app:sirene"), QStringLiteral("app:buzina"),
                                                 QStringLiteral("u2")}));
    // Only the buttons that fell back are reported; the third kept u2.
    EXPECT_EQ(snapshot.restoredButtons(), (QList<JingleButton>{JingleButton::siren, JingleButton::horn}));
    EXPECT_FALSE(rig.index()["jingles"][0].contains("missing")) << "the flag is never written";
}

TEST(JingleStoreTest, SavesRunInOrderAndAFailedCheckKeepsTheOldIndex) {
    StoreRig rig;
    // Loads rig.store itself and not a new store, because the saves below go through this same
    // instance.
    ASSERT_TRUE(rig.start(rig.store->load())->value);
    const QByteArray before = contentsOf(rig.path("jingles.json"));
    // The check passed to save throws, and its error must reach the caller with the index bytes
    // unchanged.
    const auto refused = rig.start(finished(rig.store->save(JingleSnapshot({userRecord("u1")}),
                                                            [] { throw std::runtime_error("no longer wanted"); })));
    EXPECT_EQ(refused->error, "no longer wanted");
    EXPECT_EQ(contentsOf(rig.path("jingles.json")), before);

    // Both saves are begun before the loop drives either to its end, so they overlap. The later
    // one must win, which leaves u2 in the index.
    auto first = testing::begin(finished(rig.store->save(JingleSnapshot({userRecord("u1")}))));
    auto second = testing::begin(finished(rig.store->save(JingleSnapshot({userRecord("u2")}))));
    for (int i = 0; i < 20 && !(first->done() && second->done()); ++i) {
        testing::settle();
        rig.scheduler.runDue();
    }
    ASSERT_TRUE(first->value && second->value);
    EXPECT_EQ(rig.index()["jingles"][0]["id"], "u2");
    EXPECT_EQ(rig.index()["appVersion"], "1.4.0+52") << "saves write the running version";
}

}  // namespace
}  // namespace quorvalen
