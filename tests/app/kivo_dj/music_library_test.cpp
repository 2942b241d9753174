/*
 * Exercises the music library end to end: files are imported into its folder, listed and sorted by
 * a controller, turned into display rows by a reading, and loaded onto decks. The first group of
 * tests runs over fake engine and channel objects, so file handling, index recovery and queue
 * rules are checked without sound. The later native tests use the real engine, and in part the
 * real analyzer, on generated tones and beats. Library tests work in their own temporary directory
 * and open the library before importing, since what an earlier session stored is read at opening.
 * Controllers and readings are disposed by hand, readings before the controller they show.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <vector>

#include "screens/kivo_dj/library/music_library.h"
#include "screens/kivo_dj/library/music_library_controller.h"
#include "screens/kivo_dj/library/music_library_controller_reading.h"
#include "screens/kivo_dj/library/phone_audio.h"
#include "screens/kivo_dj/library/usb_storage.h"
#include "screens/kivo_dj/services/atomic_json_file.h"
#include "screens/kivo_dj/services/native_kivo_engine.h"
#include "screens/kivo_dj/services/native_music_analyzer.h"
#include "../../kivo_dj_engine/analysis_fixtures.h"
#include "sound_path_rig.h"
#include "support/run_task.h"
#include "utils/wav_codec.h"
#include "support/fake_method_channels.h"
#include "core/storage/set_aside.h"
#include "support/damaged_files.h"
#include "support/log_capture.h"

namespace quorvalen::testing {
namespace {

// Starts the task and lets pending work settle, then hands back the outcome without insisting that
// the task has ended. An import held on a gate is still suspended when this returns, which the
// counting test for running imports relies on.
std::shared_ptr<Finished> run(QCoro::Task<void> task) {
    auto outcome = beginVoid(std::move(task));
    settle();
    return outcome;
}

// The parent folders are made first because QFile creates the file but not its directory. An
// existing file is replaced. The default content is only a placeholder, enough for tests that copy
// and list files without decoding them. A failed assertion here leaves this helper, not the test
// that called it.
void writeFile(const QString& path, const QByteArray& bytes = QByteArray("audio")) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Member order matters: the library is built from the addresses of the engine and stream and from
// the folder path, so these come before it. Destruction runs the other way, so the library goes
// first and the temporary directory, with its files, last.
struct LibraryFixture {
    QTemporaryDir dir;
    FakeKivoEngine engine;
    FakeEngineControls controls{engine};
    KivoSnapshotStream stream;
    std::shared_ptr<FakeMethodChannels> channels = std::make_shared<FakeMethodChannels>();
    QString folder = dir.filePath(QStringLiteral("kivo_dj/library"));
    // The first null is the analyzer, so libraries from this fixture import and list tracks
    // without analysing them. The drive record sits beside the index in the library folder.
    MusicLibrary library{MusicLibrary::Inputs{&engine, &stream, folder, folder + QStringLiteral("/usb_trees.json"), nullptr,
                                              nullptr, channels}};
    // Gives a path beside the library's tree, never inside it, so a source file can be told from
    // its imported copy. It creates no file, which lets a test name a source that does not exist.
    QString outside(const QString& name) const { return dir.filePath(QStringLiteral("picked/") + name); }

    void open() {
        auto opened = run(library.open());
        ASSERT_FALSE(opened->error.has_value()) << *opened->error;
    }
    // Stands in for the file picker with a coroutine that answers at once, so the files take the
    // same route through selectAndImport as a user's choice would.
    std::shared_ptr<Finished> importFiles(QList<PickedFile> files) {
        return run(library.selectAndImport([files]() -> QCoro::Task<QList<PickedFile>> { co_return files; }, {}));
    }
    // Creates the source file and pairs its path with the name shown to the library. The two may
    // differ: a file stored as source1.mp3 can be offered as "../../escape.mp3", a name the disk
    // could not hold as a plain file name.
    PickedFile picked(const QString& name, const QString& shownName = {}) {
        writeFile(outside(name));
        return PickedFile{outside(name), shownName.isEmpty() ? name : shownName};
    }
};

TEST(MusicLibraryTest, FoldsAccentsForSearch) {
    struct Case {
        QString text;
        QString folded;
    };
    // The second row is an e followed by a combining accent, so composed and decomposed spellings
    // fold to the same text. The last row shows the limit: Ø is lowered to ø but keeps its stroke,
    // and ß stays, because neither splits into a base letter and an accent.
    const Case cases[] = {
        {QStringLiteral(" Canção Über ").trimmed(), QStringLiteral("cancao uber")},
        {QStringLiteral("e\u0301"), QStringLiteral("e")},
        {QStringLiteral("ÁÀÂÃÄÅ ÉÈÊË ÍÌÎÏ ÓÒÔÕÖ ÚÙÛÜ Ñ Ç Ý ÿ"), QStringLiteral("aaaaaa eeee iiii ooooo uuuu n c y y")},
        {QStringLiteral("Øre ß"), QStringLiteral("øre ß")},
    };
    for (const Case& c : cases) EXPECT_EQ(MusicLibraryController::fold(c.text), c.folded) << c.text.toStdString();
}

TEST(MusicLibraryTest, OpenAndCloseRunOnce) {
    LibraryFixture f;
    f.open();
    // A library has one life: a second open fails, closing again is harmless, and opening after a
    // close fails with its own message. The two messages keep the states apart.
    auto again = run(f.library.open());
    EXPECT_EQ(again->error, std::optional<std::string>("Library already opened"));
    EXPECT_FALSE(run(f.library.close())->error.has_value());
    EXPECT_FALSE(run(f.library.close())->error.has_value());
    EXPECT_EQ(run(f.library.open())->error, std::optional<std::string>("Library is closed"));
    EXPECT_TRUE(f.importFiles({f.picked("a.mp3")})->error.has_value()) << "a closed library takes nothing";
}

TEST(MusicLibraryTest, CopiesTakeSafeNamesInsideTheLibrary) {
    LibraryFixture f;
    f.open();
    struct Case {
        const char* shown;
        const char* stored;
    };
    // The rows build on each other in one library. Only the last part of the shown name is kept,
    // with either slash as separator, and a name made of dots becomes "track". A taken name gets a
    // number before its extension: "." becomes "track (2)" because ".." already took "track", and
    // the last row meets the first row's escape.mp3.
    const Case cases[] = {
        {"../../escape.mp3", "escape.mp3"},
        {"..\\win.mp3", "win.mp3"},
        {"..", "track"},
        {".", "track (2)"},
        {"escape.mp3", "escape (2).mp3"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        auto outcome = f.importFiles({f.picked(QStringLiteral("source%1.mp3").arg(++n), QString::fromLatin1(c.shown))});
        ASSERT_FALSE(outcome->error.has_value()) << *outcome->error;
        const QString stored = f.library.lastImported().value(0);
        EXPECT_EQ(stored, QDir(f.folder).filePath(QString::fromLatin1(c.stored)));
        EXPECT_TRUE(QFile::exists(stored));
    }
    EXPECT_FALSE(QFile::exists(f.dir.filePath(QStringLiteral("kivo_dj/escape.mp3"))));
    EXPECT_EQ(f.library.allTracks().size(), 5);
    // Five successful imports of one file each have moved the marker to 5. The failed import in
    // the next test leaves it where it was.
    EXPECT_EQ(f.library.importMarker(), 5);
}

TEST(MusicLibraryTest, AFailedImportKeepsNothingAndTheListStays) {
    LibraryFixture f;
    f.open();
    ASSERT_FALSE(f.importFiles({f.picked("kept.mp3")})->error.has_value());
    const QList<MusicTrack> before = f.library.allTracks();
    // The good file comes first and the missing one second, so the failure arrives when one.mp3
    // may already be copied. An import is all or nothing: that copy must be gone, and the list and
    // marker must be as they were before.
    auto failed = f.importFiles({f.picked("one.mp3"), PickedFile{f.outside("missing.mp3"), "missing.mp3"}});
    ASSERT_TRUE(failed->error.has_value());
    EXPECT_EQ(f.library.allTracks(), before);
    EXPECT_FALSE(QFile::exists(QDir(f.folder).filePath(QStringLiteral("one.mp3"))));
    EXPECT_EQ(f.library.importMarker(), 1);
}

TEST(MusicLibraryTest, ReopeningSkipsUnreadableTracksAndDeletesOnlyOwnCopies) {
    LibraryFixture f;
    writeFile(f.outside("elsewhere.mp3"));
    writeFile(QDir(f.folder).filePath(QStringLiteral("own.mp3")));
    AtomicJsonFile index(QDir(f.folder).filePath(QStringLiteral("tracks.json")));
    // One entry for each case: a copy inside the library, an existing file outside it, a path
    // whose file is gone, and an entry with no path. The first two are listed and the others
    // dropped. The index is written before open because that is when it is read.
    nlohmann::json::object_t map{
        {"tracks",
         nlohmann::json::array({{{"path", QDir(f.folder).filePath("own.mp3").toStdString()}, {"title", "Own"}, {"bpm", 128.0}},
                                {{"path", f.outside("elsewhere.mp3").toStdString()}, {"title", "Elsewhere"}},
                                {{"path", QDir(f.folder).filePath("gone.mp3").toStdString()}, {"title", "Gone"}},
                                {{"title", "No path"}}})}};
    ASSERT_FALSE(run(index.writeJson(map))->error.has_value());
    f.open();
    ASSERT_EQ(f.library.allTracks().size(), 2);
    EXPECT_EQ(f.library.allTracks()[0].bpm, 128.0);
    // Loops over a copy of the list, since each removal changes the library's own.
    const QList<MusicTrack> listed = f.library.allTracks();
    for (const MusicTrack& track : listed) ASSERT_FALSE(run(f.library.removeTrack(track.path))->error.has_value());
    EXPECT_TRUE(f.library.allTracks().isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(f.folder).filePath(QStringLiteral("own.mp3"))));
    EXPECT_TRUE(QFile::exists(f.outside("elsewhere.mp3"))) << "a file outside the library is never deleted";
}

TEST(MusicLibraryTest, ADamagedIndexIsSetAsideAndTheLibraryOpensEmpty) {
    LibraryFixture good;
    good.open();
    ASSERT_FALSE(good.importFiles({good.picked("one.mp3"), good.picked("two.mp3")})->error.has_value());
    // Takes the bytes of a valid index holding two tracks, so the damaged forms are made from what
    // the library really writes rather than from a handmade sample.
    const QByteArray whole = keptBytesOf(QDir(good.folder).filePath(QStringLiteral("tracks.json")));
    ASSERT_FALSE(whole.isEmpty());
    for (const DamagedForm& form : damagedJsonForms(whole)) {
        SCOPED_TRACE(form.name);
        LibraryFixture f;
        const QString index = QDir(f.folder).filePath(QStringLiteral("tracks.json"));
        writeFile(index, form.bytes);
        // The notices live in one shared instance, so those left by earlier rounds are taken out
        // before this open can add its own.
        SetAsideNotices::instance().take();
        LogCapture logs;
        f.open();
        EXPECT_TRUE(f.library.allTracks().isEmpty());
        EXPECT_FALSE(QFile::exists(index));
        expectSetAside(index, form.bytes, logs, "music_library");
        // This import writes a new tracks.json under the old name. The damaged bytes must still be
        // in the ".unreadable" copy afterwards, or the user's only remains of the old index would
        // be lost.
        ASSERT_FALSE(f.importFiles({f.picked("late.mp3")})->error.has_value());
        EXPECT_EQ(keptBytesOf(index + ".unreadable"), form.bytes) << "a new index leaves the copy alone";
    }
}

TEST(MusicLibraryTest, WronglyTypedValuesReadAsNeutralOnes) {
    LibraryFixture f;
    writeFile(QDir(f.folder).filePath(QStringLiteral("own.mp3")));
    const std::string own = QDir(f.folder).filePath("own.mp3").toStdString();
    // Entries that are not objects are dropped, while one with a usable path is kept and its bad
    // fields fall back to neutral values. The version -3 must read as 0 rather than wrap to a huge
    // unsigned number, and the text "no" must not count as true. The same holds one level down:
    // the playlist entry 3 is skipped, and "Mix" loses its 4 but keeps the real path.
    nlohmann::json::object_t map{
        {"tracks", nlohmann::json::array({7, "text", nullptr,
                                          {{"path", own}, {"title", 5}, {"bpm", "fast"}, {"lengthMs", "long"},
                                           {"firstBeatSeconds", nlohmann::json::array()}, {"analysisVersion", -3},
                                           {"analysisFailed", "no"}, {"addedAt", 12}}})},
        {"queue", "not a list"},
        {"playlists", nlohmann::json::array({3, {{"name", "Mix"}, {"tracks", {own, 4}}}})}};
    AtomicJsonFile index(QDir(f.folder).filePath(QStringLiteral("tracks.json")));
    ASSERT_FALSE(run(index.writeJson(map))->error.has_value());
    f.open();
    ASSERT_EQ(f.library.allTracks().size(), 1);
    const MusicTrack& track = f.library.allTracks()[0];
    EXPECT_EQ(track.title, QString());
    EXPECT_EQ(track.bpm, 0.0);
    EXPECT_EQ(track.length, std::chrono::milliseconds(0));
    EXPECT_EQ(track.firstBeatSeconds, 0.0);
    EXPECT_EQ(track.analysisVersion, 0u);
    EXPECT_FALSE(track.analysisFailed);
    EXPECT_TRUE(f.library.queue().isEmpty());
    ASSERT_EQ(f.library.playlists().size(), 1);
    EXPECT_EQ(f.library.playlists()[0].paths, QStringList{QString::fromStdString(own)});
    EXPECT_TRUE(QFile::exists(index.target())) << "an index that reads is not set aside";
}

TEST(MusicLibraryTest, AUsbDriveImportRecordsItsTree) {
    LibraryFixture f;
    f.open();
    const QString drive = f.dir.filePath(QStringLiteral("drive"));
    // Three files tell the scan's rules apart: one at the top, one in a subfolder with an
    // upper-case extension, and one that is not audio. The first two are imported, so folders are
    // searched in depth and the case of the extension does not matter.
    writeFile(drive + QStringLiteral("/a.mp3"));
    writeFile(drive + QStringLiteral("/sub/b.FLAC"));
    writeFile(drive + QStringLiteral("/notes.txt"));
    MusicImportDialogs dialogs;
    dialogs.chooseFolder = [drive]() -> QCoro::Task<std::optional<QString>> { co_return drive; };
    ASSERT_FALSE(run(f.library.importFromUsb(dialogs))->error.has_value());
    EXPECT_EQ(f.library.allTracks().size(), 2);
    for (const MusicTrack& track : f.library.allTracks()) EXPECT_EQ(track.origin, MusicTrackOrigin::usbDrive);
    // The record is keyed by the drive's path and lists its files relative to that root, keeping
    // their original case, as in "sub/b.FLAC".
    const nlohmann::json trees = AtomicJsonFile(f.folder + QStringLiteral("/usb_trees.json")).readJson();
    auto files = trees["trees"][drive.toStdString()].get<std::vector<std::string>>();
    // Sorting takes the order of the directory scan out of the comparison.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"a.mp3", "sub/b.FLAC"}));
}

TEST(MusicLibraryTest, ADamagedDriveTreeRecordIsKeptAsideBeforeTheNextImport) {
    for (const DamagedForm& form : damagedJsonForms(R"({"trees": {"/media/x": ["a.mp3"]}})")) {
        SCOPED_TRACE(form.name);
        LibraryFixture f;
        f.open();
        const QString record = f.folder + QStringLiteral("/usb_trees.json");
        // The damaged record is written after open, so it is the import that meets it. The import
        // must still succeed: it moves the old bytes to the ".unreadable" copy, logs the path, and
        // starts a new record that holds this drive.
        writeFile(record, form.bytes);
        const QString drive = f.dir.filePath(QStringLiteral("drive"));
        writeFile(drive + QStringLiteral("/a.mp3"));
        MusicImportDialogs dialogs;
        dialogs.chooseFolder = [drive]() -> QCoro::Task<std::optional<QString>> { co_return drive; };
        LogCapture logs;
        ASSERT_FALSE(run(f.library.importFromUsb(dialogs))->error.has_value());
        EXPECT_EQ(keptBytesOf(record + ".unreadable"), form.bytes);
        EXPECT_TRUE(logs.contains("music_library: damaged file " + record));
        EXPECT_TRUE(AtomicJsonFile(record).readJson()["trees"].contains(drive.toStdString()));
    }
}

// The drive's M3U playlists become playlists of the copies, its folders the folders source; both survive a reopen.
TEST(MusicLibraryTest, AUsbDriveBringsItsPlaylistsAndFolders) {
    LibraryFixture f;
    f.open();
    const QString drive = f.dir.filePath(QStringLiteral("drive"));
    writeFile(drive + QStringLiteral("/House/a.mp3"));
    writeFile(drive + QStringLiteral("/House/b.mp3"));
    writeFile(drive + QStringLiteral("/Latin/c.flac"));
    // Relative lines, a Windows separator, a comment, a file not on the drive and one outside it.
    writeFile(drive + QStringLiteral("/Lists/Warm up.m3u8"),
              QByteArray("#EXTM3U\n#EXTINF:200,C\n../Latin/c.flac\r\n..\\House\\b.mp3\nmissing.mp3\n/etc/passwd\n"));
    // All its entries are missing from the drive, so no playlist comes of it.
    writeFile(drive + QStringLiteral("/Lists/Nothing here.m3u"), QByteArray("#EXTM3U\nmissing.mp3\n"));
    MusicImportDialogs dialogs;
    dialogs.chooseFolder = [drive]() -> QCoro::Task<std::optional<QString>> { co_return drive; };
    ASSERT_FALSE(run(f.library.importFromUsb(dialogs))->error.has_value());
    ASSERT_EQ(f.library.allTracks().size(), 3) << "playlist files are not tracks";
    // Finds a copy by its title, because the library picks the stored path during the import. It
    // gives an empty string when no track matches.
    const auto copyOf = [&](const QString& title) {
        for (const MusicTrack& track : f.library.allTracks())
            if (track.title == title) return track.path;
        return QString();
    };
    ASSERT_EQ(f.library.playlists().size(), 1) << "a playlist of nothing imported is left out";
    EXPECT_EQ(f.library.playlists()[0], (LibraryPlaylist{QStringLiteral("Warm up"), {copyOf("c"), copyOf("b")}}));

    MusicLibraryController controller(DeckId::a, f.library);
    controller.setSource(LibrarySource::playlists);
    EXPECT_TRUE(controller.tracks().isEmpty()) << "the playlists themselves until one is opened";
    // The group carries the name, the key that openGroup expects and the number of tracks, here
    // the two that were imported.
    EXPECT_EQ(controller.groups(), (QList<LibraryGroup>{{QStringLiteral("Warm up"), QStringLiteral("0"), 2}}));
    controller.openGroup(QStringLiteral("0"));
    ASSERT_EQ(controller.tracks().size(), 2);
    controller.setSource(LibrarySource::folders);
    EXPECT_EQ(controller.group(), std::nullopt) << "another source closes the open entry";
    const QList<LibraryGroup> folders = controller.groups();
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[0].name, QStringLiteral("House"));
    EXPECT_EQ(folders[0].tracks, 2);
    // Opened by the key taken from the list rather than a literal. The second folder is the one
    // holding c, so a single track shows.
    controller.openGroup(folders[1].key);
    ASSERT_EQ(controller.tracks().size(), 1);
    EXPECT_EQ(controller.tracks()[0].title, QStringLiteral("c"));
    controller.dispose();

    // Removes b while "Warm up" still refers to it. The playlist should shrink from c and b to c
    // alone, and the reopened library below shows that the change reached the disk.
    ASSERT_FALSE(run(f.library.removeTrack(copyOf("b")))->error.has_value());
    // A second library over the same folder starts from the stored index alone, so what it lists
    // was really saved and not just held in memory.
    MusicLibrary reopened{MusicLibrary::Inputs{&f.engine, &f.stream, f.folder, f.folder + QStringLiteral("/usb_trees.json"),
                                               nullptr, nullptr, f.channels}};
    ASSERT_FALSE(run(reopened.open())->error.has_value());
    ASSERT_EQ(reopened.playlists().size(), 1);
    EXPECT_EQ(reopened.playlists()[0].paths, QStringList{copyOf("c")}) << "a deleted track leaves its playlists";
    EXPECT_EQ(reopened.allTracks()[0].sourceFolder, f.library.allTracks()[0].sourceFolder);
}

TEST(MusicLibraryTest, QueueLoadsNothingWhileTheDeckIsBusyOrTheEngineCannotLoad) {
    LibraryFixture f;
    f.open();
    // begin is used here rather than run because the outcome's value matters, not only whether it
    // failed.
    auto empty = begin(f.library.loadNextFromQueue(DeckId::a));
    settle();
    EXPECT_EQ(empty->value, LoadOutcome::noTrack);
    ASSERT_FALSE(f.importFiles({f.picked("q.mp3")})->error.has_value());
    f.library.enqueue(f.library.lastImported().first());
    f.controls.loadTrack(DeckId::a, 48000);
    // A playing deck refuses the queue with busy. Deck b is free, so its attempt gets as far as
    // the fake engine, which cannot load. Neither result may take the track off the queue, or it
    // would be lost without having been on a deck.
    f.controls.setDeckState(DeckId::a, DeckState::playing);
    auto busy = begin(f.library.loadNextFromQueue(DeckId::a));
    settle();
    EXPECT_EQ(busy->value, LoadOutcome::busy);
    auto other = begin(f.library.loadNextFromQueue(DeckId::b));
    settle();
    EXPECT_EQ(other->value, LoadOutcome::cannotLoad);
    EXPECT_EQ(f.library.queue().size(), 1) << "a track not loaded stays queued";
}

TEST(MusicLibraryControllerTest, SortChoicesFlipOrStartTheirOwnWay) {
    LibraryFixture f;
    f.open();
    MusicLibraryController controller(DeckId::a, f.library);
    struct Step {
        LibrarySort choose;
        LibrarySort sort;
        bool ascending;
    };
    // Each row starts from the state the row before it left, beginning with name ascending.
    // Choosing the current sort flips its direction; choosing another starts that sort's own
    // default, descending for recent and ascending for bpm and key.
    const Step steps[] = {{LibrarySort::name, LibrarySort::name, false},
                          {LibrarySort::recent, LibrarySort::recent, false},
                          {LibrarySort::recent, LibrarySort::recent, true},
                          {LibrarySort::bpm, LibrarySort::bpm, true},
                          {LibrarySort::key, LibrarySort::key, true}};
    EXPECT_EQ(controller.sort(), LibrarySort::name);
    EXPECT_TRUE(controller.ascending());
    for (const Step& step : steps) {
        controller.sortBy(step.choose);
        EXPECT_EQ(controller.sort(), step.sort);
        EXPECT_EQ(controller.ascending(), step.ascending);
    }
    controller.dispose();
    controller.sortBy(LibrarySort::name);
    // The sort is still key, left by the last row, because the call after dispose changed nothing.
    EXPECT_EQ(controller.sort(), LibrarySort::key) << "ignored after disposal";
}

TEST(MusicLibraryControllerTest, FiltersSortsAndKeepsTheSelection) {
    auto track = [](const char* title, double bpm, int day) {
        MusicTrack t;
        t.path = QStringLiteral("/l/") + QString::fromUtf8(title);
        t.title = QString::fromUtf8(title);
        t.bpm = bpm;
        t.addedAt = QDateTime(QDate(2026, 1, day), QTime(0, 0), Qt::UTC);
        // arrange is called here on tracks no library has prepared, so the search text it filters
        // by has to be filled in by hand.
        t.searchText = searchTextOf(t);
        return t;
    };
    const QList<MusicTrack> tracks{track("Canção", 120, 3), track("Alpha", 128, 1), track("Über", 90, 2)};
    const auto titles = [](const QList<MusicTrack>& list) {
        QStringList out;
        for (const MusicTrack& t : list) out.append(t.title);
        return out;
    };
    EXPECT_EQ(titles(MusicLibraryController::arrange(tracks, {}, LibrarySort::name, true)),
              (QStringList{"Alpha", "Canção", "Über"}));
    EXPECT_EQ(titles(MusicLibraryController::arrange(tracks, {}, LibrarySort::bpm, true)),
              (QStringList{"Über", "Canção", "Alpha"}));
    // Descending by date puts day 3 first, then 2, then 1, which differs from both the name and
    // the tempo order. A mix-up between sorts would therefore show.
    EXPECT_EQ(titles(MusicLibraryController::arrange(tracks, {}, LibrarySort::recent, false)),
              (QStringList{"Canção", "Über", "Alpha"}));
    // The query has no accents but finds "Canção", because the track's search text is folded to
    // "cancao", which contains "cao".
    EXPECT_EQ(titles(MusicLibraryController::arrange(tracks, QStringLiteral("cao"), LibrarySort::name, true)),
              (QStringList{"Canção"}));

    LibraryFixture f;
    f.open();
    ASSERT_FALSE(f.importFiles({f.picked("b.mp3"), f.picked("c.mp3")})->error.has_value());
    MusicLibraryController controller(DeckId::b, f.library);
    // By name the list is b, c, so index 1 is c. Importing a shifts c to index 2, and the
    // selection must follow the track rather than keep its number.
    controller.select(1);
    ASSERT_EQ(controller.tracks()[1].title, QStringLiteral("c"));
    ASSERT_FALSE(f.importFiles({f.picked("a.mp3")})->error.has_value());
    EXPECT_EQ(controller.tracks().size(), 3);
    EXPECT_EQ(controller.selected(), 2) << "the selected track stays selected after a rebuild";
    // The query is trimmed and its case ignored, so it matches b alone. The selected c is filtered
    // out, and the selection becomes -1 instead of moving to another track.
    controller.setQuery(QStringLiteral("  B "));
    EXPECT_EQ(controller.tracks().size(), 1);
    EXPECT_EQ(controller.selected(), -1);
    controller.dispose();
}

TEST(MusicLibraryControllerReadingTest, ImportsRunningAndTheOnlyTrackLoaded) {
    LibraryFixture f;
    f.open();
    MusicLibraryController controller(DeckId::a, f.library);
    MusicLibraryControllerReading reading(controller, QStringLiteral("en"), {});
    SharedCompletion<void> first;
    SharedCompletion<void> second;
    // Builds an import that stays suspended until its gate is completed or failed. The gate is
    // taken by value, yet the test's own object still releases it, since the copies share one
    // state.
    auto held = [](SharedCompletion<void> gate) {
        return [gate]() -> QCoro::Task<void> {
            QFuture<void> wait = gate.future();
            co_await wait;
        };
    };
    run(reading.runImport(held(first)));
    run(reading.runImport(held(second)));
    // Both imports have started and wait on their gates, so the count is 2 here. They are then
    // ended one by one, the first with an exception, to show that each path lowers the count once.
    EXPECT_EQ(reading.value().importsRunning, 2);
    first.fail(std::make_exception_ptr(std::runtime_error("picker broke")));
    settle();
    EXPECT_EQ(reading.value().importsRunning, 1) << "a failed import is counted off too";
    second.complete();
    settle();
    EXPECT_EQ(reading.value().importsRunning, 0);

    PickedFile only = f.picked("only.mp3");
    run(reading.runImport([&f, only] {
        return f.library.selectAndImport([only]() -> QCoro::Task<QList<PickedFile>> { co_return QList<PickedFile>{only}; }, {});
    }));
    ASSERT_EQ(reading.value().rows.size(), 1);
    // A lone import goes straight to the controller's deck. The fake engine cannot load it, so the
    // row's outcome is the trace that the attempt was made.
    EXPECT_EQ(reading.value().rows[0].load, LoadOutcome::cannotLoad) << "the only imported track was offered to the deck";
    PickedFile x = f.picked("x.mp3");
    PickedFile y = f.picked("y.mp3");
    run(reading.runImport([&f, x, y] {
        return f.library.selectAndImport([x, y]() -> QCoro::Task<QList<PickedFile>> { co_return QList<PickedFile>{x, y}; }, {});
    }));
    ASSERT_EQ(reading.value().rows.size(), 3);
    // By name the rows are only, x, y, so rows 1 and 2 are the new ones. Neither has a load
    // outcome, because an import of two tracks gives no single one to offer.
    EXPECT_FALSE(reading.value().rows[1].load.has_value());
    EXPECT_FALSE(reading.value().rows[2].load.has_value());
    reading.dispose();
    controller.dispose();
}

TEST(MusicLibraryControllerReadingTest, BpmInTheAppLocale) {
    LibraryFixture f;
    MusicLibraryController controller(DeckId::a, f.library);
    struct Case {
        const char* locale;
        double bpm;
        const char* text;
    };
    // Tempo has at most one decimal, written with the locale's separator. 120.04 rounds to 120.0
    // and loses the zero, and a tempo of 0 means none was found and gives empty text. The library
    // is not opened, since formatting needs none of its tracks.
    const Case cases[] = {{"en", 128.45, "128.5"}, {"pt_BR", 128.45, "128,5"}, {"es", 120.04, "120"}, {"en", 0, ""}};
    for (const Case& c : cases) {
        MusicLibraryControllerReading reading(controller, QString::fromLatin1(c.locale), {});
        EXPECT_EQ(reading.bpmText(c.bpm), QString::fromLatin1(c.text)) << c.locale << " " << c.bpm;
        reading.dispose();
    }
    controller.dispose();
}

TEST(PhoneAudioTest, ListsCopiesAndFailures) {
    auto channels = std::make_shared<FakeMethodChannels>();
    QTemporaryDir dir;
    std::optional<platform::MethodReply> listReply;
    int copies = 0;
    // The handler holds listReply and copies by reference, so each case below can change the reply
    // without installing a new handler.
    channels->setHandler(QString::fromLatin1(kKivoStorageChannel), [&](const QString& method, const QVariant& arguments) {
        if (method == QLatin1String("listPhoneAudio")) return listReply;
        if (method == QLatin1String("copyImportDocument")) {
            // The first two copies succeed and write real files, and the third fails. That leaves
            // something on disk for the failing copy call to clear away.
            if (++copies == 3) return std::optional(FakeMethodChannels::error(QStringLiteral("io")));
            const QString path = dir.filePath(arguments.toMap().value("name").toString());
            writeFile(path);
            return std::optional(FakeMethodChannels::success(QVariantMap{{"path", path}, {"sizeBytes", 5}}));
        }
        // Every other method is answered with true, which is the reply requestPermission turns
        // into its result.
        return std::optional(FakeMethodChannels::success(true));
    });
    PhoneAudio phone(channels);

    struct Case {
        const char* name;
        QVariant reply;
        const char* error;  // empty: listed
    };
    const QVariantMap good{{"uri", "content://1"}, {"name", "a.mp3"}, {"title", "A"}, {"durationMs", 187000}};
    QVariantMap noTitle = good;
    noTitle.remove("title");
    // An empty reply counts as a failure, not as a phone without music. An entry lacking its title
    // fails the whole listing rather than being skipped.
    const Case cases[] = {
        {"good", QVariantList{good}, ""},
        {"none", QVariant(), "phone_audio_failed"},
        {"missing title", QVariantList{noTitle}, "Phone audio entry without text title"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listReply = FakeMethodChannels::success(c.reply);
        auto listed = begin(phone.list());
        settle();
        if (*c.error == '\0') {
            ASSERT_TRUE(listed->value.has_value());
            ASSERT_EQ(listed->value->size(), 1);
            EXPECT_EQ(listed->value->first().duration, std::chrono::milliseconds(187000));
            // The artist is absent from the entry and stays unset, unlike the title, which is
            // required.
            EXPECT_FALSE(listed->value->first().artist.has_value());
        } else {
            ASSERT_TRUE(listed->error.has_value());
            EXPECT_NE(listed->error->find(c.error), std::string::npos) << *listed->error;
        }
    }

    const QList<PhoneAudioTrack> three{{"c://1", "one.mp3", "One", {}, {}}, {"c://2", "two.mp3", "Two", {}, {}},
                                       {"c://3", "three.mp3", "Three", {}, {}}};
    auto copied = begin(phone.copy(three));
    settle();
    ASSERT_TRUE(copied->error.has_value());
    // Copying several tracks is all or nothing: the two files already written are removed once the
    // third copy fails.
    EXPECT_FALSE(QFile::exists(dir.filePath("one.mp3")));
    EXPECT_FALSE(QFile::exists(dir.filePath("two.mp3")));
    auto permission = begin(phone.requestPermission());
    settle();
    EXPECT_EQ(permission->value, true);

    PhoneAudio desktop(withDesktopStorageSide(nullptr));
    auto unanswered = begin(desktop.list());
    settle();
    ASSERT_TRUE(unanswered->error.has_value());
    EXPECT_NE(unanswered->error->find("No implementation found for method listPhoneAudio"), std::string::npos)
        << "the desktop side answers only the backup exclusion";
}

}  // namespace
}  // namespace quorvalen::testing

namespace quorvalen::testing {
namespace {

// The library over the engine library beside the executable: an imported tone loads onto a deck.
TEST(MusicLibraryNativeTest, AnImportedFileLoadsOntoTheDeckThroughTheEngine) {
    QTemporaryDir dir;
    NativeKivoEngine engine;
    KivoSnapshotStream stream;
    const QString folder = dir.filePath(QStringLiteral("kivo_dj/library"));
    MusicLibrary library{MusicLibrary::Inputs{&engine, &stream, folder, folder + QStringLiteral("/usb_trees.json"), nullptr,
                                              nullptr, std::make_shared<FakeMethodChannels>()}};
    ASSERT_FALSE(run(library.open())->error.has_value());
    // One second of sound at 48000 samples a second, which becomes the 48000 frames expected on
    // the deck. The second tone has half as many, so the length alone tells which track is loaded.
    std::vector<float> tone(48000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = float(0.3 * std::sin(2 * M_PI * 440 * double(i) / 48000));
    const QString picked = dir.filePath(QStringLiteral("tone.wav"));
    writeFile(picked, *buildWavBytes(48000, tone));
    const QString unreadable = dir.filePath(QStringLiteral("words.mp3"));
    // Importing does not decode, so this file is accepted like the others and is refused only when
    // the engine tries to load it.
    writeFile(unreadable, QByteArray("not sound at all"));
    const QString second = dir.filePath(QStringLiteral("second.wav"));
    writeFile(second, *buildWavBytes(48000, std::vector<float>(24000, 0.1f)));
    ASSERT_FALSE(run(library.selectAndImport(
                         [=]() -> QCoro::Task<QList<PickedFile>> {
                             co_return QList<PickedFile>{{picked, QStringLiteral("tone.wav")},
                                                         {unreadable, QStringLiteral("words.mp3")},
                                                         {second, QStringLiteral("Segunda faixa.wav")}};
                         },
                         {}))
                     ->error.has_value());
    ASSERT_EQ(library.lastImported().size(), 3);
    // The title is asked for against a fresh snapshot each time, because it depends on what the
    // engine holds at that moment and not just on the last load request.
    const auto titleOn = [&](DeckId deck) { return library.titleOn(deck, engine.readSnapshot().deck(deck)); };
    EXPECT_EQ(titleOn(DeckId::a), std::nullopt) << "nothing loaded yet";

    // The engine finishes loading after loadTrack has returned, so the test keeps the event loop
    // running for up to five seconds until the deck leaves the loading state.
    auto loadedOnA = [&] {
        return QTest::qWaitFor([&] { return engine.readSnapshot().deckA.state != DeckState::loading; }, 5000);
    };
    // The outcome loaded says that the engine took the request, not that the file was read: the
    // unplayable file further down gets the same answer. The snapshot after the wait shows the
    // real result.
    EXPECT_EQ(library.loadTrack(DeckId::a, library.lastImported()[0]), LoadOutcome::loaded);
    ASSERT_TRUE(loadedOnA());
    KivoSnapshot snapshot = engine.readSnapshot();
    EXPECT_EQ(snapshot.deckA.state, DeckState::stopped);
    EXPECT_EQ(snapshot.deckA.lengthFrames, 48000);
    EXPECT_EQ(snapshot.deckA.trackGeneration, 1);
    EXPECT_EQ(titleOn(DeckId::a), std::optional<QString>(QStringLiteral("tone")));
    EXPECT_EQ(titleOn(DeckId::b), std::nullopt);

    // A file the engine cannot play leaves the deck with its track and its title.
    EXPECT_EQ(library.loadTrack(DeckId::a, library.lastImported()[1]), LoadOutcome::loaded);
    ASSERT_TRUE(loadedOnA());
    snapshot = engine.readSnapshot();
    EXPECT_EQ(snapshot.deckA.lengthFrames, 48000);
    // The generation stays at 1, so the failed load did not count as a new track on the deck.
    EXPECT_EQ(snapshot.deckA.trackGeneration, 1);
    EXPECT_EQ(titleOn(DeckId::a), std::optional<QString>(QStringLiteral("tone")));

    // Another track takes the deck's title, whether or not anyone asked while it loaded.
    EXPECT_EQ(library.loadTrack(DeckId::a, library.lastImported()[2]), LoadOutcome::loaded);
    ASSERT_TRUE(loadedOnA());
    EXPECT_EQ(engine.readSnapshot().deckA.lengthFrames, 24000);
    // The title comes from the shown name without its extension, not from second.wav, the name on
    // disk.
    EXPECT_EQ(titleOn(DeckId::a), std::optional<QString>(QStringLiteral("Segunda faixa")));
    runTask(engine.dispose());
}

}  // namespace
}  // namespace quorvalen::testing

namespace quorvalen::testing {
namespace {

TEST(MusicKeyTest, WheelNamesAndTheirOrder) {
    struct Case {
        int key;
        const char* name;
    };
    // Keys 0 to 11 are the major keys from C upwards and get a B; 12 to 23 are the minor keys and
    // get an A. Going up seven semitones moves one step round the wheel, so 0 is 8B and 7 is 9B,
    // and the numbers wrap from 12 to 1. Values on either side of the range have no name.
    const Case names[] = {{0, "8B"},       {12 + 9, "8A"}, {7, "9B"},  {12 + 4, "9A"}, {11, "1B"},
                          {12 + 8, "1A"},  {5, "7B"},      {10, "6B"}, {-1, ""},       {24, ""}};
    for (const Case& c : names) EXPECT_EQ(musicKeyName(c.key), QString::fromLatin1(c.name)) << c.key;
    EXPECT_LT(musicKeyOrder(QStringLiteral("1A")), musicKeyOrder(QStringLiteral("1B")));
    EXPECT_LT(musicKeyOrder(QStringLiteral("1B")), musicKeyOrder(QStringLiteral("2A")));
    // The number is compared as a number; as plain text "10A" would come before "9B".
    EXPECT_LT(musicKeyOrder(QStringLiteral("9B")), musicKeyOrder(QStringLiteral("10A")));
    // Text that is not a wheel name sorts after the last real key: a number out of range, a wrong
    // letter, or half of the name missing. Tracks without a key thus end up at the bottom of an
    // ascending list.
    for (const char* none : {"", "—", "13A", "0B", "8C", "A", "8"})
        EXPECT_GT(musicKeyOrder(QString::fromUtf8(none)), musicKeyOrder(QStringLiteral("12B"))) << none;
}

// Whatever it is given, its analysis cannot read the file.
class UnreadingAnalyzer final : public MusicAnalyzer {
public:
    // Must not be 0, because a track with version 0 counts as not yet analysed and the rig's wait
    // would run into its time limit.
    std::uint32_t analysisVersion() const override { return 7; }
    ManualBpmLimits manualBpmLimits() const override { return {60, 200}; }
    double waveColumnsPerSecond() const override { return 100; }
    double matchBpmPercent() const override { return 8; }
    // Gives an empty result at once and without reporting progress. The library has to take this
    // as a failed analysis, though the future itself ends normally.
    QFuture<MusicTrackAnalysis> analyzeTrack(QString, QObject*, std::function<void(double)>, AnalysisCancel) override {
        return QtFuture::makeReadyFuture(MusicTrackAnalysis{});
    }
    QCoro::Task<void> dispose() override { co_return; }
};

// Unlike LibraryFixture, this rig runs the real engine and holds the library by pointer, so a test
// can close it and open another over the same folder.
struct NativeLibraryRig {
    QTemporaryDir dir;
    NativeKivoEngine engine;
    KivoSnapshotStream stream;
    QString folder = dir.filePath(QStringLiteral("kivo_dj/library"));
    std::unique_ptr<MusicLibrary> library;

    void open(MusicAnalyzer* analyzer) {
        // The new library is built before the old one is destroyed, so a test that reopens has to
        // close the old one first.
        library = std::make_unique<MusicLibrary>(MusicLibrary::Inputs{&engine, &stream, folder, folder + QStringLiteral("/usb_trees.json"),
                                                                      analyzer, nullptr, std::make_shared<FakeMethodChannels>()});
        ASSERT_FALSE(run(library->open())->error.has_value());
    }
    QString write(const QString& name, const std::vector<float>& stereo, int rate) {
        std::vector<float> left(stereo.size() / 2);
        // The input is interleaved stereo and sample 2 * i is the left channel, so 96000 values
        // become 48000 mono frames. The right channel is dropped.
        for (std::size_t i = 0; i < left.size(); ++i) left[i] = stereo[2 * i];
        const QString path = dir.filePath(QStringLiteral("picked/") + name);
        writeFile(path, *buildWavBytes(rate, left));
        return path;
    }
    void import(const QList<PickedFile>& files) {
        ASSERT_FALSE(run(library->selectAndImport([files]() -> QCoro::Task<QList<PickedFile>> { co_return files; }, {}))
                         ->error.has_value());
    }
    // Waits up to 30 seconds for two things together: each track carries an analysis version, and
    // the library reports no analysis under way. A failed track also gets a version, so it does
    // not hold up the wait.
    bool analysed() const {
        return QTest::qWaitFor([this] {
            for (const MusicTrack& track : library->allTracks())
                if (track.analysisVersion == 0) return false;
            return !library->analysisState().has_value();
        }, 30000);
    }
    ~NativeLibraryRig() {
        // Closes the library while its engine is still usable, then disposes the engine. A test
        // that has already closed the library may still end here, since closing twice is allowed.
        if (library) run(library->close());
        runTask(engine.dispose());
    }
};

// Takes one field from each row in display order. The field is a member pointer, so the same
// helper serves title, tempo, key and length.
QStringList column(const MusicLibraryControllerReading& reading, QString MusicLibraryRow::*field) {
    QStringList out;
    for (const MusicLibraryRow& row : reading.value().rows) out.append(row.*field);
    return out;
}

// The analyzer over the engine library beside the executable: each import is analysed once, on its
// worker, and the rows show its tempo, key and length, or "—" where it found none.
TEST(MusicLibraryNativeTest, ImportedTracksAreAnalysedOnceAndShowTempoKeyAndLength) {
    NativeLibraryRig rig;
    std::unique_ptr<NativeMusicAnalyzer> analyzer = NativeMusicAnalyzer::create();
    rig.open(analyzer.get());
    using namespace kivo_engine_test;
    // The files use different sample rates, 44100 and 48000, so lengths and tempo come out right
    // only if each file's own rate is used.
    const QString drums = rig.write(QStringLiteral("drums.wav"), beatFixture(128, BeatSound::drums, Intro::pad, 20, 44100).stereo, 44100);
    const QString chords = rig.write(QStringLiteral("chords.wav"), chordProgression(12 + 9, 12, 48000), 48000);
    const QString words = rig.dir.filePath(QStringLiteral("picked/words.mp3"));
    writeFile(words, QByteArray("not sound at all"));
    int reports = 0;
    QObject::connect(rig.library.get(), &MusicLibrary::analysisProgressed, [&] { ++reports; });
    rig.import({{drums, QStringLiteral("Drums.wav")}, {chords, QStringLiteral("Chords.wav")}, {words, QStringLiteral("Words.mp3")}});
    ASSERT_TRUE(rig.analysed());
    // Six is two reports for each of the three tracks.
    EXPECT_GE(reports, 6) << "progress while each track is analysed";

    MusicLibraryController controller(DeckId::a, *rig.library);
    MusicLibraryControllerReading reading(controller, QStringLiteral("en_US"), {});
    // The chords change every second, a steady pulse of their own, so only the order is asked of their tempo.
    controller.sortBy(LibrarySort::bpm);
    EXPECT_EQ(column(reading, &MusicLibraryRow::title), (QStringList{"Words", "Chords", "Drums"}))
        << "no tempo sorts as the lowest";
    EXPECT_EQ(column(reading, &MusicLibraryRow::bpm)[0], QStringLiteral("—"));
    EXPECT_EQ(column(reading, &MusicLibraryRow::bpm)[2], QStringLiteral("128"));
    EXPECT_EQ(column(reading, &MusicLibraryRow::key), (QStringList{"—", "8A", "8A"})) << "the drums come after a pad in A minor";
    EXPECT_EQ(column(reading, &MusicLibraryRow::length), (QStringList{"—", "0:12", "0:20"}));
    // The library keeps the order of import whatever the controller sorts by, so index 0 is the
    // drums here although they are the last row.
    const MusicTrack drumsTrack = rig.library->allTracks()[0];
    EXPECT_NEAR(drumsTrack.bpm, 128, 0.5);
    const double period = 60.0 / drumsTrack.bpm;
    // Measures how far the grid is from a beat at 6 seconds. Adding 100 periods keeps the value
    // positive, since fmod keeps the sign of its input. At 128 BPM the period is 0.46875 s; a
    // first beat at 0.375 s gives 0.375 - 6 + 46.875 = 41.25, exactly 88 periods, so the rest is
    // 0. The smaller of the rest and its complement is used because the grid may be early or late.
    const double offBeat = std::fmod(drumsTrack.firstBeatSeconds - 6.0 + 100 * period, period);
    EXPECT_LE(std::min(offBeat, period - offBeat), 0.010) << "the grid meets the first beat after the pad";
    const std::optional<WaveformData> wave = rig.library->waveformOf(rig.library->allTracks()[0].path);
    ASSERT_TRUE(wave.has_value());
    EXPECT_EQ(wave->columnsPerSecond, 100);
    // 20 seconds at 100 columns a second.
    EXPECT_EQ(wave->peaks.size(), 2000);
    EXPECT_EQ(rig.library->waveformOf(rig.library->allTracks()[2].path), std::nullopt) << "nothing was read";

    // A reopened library keeps what was found and analyses nothing again.
    reading.dispose();
    controller.dispose();
    run(rig.library->close());
    rig.open(analyzer.get());
    // Checked right after open, with no wait, so analysis that had started again would be seen.
    // The file that could not be read is not retried either: its failure was stored with the other
    // results.
    EXPECT_FALSE(rig.library->analysisState().has_value());
    EXPECT_EQ(analyzer->pendingJobs(), 0);
    EXPECT_NEAR(rig.library->allTracks()[0].bpm, drumsTrack.bpm, 1e-9);
    EXPECT_EQ(rig.library->allTracks()[1].key, QStringLiteral("8A"));
    EXPECT_TRUE(rig.library->allTracks()[2].analysisFailed);
    runTask(analyzer->dispose());
}

// A track whose analysis fails shows "—" and still loads and plays.
TEST(MusicLibraryNativeTest, ATrackWhoseAnalysisFailsStillLoads) {
    NativeLibraryRig rig;
    UnreadingAnalyzer analyzer;
    rig.open(&analyzer);
    std::vector<float> tone(2 * 48000);
    // Both channels get the same sample, hence i / 2 as the time index. The rig then writes the
    // left one as one second of mono.
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = float(0.3 * std::sin(2 * M_PI * 440 * double(i / 2) / 48000));
    rig.import({{rig.write(QStringLiteral("tone.wav"), tone, 48000), QStringLiteral("tone.wav")}});
    ASSERT_TRUE(rig.analysed());
    MusicLibraryController controller(DeckId::a, *rig.library);
    MusicLibraryControllerReading reading(controller, QStringLiteral("en_US"), {});
    ASSERT_EQ(reading.value().rows.size(), 1);
    const MusicLibraryRow row = reading.value().rows[0];
    // The length shows a dash too, although the file is a valid tone: rows take it from the
    // analysis, not from the file.
    EXPECT_EQ(QStringList({row.bpm, row.key, row.length}), (QStringList{"—", "—", "—"}));
    EXPECT_EQ(rig.library->loadTrack(DeckId::a, row.path), LoadOutcome::loaded);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.engine.readSnapshot().deckA.state != DeckState::loading; }, 5000));
    // The engine reads the file for itself, so the deck has the full 48000 frames though the
    // library knows no length for the track.
    EXPECT_EQ(rig.engine.readSnapshot().deckA.lengthFrames, 48000);
    EXPECT_EQ(rig.engine.readSnapshot().deckA.state, DeckState::stopped);
}

}  // namespace
}  // namespace quorvalen::testing
