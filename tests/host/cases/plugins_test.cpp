/*
 * Drives the file selector, the share plug-in and the URL launcher through real Qt dialogs and URL
 * handlers, with the test in the user's place. A dialog test starts a task, which runs until its
 * dialog is open, then finds that dialog among the top-level widgets and answers it, and only then
 * waits for the result. Waiting before answering would block, since nobody else closes the dialog.
 * The launcher test routes URLs to a recorder and compares what arrives with what launch()
 * reports.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "file_selector/file_dialogs.h"
#include "file_selector/qt_file_selector.h"
#include "share/desktop_share.h"
#include "url_launcher/desktop_url_launcher.h"

namespace quorvalen::plugins {
namespace {

// A closed dialog that has not been deleted yet is still in the list, so visibility decides. Null
// means that no dialog is open.
QFileDialog* openDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog != nullptr && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Answers the dialog the plug-in has open: a path, or nothing for cancel.
void answerDialog(const std::optional<QString>& path) {
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    if (path) {
        dialog->selectFile(*path);
        // QFileDialog makes accept() protected while QDialog has it public, so the cast allows the
        // call; being virtual, it still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
    } else {
        dialog->reject();
    }
}

// A file that cannot be opened and an empty file both give empty bytes.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file is closed when the function returns, so the bytes are on disk for the code that reads
// them next.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The groups cover the odd inputs: " png " is trimmed and dropped as a repeat of "png", ".jpg"
// loses its dot, a group without a label is named after its pattern, and one without extensions
// matches every file. No groups at all give no filters.
TEST(FileDialogsTest, NameFiltersFollowTheTypeGroups) {
    EXPECT_EQ(nameFiltersFor({{"Calibration Text", {"txt"}, {"public.plain-text"}},
                              {"Images", {"png", ".jpg", " png "}, {}},
                              {"", {"json"}, {}},
                              {"Anything", {}, {}}}),
              (QStringList{"Calibration Text (*.txt)", "Images (*.png *.jpg)", "*.json (*.json)", "Anything (*)"}));
    EXPECT_TRUE(nameFiltersFor({}).isEmpty());
}

// Dialogs keep their state in the user's settings; tests keep theirs apart.
class DialogTest : public ::testing::Test {
protected:
    // Test mode is a switch for the whole process, so it is turned off again after each test.
    void SetUp() override { QStandardPaths::setTestModeEnabled(true); }
    void TearDown() override { QStandardPaths::setTestModeEnabled(false); }
};

class FileSelectorTest : public DialogTest {
protected:
    QTemporaryDir dir;
    QtFileSelector selector;

    // The save tests share this request; its extension list is where the ".json" of the saved path
    // comes from.
    platform::SaveFileRequest graphs() {
        return platform::SaveFileRequest{"Export graphs", "graphs.json", {"json"}, QByteArray("{\"snapshots\":[]}")};
    }
};

TEST_F(FileSelectorTest, SaveWritesTheBytesToTheChosenPathAddingTheExtension) {
    QCoro::Task<platform::SaveFileResult> task = selector.saveFile(graphs());
    ASSERT_NE(openDialog(), nullptr);
    EXPECT_EQ(openDialog()->windowTitle(), QStringLiteral("Export graphs"));
    // The answer has no extension: "exported" must come back as "exported.json", and the bytes
    // must be under that name.
    answerDialog(dir.filePath("exported"));
    const platform::SaveFileResult result = QCoro::waitFor(task);

    EXPECT_EQ(result.outcome, platform::SaveFileOutcome::saved);
    EXPECT_EQ(result.path, dir.filePath("exported.json"));
    EXPECT_EQ(contentsOf(result.path), QByteArray("{\"snapshots\":[]}"));
}

TEST_F(FileSelectorTest, SaveCancelledWritesNothingAndAWriteErrorIsReported) {
    QCoro::Task<platform::SaveFileResult> cancelled = selector.saveFile(graphs());
    answerDialog(std::nullopt);
    EXPECT_EQ(QCoro::waitFor(cancelled).outcome, platform::SaveFileOutcome::cancelled);
    // The folder is new for each test, so a single leftover file would show that a cancelled save
    // had written something.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());


    QCoro::Task<platform::SaveFileResult> failing = selector.saveFile(graphs());
    // Below a plain file no file can be created, whoever runs the test.
    writeFile(dir.filePath("plain"), "x");
    // The parent "plain" is a file, so creating "plain/graphs.json" fails and the result must
    // carry an error text.
    answerDialog(dir.filePath("plain/graphs.json"));
    const platform::SaveFileResult result = QCoro::waitFor(failing);
    EXPECT_EQ(result.outcome, platform::SaveFileOutcome::failed);
    EXPECT_FALSE(result.error.isEmpty());
}

TEST_F(FileSelectorTest, OpenGivesThePickedFileOrNothing) {
    const QString picked = dir.filePath("mic.txt");
    writeFile(picked, "20 0.5\n");
    const platform::OpenFileRequest request{{}, {{"Calibration Text", {"txt"}, {"public.plain-text"}}}};

    QCoro::Task<std::optional<platform::SelectedFile>> task = selector.openFile(request);
    ASSERT_NE(openDialog(), nullptr);
    // The filter is built from the label and the extension; the group's third member,
    // "public.plain-text", does not appear in it.
    EXPECT_EQ(openDialog()->nameFilters(), QStringList{"Calibration Text (*.txt)"});
    answerDialog(picked);
    const std::optional<platform::SelectedFile> file = QCoro::waitFor(task);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->path, picked);
    EXPECT_EQ(file->name, QStringLiteral("mic.txt"));

    QCoro::Task<std::optional<platform::SelectedFile>> cancelled = selector.openFile(request);
    answerDialog(std::nullopt);
    // Cancel is told by an empty optional, not by a file with an empty path.
    EXPECT_FALSE(QCoro::waitFor(cancelled).has_value());
}

using DesktopShareTest = DialogTest;

TEST_F(DesktopShareTest, SavesACopyWhereTheUserChooses) {
    QTemporaryDir dir;
    const QString source = dir.filePath("Living room.json");
    writeFile(source, "{\"format\":\"configuration\"}");
    DesktopShare share;

    QCoro::Task<platform::ShareResult> task = share.shareFile({source, "application/json", {}});
    ASSERT_NE(openDialog(), nullptr);
    // The dialog must suggest the source's own file name. value(0) gives an empty string when
    // nothing is selected, so that case fails the check and does not read past the list.
    EXPECT_TRUE(openDialog()->selectedFiles().value(0).endsWith(QStringLiteral("Living room.json")));
    answerDialog(dir.filePath("copy.json"));
    EXPECT_EQ(QCoro::waitFor(task).outcome, platform::ShareOutcome::shared);
    EXPECT_EQ(contentsOf(dir.filePath("copy.json")), contentsOf(source));

    QCoro::Task<platform::ShareResult> dismissed = share.shareFile({source, "application/json", {}});
    answerDialog(std::nullopt);
    EXPECT_EQ(QCoro::waitFor(dismissed).outcome, platform::ShareOutcome::dismissed);

    QCoro::Task<platform::ShareResult> missing = share.shareFile({dir.filePath("gone.json"), "application/json", {}});
    // A missing source must fail before the user is asked for a place, so no dialog may be open
    // here.
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_EQ(QCoro::waitFor(missing).outcome, platform::ShareOutcome::failed);
}

// Stands in for the desktop's handlers, so no browser opens.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    // Filled by the slot below, which QDesktopServices calls by its name; that is why the recorder
    // is a QObject with moc output.
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

TEST(DesktopUrlLauncherTest, OpensWebAndMailAddressesAndRefusesOtherSchemes) {
    UrlRecorder recorder;
    // The refused schemes get a handler as well, so a launcher that let one through would be
    // recorded and would not start a program on the desktop.
    const QStringList schemes{"https", "http", "mailto", "file", "javascript", "ms-settings", "smb"};
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &recorder, "open");

    struct Case {
        const char* url;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"https://example.org/privacy", true},
        {"HTTP://example.org/", true},
        {"mailto:support@example.org", true},
        {"file:///usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"ms-settings:privacy-microphone", false},
        {"smb://server/share", false},
        {"https://", false},
        {"example.org/privacy", false},
        {"", false},
    };
    DesktopUrlLauncher launcher;
    for (const Case& c : cases) {
        // Emptied for every case, so the count below is 0 or 1 for this URL alone.
        recorder.opened.clear();
        const bool launched =
            QCoro::waitFor(launcher.launch(QUrl(QString::fromUtf8(c.url)), platform::LaunchMode::externalApplication));
        EXPECT_EQ(launched, c.opens) << c.url;
        EXPECT_EQ(recorder.opened.size(), c.opens ? 1 : 0) << c.url;
    }
    // The handlers are registered for the whole process while the recorder is local, so they must
    // be removed before it is destroyed.
    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

}  // namespace
}  // namespace quorvalen::plugins

#include "plugins_test.moc"
