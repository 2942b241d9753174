/*
 * Opens a host window around a test module, a shared library the host loads, and checks when that
 * window may be seen. A test hands a module path and arguments to HostWindow::open or to the
 * blocking runHostWindow, then calls a function the module exports to release its first frame. A
 * window that opened stays hidden until that release, while a failed start leaves no content and
 * gives exit code 1. The module's state outlives a single window, so a release can also arrive
 * after a failed start.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLibrary>
#include <QSignalSpy>
#include <QTimer>

#include "host_window.h"
#include "platform/app_entry.h"
#include "run_host.h"

namespace quorvalen::host {
namespace {

HostProject projectOf(const char* modulePath, std::vector<std::string> arguments = {}) {
    return HostProject{QString::fromUtf8(modulePath), std::move(arguments)};
}

// Lets the test module release its first frame through the host pointer it was handed.
void releaseFromTheModule() {
    // Resolving by the same path reaches the library the host has already loaded, so the call acts
    // on the host pointer kept there and not on a second copy of the module.
    auto release = reinterpret_cast<void (*)()>(QLibrary::resolve(QStringLiteral(HOST_TEST_MODULE),
                                                                  "host_test_module_release"));
    ASSERT_NE(release, nullptr);
    release();
}

// runHostWindow keeps its window to itself, so the tests find it through Qt's list of top-level
// widgets. A hidden host window counts as none and gives null.
HostWindow* visibleHostWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<HostWindow*>(widget); window != nullptr && window->isVisible())
            return window;
    }
    return nullptr;
}

TEST(HostWindowTest, StaysHiddenUntilTheModuleReleasesItsFirstFrame) {
    // The last argument holds the UTF-8 bytes C3 AA for one letter, so a wrong text conversion on
    // the way to the module shows up in the comparison below.
    HostWindow window(projectOf(HOST_TEST_MODULE, {"--one", "zwei", "tr\xC3\xAAs"}));
    QSignalSpy shown(&window, &HostWindow::firstFrameShown);
    ASSERT_TRUE(window.open(QStringLiteral("Quorvalen"), QPoint(10, 10), QSize(1280, 720)));

    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quorvalen"));
    QWidget* content = window.content();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->property("moduleArguments").toStringList(),
              (QStringList{"--one", "zwei", QString::fromUtf8("tr\xC3\xAAs")}));
    EXPECT_TRUE(content->property("moduleArgvEnd").toBool());
    EXPECT_EQ(content->property("moduleAbiVersion").toInt(), QUORVALEN_APP_ABI_VERSION);
    EXPECT_EQ(content->property("modulePlugins").toStringList(),
              (QStringList{"cloudDocuments", "fileSelector", "cloudAuth", "cloudCore", "bleCentral", "audioPlayer",
                           "permissions", "audioRecorder", "share", "urlLauncher"}));

    releaseFromTheModule();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.size(), QSize(1280, 720));
    EXPECT_EQ(content->geometry(), window.rect());

    // A second release must not announce the first frame again: the signal count stays at 1.
    releaseFromTheModule();
    EXPECT_EQ(shown.count(), 1);
}

TEST(HostWindowTest, AFrameReleasedWhileTheModuleStartsShowsTheWindowOnceStarted) {
    HostWindow window(projectOf(HOST_TEST_MODULE, {"--release-at-once"}));
    // The module releases its frame while open() is still running, and no events are processed
    // before the check, so the window must be visible when open() returns.
    ASSERT_TRUE(window.open(QStringLiteral("Quorvalen"), QPoint(10, 10), QSize(1280, 720)));
    EXPECT_TRUE(window.isVisible());
}

TEST(HostWindowTest, ClosingTheWindowReleasesTheModuleAndEndsWithZero) {
    bool hiddenBeforeRelease = false;
    bool shownAfterRelease = false;
    bool contentReleased = false;
    // The zero timer fires once an event loop runs, so this body acts from inside the blocking
    // runHostWindow call; the flags carry what it saw to the checks after the return.
    QTimer::singleShot(0, [&] {
        hiddenBeforeRelease = visibleHostWindow() == nullptr;
        releaseFromTheModule();
        HostWindow* window = visibleHostWindow();
        shownAfterRelease = window != nullptr;
        if (window == nullptr) {
            // Without a window nothing would be closed to end the loop, so it is ended here with
            // 2, which fails the check for 0.
            QCoreApplication::exit(2);
            return;
        }
        window->close();
        // Read straight after close(), with no return to the event loop between, so the content
        // must be gone by the time close() is done.
        contentReleased = window->content() == nullptr;
    });
    EXPECT_EQ(runHostWindow(projectOf(HOST_TEST_MODULE)), 0);
    EXPECT_TRUE(hiddenBeforeRelease);
    EXPECT_TRUE(shownAfterRelease);
    EXPECT_TRUE(contentReleased);
}

TEST(HostWindowTest, AModuleThatCannotStartGivesOneAndShowsNothing) {
    struct Case {
        const char* name;
        HostProject project;
    };
    // The first two cases fail before an entry point can run, the other two inside it. The last
    // one catches a window shown on the early release although the start fails afterwards.
    const std::vector<Case> cases = {
        {"missing module", projectOf("/nonexistent/data/app.so")},
        {"no entry point", projectOf(HOST_TEST_MODULE_WITHOUT_ENTRY)},
        {"entry fails", projectOf(HOST_TEST_MODULE, {"--fail"})},
        {"entry releases its frame, then fails", projectOf(HOST_TEST_MODULE, {"--release-at-once", "--fail"})},
    };
    for (const Case& c : cases) {
        HostWindow window(c.project);
        EXPECT_FALSE(window.open(QStringLiteral("Quorvalen"), QPoint(10, 10), QSize(1280, 720))) << c.name;
        EXPECT_FALSE(window.isVisible()) << c.name;
        EXPECT_EQ(window.content(), nullptr) << c.name;
        // A late release through the handed pointer changes nothing.
        releaseFromTheModule();
        EXPECT_FALSE(window.isVisible()) << c.name;

        // Ends a wrongly entered event loop instead of hanging.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(3); });
        // If the loop is entered after all, the result is 3 and not the expected 1. The guard dies
        // with this round, so it cannot end a later one.
        guard.start(0);
        EXPECT_EQ(runHostWindow(c.project), 1) << c.name;
        EXPECT_EQ(visibleHostWindow(), nullptr) << c.name;
    }
}

}  // namespace
}  // namespace quorvalen::host
