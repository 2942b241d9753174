/*
 * Starts the app with replaced services, stored preferences and cloud options, and checks what is
 * done when start() returns and what is left for later. Time moves only through
 * scheduler().advance, so the hold on the first frame can be measured to the millisecond. A cloud
 * that is not configured or fails to start must not stop the app; the outcome goes to the scope,
 * the account and the announcements alike. The licence tests open the page on the registry filled
 * by start-up, or on one of their own whose source fails.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QMutex>
#include <QStringList>

#include "navigation/navigator.h"
#include "navigation/system_chrome.h"
#include "providers/license_registry.h"
#include "rta_app.h"
#include "screens/app_routes.h"
#include "screens/licenses/license_page.h"
#include "services/app_update_gate.h"
#include "services/auth_provider.h"
#include "support/scripted_auth_provider.h"
#include "support/scripted_cloud_auth.h"
#include "support/app_harness.h"

namespace quorvalen {
namespace {

using testing::AppHarness;
using testing::AppHarnessOptions;

// Collects the log lines written while it lives.
class LogCapture {
public:
    // The list is shared by all captures and still holds the lines of the last one, so it is
    // emptied before the handler goes in.
    LogCapture() {
        lines().clear();
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    // Puts back the handler found at construction, so nested captures have to end in the reverse
    // order of their making.
    ~LogCapture() { qInstallMessageHandler(previous_); }
    bool contains(const QString& text) const {
        for (const QString& line : lines())
            if (line.contains(text)) return true;
        return false;
    }

private:
    // Static because Qt calls the message handler as a plain function, with no object to reach.
    // Two captures alive at once would therefore share one list.
    static QStringList& lines() {
        static QStringList all;
        return all;
    }
    // The lines go into the list and are not passed on to the former handler, so they do not show
    // in the test output.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) { lines() << message; }
    QtMessageHandler previous_;
};

// None of these values carries the placeholder marker, so start-up takes the options as configured
// and goes on to initialise the cloud.
DefaultFirebaseOptions configuredOptions() {
    DefaultFirebaseOptions options;
    options.apiKey = "key-from-the-deployment";
    options.appId = "1:app";
    options.messagingSenderId = "42";
    options.projectId = "project";
    return options;
}

TEST(StartupTest, FirstFrameIsReleasedNoEarlierThanThreeSecondsAfterMounting) {
    AppHarness app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.mountedAt());
    // start() returns once the app is mounted, while the first frame is still held back.
    EXPECT_FALSE(app.firstFrameReleased());
    // One millisecond short of the limit nothing is released, and the next one releases it: 2999 +
    // 1 = 3000 ms, counted from the mounting.
    app.scheduler().advance(Millis(2999));
    EXPECT_FALSE(app.firstFrameReleased());
    app.scheduler().advance(Millis(1));
    ASSERT_TRUE(app.firstFrameReleased());
    EXPECT_EQ(*app.releasedAt() - *app.mountedAt(), Millis(3000));
    EXPECT_EQ(app.navigator().routeNames(), QStringList{"/"});
    EXPECT_EQ(app.updateGate().starts, 1);
    EXPECT_EQ(app.window().windowTitle(), "Quorvalen");
}

TEST(StartupTest, AWindowClosedBeforeTheFirstFrameReleasesNothing) {
    bool released = false;
    {
        AppHarness app;
        ASSERT_TRUE(app.start());
        // The window goes before the harness that handed it out. The release is still pending
        // then, and must do nothing when the clock passes its 3000 ms.
        delete &app.window();
        app.scheduler().advance(Millis(5000));
        // Read inside the block because the harness ends with it; the expectation comes after the
        // harness has been destroyed without its window.
        released = app.firstFrameReleased();
    }
    EXPECT_FALSE(released);
}

TEST(StartupTest, LegacyBackendKeyIsGoneAfterEveryStart) {
    struct Case {
        const char* label;
        DefaultFirebaseOptions options;
        const char* logged;
    };
    DefaultFirebaseOptions placeholder = configuredOptions();
    // One marked value is enough: the other three stay usable, yet the whole set counts as not
    // configured.
    placeholder.projectId = QString(DefaultFirebaseOptions::kPlaceholderMarker) + "PROJECT_ID";
    const Case cases[] = {
        {"not_configured", DefaultFirebaseOptions{}, "Firebase não configurado"},
        {"placeholder_project", placeholder, "Firebase não configurado"},
        {"initialisation_fails", configuredOptions(), "Falha ao inicializar Firebase: no cloud core plug-in"},
    };
    for (const Case& c : cases) {
        // Declared before the app, so that it catches the lines of start-up and is destroyed after
        // the app.
        LogCapture log;
        AppHarnessOptions options;
        options.preferences["ai_backend_api_key"] = "legacy";
        // A second preference shows that start-up takes out the one old key and does not clear the
        // store.
        options.preferences["app_theme_mode"] = 1;
        options.cloudOptions = c.options;
        // Empty until the factory runs. An empty optional does not equal false, so the last check
        // also fails if the announcements were never made.
        std::optional<bool> announcementsCloudReady;
        options.configureServices = [&](AppServices& services) {
            services.makeAnnouncements = [&](CurrentUserIdFn, bool cloudReady) {
                announcementsCloudReady = cloudReady;
                return std::make_shared<NoAnnouncements>();
            };
        };
        AppHarness app(options);
        ASSERT_TRUE(app.start()) << c.label;
        EXPECT_FALSE(app.storedPreferences().contains("ai_backend_api_key")) << c.label;
        EXPECT_EQ(app.storedPreferences()["app_theme_mode"], 1) << c.label;
        EXPECT_TRUE(log.contains(c.logged)) << c.label;
        EXPECT_FALSE(app.scope().cloudReady()) << c.label;
        EXPECT_FALSE(app.scope().account().cloudReady()) << c.label;
        EXPECT_EQ(announcementsCloudReady, false) << c.label;
    }
}

TEST(StartupTest, ConfiguredCloudThatStartsMakesTheAppCloudReady) {
    AppHarnessOptions options;
    options.cloudOptions = configuredOptions();
    options.configureServices = [](AppServices& services) {
        // Stands in for the real cloud start with a coroutine that succeeds at once, so that no
        // plug-in is needed.
        services.initializeCloud = [](const DefaultFirebaseOptions&, platform::PluginRegistry*) -> QCoro::Task<bool> {
            co_return true;
        };
    };
    AppHarness app(options);
    ASSERT_TRUE(app.start());
    EXPECT_TRUE(app.scope().cloudReady());
    EXPECT_TRUE(app.scope().account().cloudReady());
}

TEST(StartupTest, ProcessWideObjectsAndLazyAppWideObjects) {
    // Has to come before the harness, so that the single request counted below is the one made by
    // this start.
    SystemChrome::resetForTesting();
    AppHarness app;
    ASSERT_TRUE(app.start());
    EXPECT_EQ(SystemChrome::preferredOrientations(),
              (QList<DeviceOrientation>{DeviceOrientation::portraitUp, DeviceOrientation::landscapeLeft,
                                        DeviceOrientation::landscapeRight}));
    EXPECT_EQ(SystemChrome::immersiveStickyRequests(), 1);
    EXPECT_EQ(inputEqualizerRouteName, "/device-control/input-equalizer");
    // Compares addresses: the global gate must be the very object the harness holds.
    EXPECT_EQ(appUpdateGate().get(), &app.updateGate());
    EXPECT_EQ(app.scope().plugins(), &app.plugins());

    // The order matters here: audioDevices() creates the object, so its absence can only be seen
    // before that call.
    EXPECT_FALSE(app.scope().audioDevicesCreated());
    // Home, the first page, follows the account from the start.
    EXPECT_TRUE(app.scope().accountCreated());
    EXPECT_NE(app.scope().audioDevices(), nullptr);
    EXPECT_TRUE(app.scope().audioDevicesCreated());
    EXPECT_FALSE(app.scope().account().currentUser());
    EXPECT_EQ(app.scope().kivoEngineHost(), nullptr);
}

TEST(StartupTest, AnnouncementsReadTheSignedInUserThroughTheNavigator) {
    CurrentUserIdFn userId;
    AppHarnessOptions options;
    options.configureServices = [&](AppServices& services) {
        auto cloud = std::make_shared<testing::ScriptedCloudAuth>();
        cloud->addAccount("a@b.c", {"uid-7", "secret1", true});
        // Signed in before the app is built, so the user is known from the start.
        cloud->signInAs("a@b.c");
        services.makeAuthProvider = testing::scriptedAuthProviderFactory(cloud);
        services.makeAnnouncements = [&](CurrentUserIdFn fn, bool) {
            userId = fn;
            return std::make_shared<NoAnnouncements>();
        };
    };
    {
        AppHarness app(options);
        ASSERT_TRUE(app.start());
        ASSERT_TRUE(userId);
        EXPECT_EQ(userId(), QString("uid-7"));
    }
    // The copied function outlives the app. It looks the user up when called, so with the app gone
    // it must answer nullopt and not the uid it gave before.
    EXPECT_EQ(userId(), std::nullopt);
}

TEST(LicensePageTest, ListsTheDeskComponentsThenTheShippedOnesInOrderOnce) {
    AppHarness app;
    ASSERT_TRUE(app.start());
    openLicensePage(app.navigator(), app.scope().licenses());
    auto* page = qobject_cast<LicensePage*>(app.navigator().currentRoute()->content());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->packageNames(),
              (QStringList{"miniaudio", "Signalsmith Stretch", "Signalsmith Linear", "KISS FFT", "Qt", "FFmpeg",
                           "PortAudio", "QCoro", "QtKeychain", "JSON for Modern C++", "LAME", "PulseAudio"}));
    // Each shipped component shows its licence text.
    const struct {
        // Index into the list of names above, counted from zero: 4 is Qt and 11 is PulseAudio.
        // Both rows appear twice because two excerpts are expected in their text.
        int row;
        const char* excerpt;
    } texts[] = {
        {4, "GNU LESSER GENERAL PUBLIC LICENSE"}, {4, "GNU GENERAL PUBLIC LICENSE"},
        {5, "Version 2.1, February 1999"},        {6, "Ross Bencina"},
        {7, "Daniel Vr"},                         {8, "Frank Osterfeld"},
        {9, "Niels Lohmann"},                     {10, "GNU LIBRARY GENERAL PUBLIC LICENSE"},
        {11, "Lennart Poettering"},               {11, "Version 2.1, February 1999"},
    };
    for (const auto& t : texts) {
        page->list()->setCurrentRow(t.row);
        EXPECT_TRUE(page->shownText().contains(t.excerpt)) << t.row << " " << t.excerpt;
    }

    const QString prefix = "packages/kivo_dj_engine/src/third_party/";
    const auto copying = app.scope().assets().loadText(prefix + "kissfft/COPYING");
    const auto bsd = app.scope().assets().loadText(prefix + "kissfft/LICENSES/BSD-3-Clause");
    ASSERT_TRUE(copying && bsd);
    page->list()->setCurrentRow(3);
    // KISS FFT, row 3, has two licence files; the page shows COPYING first and joins them with a
    // single newline.
    EXPECT_EQ(page->shownText(), *copying + "\n" + *bsd);
    page->list()->setCurrentRow(0);
    EXPECT_TRUE(page->shownText().contains("MIT No Attribution"));
    EXPECT_TRUE(page->shownText().contains("public domain"));

    // Collecting again gives the same list: each source is registered once.
    EXPECT_EQ(app.scope().licenses().collect()->size(), 12u);
}

TEST(LicensePageTest, AFailedSourceFailsOnlyThePage) {
    // Declared before the harness, so that it outlives the page reading from it.
    LicenseRegistry registry;
    // An empty optional says that the source failed, which is not the same as a source with no
    // entries.
    registry.addSource([] { return std::optional<std::vector<LicenseEntry>>{}; });
    AppHarness app;
    ASSERT_TRUE(app.start());
    openLicensePage(app.navigator(), registry);
    auto* page = qobject_cast<LicensePage*>(app.navigator().currentRoute()->content());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->packageNames().isEmpty());
    // The label is found by its object name, so renaming it in the page breaks this test.
    auto* status = page->findChild<QLabel*>("license_status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), "The licenses could not be loaded.");
}

}  // namespace
}  // namespace quorvalen
