#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "core/motion/motion_settings.h"
#include "navigation/navigator.h"
#include "navigation/route.h"
#include "platform/url_launcher.h"
#include "providers/app_scope.h"
#include "providers/app_services.h"
#include "screens/initial/home_main_button.h"
#include "screens/initial/home_round_button.h"
#include "screens/initial/home_shortcuts.h"
#include "screens/initial/processor_pill.h"
#include "screens/initial/stage/home_stage.h"
#include "screens/initial/stage/stage_card.h"
#include "screens/initial_screen.h"
#include "services/auth_provider.h"
#include "services/haptic_feedback.h"
#include "services/snapshot_storage_service.h"
#include "support/app_harness.h"
#include "support/screenshots.h"
#include "support/scripted_auth_provider.h"
#include "support/scripted_cloud_auth.h"

namespace quorvalen::testing {

// The shortcuts of the application's icon as a test sees them: every published list, and picks on demand.
class RecordingShortcuts : public HomeShortcuts {
public:
    QCoro::Task<void> listen(PickHandler handler) override {
        handler_ = std::move(handler);
        co_return;
    }
    QCoro::Task<void> publish(QList<HomeShortcut> shortcuts) override {
        published.append(shortcuts);
        co_return;
    }
    void pick(HomeShortcutKind kind) {
        if (handler_) handler_(kind);
    }
    QList<QList<HomeShortcut>> published;

private:
    PickHandler handler_;
};

// Answers every address with the scripted answer and keeps what it was asked.
class RecordingLauncher : public platform::UrlLauncher {
public:
    QCoro::Task<bool> launch(QUrl url, platform::LaunchMode mode) override {
        asked.append(url);
        modes.append(mode);
        co_return opens;
    }
    bool opens = true;
    QList<QUrl> asked;
    QList<platform::LaunchMode> modes;
};

// A sign-in that waits until the test lets it finish.
class HeldCloudAuth : public ScriptedCloudAuth {
public:
    QCoro::Task<platform::CloudAuthCredential> signInWithEmailAndPassword(QString email, QString password) override {
        const QFuture<void> released = gate.future();
        if (hold) co_await released;
        QCoro::Task<platform::CloudAuthCredential> signingIn = ScriptedCloudAuth::signInWithEmailAndPassword(email, password);
        co_return co_await std::move(signingIn);
    }
    bool hold = false;
    SharedCompletion<void> gate;
};

// Local time of the tests: America/Sao_Paulo.
inline void fixLocalZone() {
    qputenv("TZ", "America/Sao_Paulo");
    tzset();
}

// The whole application offscreen on its first page, home, with a scripted account, the icon's
// shortcuts and the URL launcher recorded, and the stores of the facts filled on disk before start.
class HomeFixture : public ::testing::Test {
protected:
    static constexpr const char* kEmail = "ana@example.com";

    std::shared_ptr<HeldCloudAuth> cloud = std::make_shared<HeldCloudAuth>();
    std::shared_ptr<RecordingShortcuts> shortcuts = std::make_shared<RecordingShortcuts>();
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    std::unique_ptr<AppHarness> app;
    QList<HapticImpact> haptics;
    int savedGraphs = 0;
    // Runs on the built harness just before start-up (plug-ins that start-up hands on).
    std::function<void()> beforeStart;

    void SetUp() override {
        fixLocalZone();
        // A quiet stage keeps the tests fast; the tests of motion switch animations on.
        MotionSettings::setAnimationsEnabled(false);
        HapticFeedback::setReceiverForTesting([this](HapticImpact impact) { haptics.append(impact); });
        cloud->addAccount(kEmail, {"uid-ana", "secret-1", true});
    }
    void TearDown() override {
        HapticFeedback::setReceiverForTesting({});
        MotionSettings::setAnimationsEnabled(true);
        stop();
    }

    // Closes every page above home and ends the application.
    void stop() {
        if (!app) return;
        while (app->navigator().canPop()) app->navigator().pop();
        app->scheduler().advance(Millis(3000));
        app.reset();
    }

    // Starts the application; the hook adjusts the options first (preferences, services).
    void start(nlohmann::json preferences = nlohmann::json::object(),
               const std::function<void(AppHarnessOptions&)>& adjust = {}, QSize size = {1280, 720}) {
        AppHarnessOptions options;
        options.preferences = std::move(preferences);
        options.privacyPolicyUrl = QStringLiteral("https://quorvalen.example/privacidade");
        options.configureServices = [this](AppServices& services) {
            // No floating processor button: whether it stands aside is read from its registry.
            services.makeProcessorButton = nullptr;
            services.makeAuthProvider = testing::scriptedAuthProviderFactory(cloud);
            services.makeHomeShortcuts = [this] { return shortcuts; };
        };
        if (adjust) adjust(options);
        app = std::make_unique<AppHarness>(options);
        app->plugins().urlLauncher = launcher;
        if (beforeStart) beforeStart();
        if (savedGraphs > 0) writeSavedGraphs(savedGraphs);
        ASSERT_TRUE(app->start());
        app->window().resize(size);
        app->window().show();
        settle();
    }

    void writeSavedGraphs(int count) {
        QDir().mkpath(app->directories().documents);
        std::vector<SavedGraphSnapshot> graphs;
        for (int i = 0; i < count; ++i)
            graphs.emplace_back(SavedGraphSnapshot::Fields{QStringLiteral("Graph %1").arg(i + 1), {100, 1000}, {0, 1}, {0, 0}});
        SnapshotStorageService(app->directories().documents).save(graphs);
    }

    void settle(int rounds = 6) {
        for (int i = 0; i < rounds; ++i) {
            QCoreApplication::sendPostedEvents();
            app->scheduler().advance(Millis(50));
            QCoreApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents();
    }

    void signIn() {
        cloud->signInAs(kEmail);
        settle();
    }

    InitialScreen* home() const {
        const auto routes = app->navigator().routes();
        return routes.empty() ? nullptr : qobject_cast<InitialScreen*>(routes.front()->content());
    }
    QString top() const { return app->navigator().routeNames().last(); }
    const StageEntry& entry(int index) const { return home()->stage()->card(index)->inputs().entry; }

    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
        settle();
    }
    // Pops the top page and lets its leaving end.
    void back() {
        app->navigator().pop();
        settle(12);
    }

    void shoot(const QString& name) { EXPECT_TRUE(saveScreenshot(app->window(), name)); }
};

}  // namespace quorvalen::testing
