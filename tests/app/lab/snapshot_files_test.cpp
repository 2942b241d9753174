/*
 * Covers graph files that the user opens and saves: parsing the text, cleaning file names, and the
 * dialogs and toasts around them. A fake file selector, handed to the app by the fixture, answers
 * from a temporary folder and remembers the last requests. A test starts an action with run(),
 * which returns when the action has ended or waits on a dialog; the test then finds the visible
 * field or button, answers it, and checks state, toast and file. Imports replace the whole list,
 * unlike graphs taken by hand, which join it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "core/async/detach.h"
#include "navigation/navigator.h"
#include "navigation/navigator_key.h"
#include "rta_app.h"
#include "landing_screen_fixture.h"
#include "platform/file_selector.h"
#include "screens/landing/snapshot_actions.h"
#include "services/snapshot_file_service.h"

namespace quorvalen {
namespace {

// Open and save dialogs over a temporary folder: the open answers the named file, the save writes there.
class FolderFileSelector : public platform::FileSelector {
public:
    // The request is kept for the tests to inspect. An empty pick stands for a user who cancels,
    // and otherwise the answer comes at once, without a dialog.
    QCoro::Task<std::optional<platform::SelectedFile>> openFile(platform::OpenFileRequest request) override {
        lastOpen = request;
        if (pick.isEmpty()) co_return std::nullopt;
        co_return platform::SelectedFile{folder.filePath(pick), pick};
    }
    QCoro::Task<platform::SaveFileResult> saveFile(platform::SaveFileRequest request) override {
        lastSave = request;
        if (cancelSave) co_return platform::SaveFileResult{};
        // The suggested name is used as it comes, so the file found in the folder shows which name
        // the app proposed.
        QFile file(folder.filePath(request.suggestedName));
        file.open(QIODevice::WriteOnly);
        file.write(request.bytes);
        co_return platform::SaveFileResult{platform::SaveFileOutcome::saved, file.fileName(), {}};
    }
    // Writes a file and also makes it the answer to the next open.
    void put(const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        pick = name;
    }

    QTemporaryDir folder;
    QString pick;
    bool cancelSave = false;
    platform::OpenFileRequest lastOpen;
    platform::SaveFileRequest lastSave;
};

// A valid entry with two points, for tests that care about the envelope and not the graph.
std::string entry(const std::string& extra = {}) {
    return R"({"name":"a","frequenciesHz":[100,1000],"magnitudeDb":[0,1],"phaseDeg":[0,0])" + extra + "}";
}

TEST(SnapshotFileParse, EnvelopesVersionsAndLegacyForms) {
    struct Case {
        std::string text;
        int graphs;  // -1: invalid
    };
    // The number 2 is refused as a version, while 1.5 and the string "2" pass. A file needs at
    // least one graph that can be read: a list whose single entry has no data is an error, not an
    // empty result, although bad items beside a good one are just skipped.
    const std::vector<Case> cases{
        {R"({"formatVersion":2,"snapshots":[)" + entry() + "]}", -1},
        {R"({"formatVersion":1.5,"snapshots":[)" + entry() + "]}", 1},
        {R"({"formatVersion":"2","snapshots":[)" + entry() + "]}", 1},
        {R"({"snapshots":[)" + entry() + "," + entry() + "]}", 2},
        {"[" + entry() + R"(,3,"x"])", 1},  // a bare list; other items skipped
        {R"({"formatVersion":1,"savedAt":"2026-01-01T00:00:00.000000Z","snapshotCount":1,"snapshots":[)" + entry() + "]}", 1},
        {R"({"snapshots":{}})", -1},
        {R"("text")", -1},
        {R"({"snapshots":[{"name":"x"}]})", -1},
        {"not json", -1},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromStdString(c.text);
        if (c.graphs < 0) {
            // Bad input of each kind, broken JSON included, must surface as this one error type,
            // so that callers need to catch only that.
            EXPECT_THROW(SnapshotFileService::parseSnapshots(text), SnapshotFileFormatError) << c.text;
        } else {
            EXPECT_EQ(int(SnapshotFileService::parseSnapshots(text).size()), c.graphs) << c.text;
        }
    }
}

TEST(SnapshotFileParse, EntriesAreReadAsTheirLegacyFormsAllow) {
    // A fixed time, passed to the parser, makes the generated names predictable.
    const QDateTime now(QDate(2026, 2, 3), QTime(9, 5, 7));
    // The long entry is put together by lambdas that are called on the spot: 120 plain frequencies
    // and 100 magnitudes as strings. It is cut to 100 points, and its empty phase list does not
    // pull that down to 0.
    const std::string text = R"([
        {"frequenciesHz":[1,2],"magnitudeDb":[0,0]},
        {"name":"  ","frequenciesHz":[1,2],"magnitudeDb":[0,0]},
        {"name":7,"frequenciesHz":[1,2],"magnitudeDb":[0,0],"isVisible":"yes"},
        {"name":"long","frequenciesHz":[)" + [] {
        std::string list;
        for (int i = 0; i < 120; ++i) list += (i ? "," : "") + std::to_string(100 + i);
        return list;
    }() + R"(],"magnitudeDb":[)" + [] {
        std::string list;
        for (int i = 0; i < 100; ++i) list += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
        return list;
    }() + R"(],"phaseDeg":[],"isVisible":" TRUE ","colorValue":4278255360},
        {"name":"white","frequenciesHz":[1],"magnitudeDb":[0],"phaseDeg":[5]}
    ])";
    const std::vector<SavedGraphSnapshot> graphs = SnapshotFileService::parseSnapshots(QString::fromStdString(text), now);
    ASSERT_EQ(graphs.size(), 4u) << "the entry with isVisible \"yes\" is skipped";
    EXPECT_EQ(graphs[0].name(), "Snapshot 2026-02-03 09:05:07");
    // The shifted second keeps two unnamed graphs from one file apart.
    EXPECT_EQ(graphs[1].name(), "Snapshot 2026-02-03 09:05:08") << "one second later";
    EXPECT_EQ(graphs[2].frequenciesHz().size(), 100u);
    EXPECT_TRUE(graphs[2].phaseDeg().empty());
    EXPECT_FALSE(graphs[2].showPhase());
    EXPECT_TRUE(graphs[2].isVisible());
    // 4278255360 is 0xFF00FF00, opaque green, read from the key "colorValue".
    EXPECT_EQ(graphs[2].color().rgba(), 0xFF00FF00u);
    EXPECT_EQ(graphs[3].color().rgba(), 0xFFFFFFFFu);
}

TEST(SnapshotFileNames, NormaliseAndExtract) {
    // Outer spaces go first, then each forbidden character and each inner space becomes an
    // underscore. They are not merged, so the colon and the space after it leave two.
    EXPECT_EQ(SnapshotFileService::normalizeFileName("  stage a: left/right  "), "stage_a__left_right.json");
    // The extension is recognised in any case, so no second one is added.
    EXPECT_EQ(SnapshotFileService::normalizeFileName("Show.JSON"), "Show.JSON");
    EXPECT_EQ(SnapshotFileService::normalizeFileName("  "), "rta_snapshots.json");
    EXPECT_EQ(SnapshotFileService::normalizeFileName("a<b>c\"d\\e|f?g*h"), "a_b_c_d_e_f_g_h.json");
    // Backslashes separate folders here on every platform, since a path may come from Windows.
    EXPECT_EQ(SnapshotFileService::extractFileName("C:\\shows\\x.json", "f.json"), "x.json");
    // Nothing follows the last slash, so the fallback is returned.
    EXPECT_EQ(SnapshotFileService::extractFileName("/tmp/dir/", "f.json"), "f.json");
    // The default name goes down to the minute and has no extension yet.
    EXPECT_EQ(SnapshotActions::defaultSnapshotFileName(QDateTime(QDate(2026, 2, 3), QTime(9, 5))), "rta_snapshots_20260203_0905");
}

class SnapshotFilesTest : public testing_lab::LandingScreenTest {
protected:
    // The selector exists by now: members with initialisers are built before the constructor's
    // body runs. The test and the app share it.
    SnapshotFilesTest() { app.plugins().fileSelector = files; }
    QWidget* shown(const QString& key) {
        for (QWidget* widget : app.window().findChildren<QWidget*>(key))
            if (widget->isVisible()) return widget;
        return nullptr;
    }
    // Detached because an action may wait for a dialog that the test has yet to answer. Once
    // settled, that dialog is on screen or the action is over.
    void run(QCoro::Task<void> task) {
        detach(std::move(task), "test");
        settle();
    }
    std::vector<SavedGraphSnapshot> stored() { return SnapshotStorageService(app.scope().directories().documents).load(); }

    std::shared_ptr<FolderFileSelector> files = std::make_shared<FolderFileSelector>();
};

TEST_F(SnapshotFilesTest, LoadingReplacesTheGraphsWithTheFirstFiftyHidden) {
    takeGraphs(2);
    std::string list;
    for (int i = 0; i < 70; ++i) list += (i ? "," : "") + entry();
    // 70 entries against a limit of 50: the first 50 are loaded, and the toast gives both numbers.
    files->put("seventy.json", QByteArray::fromStdString(R"({"formatVersion":1,"snapshots":[)" + list + "]}"));
    run(SnapshotActions::importSnapshotsFromFile(state()));
    EXPECT_EQ(files->lastOpen.typeGroups.front().extensions, QStringList{"json"});
    ASSERT_EQ(state().savedSnapshots.size(), 50u);
    EXPECT_EQ(state().savedSnapshots.front().name(), "a") << "the graphs saved before are gone";
    EXPECT_EQ(visibleSavedGraphSnapshotCount(state().savedSnapshots), 0);
    EXPECT_TRUE(toasted("File had 70 snapshots. Loaded 50/50."));
    EXPECT_EQ(stored().size(), 50u);
    // The flag must be cleared when the import ends, or the sidebar's save and load buttons would
    // stay disabled.
    EXPECT_FALSE(state().isSnapshotFileBusy);

    // The version is refused, and the 50 graphs already loaded stay, as they do after the
    // cancelled open below.
    files->put("bad.json", R"({"formatVersion":2,"snapshots":[]})");
    run(SnapshotActions::importSnapshotsFromFile(state()));
    EXPECT_TRUE(toasted("Invalid file."));
    files->pick.clear();
    run(SnapshotActions::importSnapshotsFromFile(state()));
    EXPECT_TRUE(toasted("Load canceled."));
    EXPECT_EQ(state().savedSnapshots.size(), 50u);

    // Showing a sixth graph is refused.
    for (int i = 0; i < 5; ++i) SnapshotActions::toggleSnapshotVisibility(state(), i);
    // Indexes 0 to 4 are now visible, so this is the sixth.
    SnapshotActions::toggleSnapshotVisibility(state(), 5);
    EXPECT_TRUE(toasted("Maximum of 5 visible saved graphs reached."));
    EXPECT_EQ(visibleSavedGraphSnapshotCount(state().savedSnapshots), 5);
    // Index 0 is visible, so toggling hides it, and the limit does not apply.
    SnapshotActions::toggleSnapshotVisibility(state(), 0);
    EXPECT_EQ(visibleSavedGraphSnapshotCount(state().savedSnapshots), 4) << "hiding is always allowed";
}

TEST_F(SnapshotFilesTest, AFileLoadedBeforeTheStoredListIsReadReplacesIt) {
    takeGraphs(3);
    ASSERT_EQ(stored().size(), 3u);
    // The lab as it stands before its settings load has read the stored graphs.
    state().savedSnapshots.clear();
    state().savedSnapshotsLoaded = false;
    // The import comes while three older graphs are in the file but not in the state.
    files->put("two.json", QByteArray::fromStdString(R"({"formatVersion":1,"snapshots":[)" + entry() + "," + entry() + "]}"));
    run(SnapshotActions::importSnapshotsFromFile(state()));
    ASSERT_EQ(state().savedSnapshots.size(), 2u);

    // An import means to replace, so this later step must not bring the three older graphs back.
    // Graphs taken with the key are joined to the stored ones instead.
    SnapshotActions::adoptStoredSnapshots(state());
    ASSERT_EQ(state().savedSnapshots.size(), 2u) << "the graphs saved before stay gone";
    EXPECT_EQ(state().savedSnapshots.front().name(), "a");
    const std::vector<SavedGraphSnapshot> file = stored();
    ASSERT_EQ(file.size(), 2u);
    EXPECT_EQ(file.back().name(), "a");
}

TEST_F(SnapshotFilesTest, ADialogThatCannotOpenSaysSo) {
    // One graph is needed, because an export of an empty list stops with another toast before it
    // asks for a name.
    takeGraphs(1);
    // Inside the app but outside its navigator, with no app-wide navigator to fall back on.
    QWidget outside(&app.root());
    state().setMounted(&outside);
    // The key is shared by the whole app, so its navigator is remembered here and attached again
    // below.
    Navigator* navigator = appNavigatorKey().currentState();
    appNavigatorKey().attach(nullptr);
    run(SnapshotActions::exportSnapshotsToFile(state()));
    run(SnapshotActions::renameSnapshotAt(state(), 0));
    run(SnapshotActions::editSnapshotColorAt(state(), 0));
    appNavigatorKey().attach(navigator);
    // Mounted on the screen again before "outside" is destroyed at the end of the test, so that
    // the state does not point to a dead widget.
    state().setMounted(screen);
    EXPECT_TRUE(toasted("Could not open the file name dialog. Try again."));
    EXPECT_TRUE(toasted("Could not open the edit dialog. Try again."));
    EXPECT_TRUE(toasted("Could not open the color dialog. Try again."));
}

TEST_F(SnapshotFilesTest, SavingAsksForAFileNameAndWritesTheList) {
    // With nothing to export the action ends in a toast.
    run(SnapshotActions::exportSnapshotsToFile(state()));
    EXPECT_TRUE(toasted("There are no saved snapshots to export."));
    takeGraphs(2);

    run(SnapshotActions::exportSnapshotsToFile(state()));
    auto* name = qobject_cast<QLineEdit*>(shown("saved_snapshots_file_name_input"));
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->text().startsWith("rta_snapshots_"));
    testing::saveScreenshot(app.window(), "lab_snapshot_file_name_dialog");
    // Typed with outer spaces and without an extension, so the proposed name shows that the
    // clean-up ran: "stage_a.json".
    name->setText("  stage a  ");
    click(qobject_cast<QAbstractButton*>(shown("saved_snapshots_file_save_button")));
    EXPECT_EQ(files->lastSave.suggestedName, "stage_a.json");
    EXPECT_TRUE(toasted("File saved: stage_a.json"));
    EXPECT_FALSE(state().isSnapshotFileBusy);
    QFile written(files->folder.filePath("stage_a.json"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The written file is read back with the import's own parser, which proves that an export can
    // be loaded again.
    EXPECT_EQ(SnapshotFileService::parseSnapshots(QString::fromUtf8(written.readAll())).size(), 2u);

    run(SnapshotActions::exportSnapshotsToFile(state()));
    // A blank name is refused here, although normalizeFileName alone would turn it into the
    // default.
    qobject_cast<QLineEdit*>(shown("saved_snapshots_file_name_input"))->setText("   ");
    click(qobject_cast<QAbstractButton*>(shown("saved_snapshots_file_save_button")));
    EXPECT_TRUE(toasted("Provide a file name."));

    // A value JSON cannot hold fails the save; nothing is written as null.
    SavedGraphSnapshot::Fields broken;
    broken.frequenciesHz = {100};
    // Building a graph from fields does not reject NaN as reading a map does, so the value gets as
    // far as the export.
    broken.magnitudeDb = {std::nan("")};
    state().savedSnapshots.push_back(SavedGraphSnapshot(broken));
    // Clears the request of the earlier save, so that an empty name below means the selector was
    // not asked this time.
    files->lastSave = {};
    run(SnapshotActions::exportSnapshotsToFile(state()));
    // The suggested name is accepted as it is, and the failure comes between this dialog and the
    // file selector.
    click(qobject_cast<QAbstractButton*>(shown("saved_snapshots_file_save_button")));
    EXPECT_TRUE(files->lastSave.suggestedName.isEmpty()) << "no dialog, no file";
    bool failed = false;
    for (const NotificationToastData& toast : AppNotificationOverlay::instance().toasts())
        failed |= toast.message.startsWith("Failed to save file: ");
    EXPECT_TRUE(failed);
}

TEST_F(SnapshotFilesTest, RenamingKeepsTheNameForABlankText) {
    takeGraphs(1);
    const QString before = state().savedSnapshots[0].name();
    run(SnapshotActions::renameSnapshotAt(state(), 0));
    auto* field = qobject_cast<QLineEdit*>(shown("saved_snapshots_rename_input"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->selectedText(), before) << "the whole name is selected";
    EXPECT_EQ(app.window().focusWidget(), field) << "and typing replaces it";
    // The field stops at the same 30 characters to which a graph cuts its name.
    EXPECT_EQ(field->maxLength(), 30);
    testing::saveScreenshot(app.window(), "lab_snapshot_rename_dialog");
    field->setText("   ");
    // Return confirms the dialog just as the save button does.
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    // A blank text keeps the old name, where a newly built graph would get one made from the time.
    EXPECT_EQ(state().savedSnapshots[0].name(), before);
    EXPECT_TRUE(toasted("Graph 1 updated."));

    run(SnapshotActions::renameSnapshotAt(state(), 0));
    qobject_cast<QLineEdit*>(shown("saved_snapshots_rename_input"))->setText("  Front of house  ");
    click(qobject_cast<QAbstractButton*>(shown("saved_snapshots_rename_save_button")));
    // The outer spaces are trimmed, and the stored file has the new name as well.
    EXPECT_EQ(state().savedSnapshots[0].name(), "Front of house");
    EXPECT_EQ(stored().at(0).name(), "Front of house");

    run(SnapshotActions::renameSnapshotAt(state(), 0));
    // Cancelling leaves the name from the rename before.
    click(qobject_cast<QAbstractButton*>(shown("saved_snapshots_rename_cancel_button")));
    EXPECT_EQ(state().savedSnapshots[0].name(), "Front of house");
}

}  // namespace
}  // namespace quorvalen
