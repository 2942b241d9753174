/*
 * Runs the whole application in a harness and checks the barrier that the update gate puts over
 * it, either a lock or a recommendation. start installs build 41, scripts the first version answer
 * and waits until the gate has asked for it; the widgets are then found by object name and their
 * texts, visibility and focus compared. A minimum build above 41 locks the application, and a
 * later answer can lift that. Links open through ScriptedLauncher, which records them and can hold
 * its result. Several tests repeat for the dark and light themes and save screenshots.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/async/shared_completion.h"
#include "core/motion/motion_settings.h"
#include "platform/url_launcher.h"
#include "providers/app_theme_provider.h"
#include "rta_app.h"
#include "services/app_update_gate.h"
#include "services/package_info.h"
#include "support/app_harness.h"
#include "support/local_http_server.h"
#include "support/screenshots.h"
#include "widgets/layer_stack.h"

namespace quorvalen {
namespace {

using testing::ScriptedAnswer;

const QByteArray kPath = "/v1/app-version";

// A nullptr becomes JSON null, meaning that no such value is given. With build 41 installed,
// answer(42, nullptr, nullptr) locks without a link, and answer(nullptr, 50, nullptr) just
// recommends.
nlohmann::json answer(nlohmann::json minimum, nlohmann::json recommended, nlohmann::json url) {
    return {{"platform", "windows"}, {"minimum_build", minimum}, {"recommended_build", recommended}, {"update_url", url}};
}

// A URL launcher whose answers the test gives; an answer may be held until the test releases it.
class ScriptedLauncher : public platform::UrlLauncher {
public:
    // Address and mode are recorded before any wait, so a test can check them while the launch is
    // still held.
    QCoro::Task<bool> launch(QUrl url, platform::LaunchMode mode) override {
        launched << url;
        modes << mode;
        if (!holdNext) co_return answer;
        // Cleared at once, so one setting holds one launch. The new completion below replaces the
        // one released earlier.
        holdNext = false;
        held = SharedCompletion<bool>();
        const QFuture<bool> result = held->future();
        co_return co_await result;
    }
    // Needs a launch that is being held: before the first one, held is empty and must not be
    // dereferenced.
    void release(bool opened) { held->complete(opened); }

    bool answer = false;
    bool holdNext = false;
    std::optional<SharedCompletion<bool>> held;
    QList<QUrl> launched;
    QList<platform::LaunchMode> modes;
};

class UpdateBarrierTest : public ::testing::Test {
protected:
    // Tests that loop over themes call this themselves at the end of a round, and the framework
    // calls it once more, so it has to work when app and server are already gone.
    void TearDown() override {
        app.reset();
        server.reset();
        setPackageInfoSource({});
    }

    // The application at build 41, its gate asking the local backend, which gives this answer.
    void start(const nlohmann::json& first, bool dark = true) {
        // Without animations a widget is shown or hidden outright, so checks and screenshots do
        // not meet one halfway.
        MotionSettings::setAnimationsEnabled(false);
        setPackageInfoSource([] { return PackageInfo{"1.4.0", "41"}; });
        testing::AppHarnessOptions options;
        options.backendBaseUrl = "https://backend.test";
        // The theme is stored as a number, 0 for dark and 1 for light, and has to be there before
        // the application starts.
        options.preferences[AppThemeProvider::kPreferenceKey] = dark ? 0 : 1;
        // The standard gate in place of the harness's own.
        options.configureServices = [](AppServices& services) {
            services.openUpdateGate = AppServices::standard().openUpdateGate;
        };
        // The harness comes first because the server takes its scheduler. Redirect, first answer
        // and launcher are then set before app->start(), so that the gate's first request already
        // finds them.
        app = std::make_unique<testing::AppHarness>(options);
        server = std::make_unique<testing::LocalHttpServer>(&app->scheduler());
        server->redirectAllRequests();
        server->answerOnce(kPath, ScriptedAnswer::json(200, first));
        app->plugins().urlLauncher = launcher;
        ASSERT_TRUE(app->start());
        app->window().resize(1024, 700);
        app->window().show();
        // The gate asks on its own at the start. Once the request has arrived, settle gives the
        // answer time to come back and change the widgets.
        ASSERT_TRUE(server->waitForRequests(1));
        settle();
    }
    // The condition is constantly false, so events run for the full wait. Timers that are due on
    // the virtual clock run after that, without moving it forward.
    void settle() {
        testing::LocalHttpServer::waitFor([] { return false; }, 60);
        app->scheduler().runDue();
    }
    // The gate is registered while the application starts, so this may be called only after start.
    AppUpdateGate& gate() { return *appUpdateGate(); }
    template <typename T>
    T* part(const char* name) {
        // Gives a null pointer if no widget under the root has both this name and this type.
        return app->root().findChild<T*>(name);
    }
    // A missing widget and a hidden one both count as not shown, so a negative check does not tell
    // them apart.
    bool shown(const char* name) {
        QWidget* widget = part<QWidget>(name);
        return widget && widget->isVisible();
    }
    void click(const char* name) {
        QWidget* widget = part<QWidget>(name);
        // On failure this leaves click alone; the calling test goes on.
        ASSERT_TRUE(widget && widget->isVisible()) << name;
        QTest::mouseClick(widget, Qt::LeftButton);
        settle();
    }
    void shoot(const QString& name) { EXPECT_TRUE(testing::saveScreenshot(app->window(), name)); }

    // Shared with the application's plugins, so the test can still read and release launches after
    // handing it over.
    std::shared_ptr<ScriptedLauncher> launcher = std::make_shared<ScriptedLauncher>();
    std::unique_ptr<testing::AppHarness> app;
    std::unique_ptr<testing::LocalHttpServer> server;
};

TEST_F(UpdateBarrierTest, ALockWithoutALinkShowsTheStoreHint) {
    for (const bool dark : {true, false}) {
        start(answer(42, nullptr, nullptr), dark);
        ASSERT_TRUE(gate().requiredUpdate());
        EXPECT_TRUE(shown("update_required_screen"));
        EXPECT_TRUE(shown("update_required_title"));
        EXPECT_EQ(part<QLabel>("update_required_title")->text(), "Update Quorvalen");
        EXPECT_EQ(part<QLabel>("update_required_message")->text(),
                  "This version of the app can no longer be used. Install the latest version to continue.");
        EXPECT_TRUE(shown("update_required_store_hint"));
        EXPECT_EQ(part<QLabel>("update_required_store_hint")->text(),
                  "Look for Quorvalen in your device's app store to update.");
        EXPECT_FALSE(shown("update_button"));
        // The window is 1024 wide, so the content keeps to a width limit of its own and does not
        // fill it.
        EXPECT_LE(part<QWidget>("update_required_content")->width(), 480);
        EXPECT_FALSE(part<QLabel>("update_required_logo")->pixmap().isNull());
        shoot(dark ? "update_lock_without_link_dark" : "update_lock_without_link_light");
        // Ends this round, so that the next theme starts with a new application and server.
        TearDown();
    }
}

TEST_F(UpdateBarrierTest, TheLockCoversEverythingAndKeepsTheKeyboard) {
    start(answer(42, nullptr, "https://store.test/quorvalen"));
    EXPECT_TRUE(shown("update_button"));
    EXPECT_TRUE(part<QPushButton>("update_button")->hasFocus());
    // The pages stay visible but are disabled as a whole layer, which keeps input away from them.
    QWidget* pages = app->root().layers().layer(AppLayer::pages);
    EXPECT_FALSE(pages->isEnabled());
    EXPECT_TRUE(pages->isVisible()) << "the application stays underneath";
    // Several Tab presses, so the focus would have the chance to wander into the pages if the
    // barrier did not keep it.
    for (int i = 0; i < 4; ++i) QTest::keyClick(app->window().windowHandle(), Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(part<QWidget>("update_barrier")->isAncestorOf(focus));
    QTest::keyClick(app->window().windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(shown("update_required_screen")) << "the back action does not close it";
    shoot("update_lock_with_link_dark");
}

TEST_F(UpdateBarrierTest, AFailedAttemptSaysSoUntilTheNextPress) {
    for (const bool dark : {false, true}) {
        start(answer(42, nullptr, "https://store.test/quorvalen"), dark);
        if (!dark) shoot("update_lock_with_link_light");
        launcher->answer = false;
        click("update_button");
        // Compares the whole list, so one press must give exactly one launch. The list is empty at
        // this point because each round has its own launcher.
        ASSERT_EQ(launcher->launched, QList<QUrl>{QUrl("https://store.test/quorvalen")});
        EXPECT_EQ(launcher->modes.front(), platform::LaunchMode::externalApplication);
        EXPECT_TRUE(shown("update_button_failed"));
        EXPECT_EQ(part<QLabel>("update_button_failed")->text(), "Could not open the store. Try again.");
        shoot(dark ? "update_failed_attempt_dark" : "update_failed_attempt_light");

        // Holds the second launch open, to look at the state between the press and the result: the
        // old message is gone and the button can still be pressed.
        launcher->holdNext = true;
        click("update_button");
        EXPECT_FALSE(shown("update_button_failed")) << "hidden while the new attempt runs";
        EXPECT_TRUE(part<QPushButton>("update_button")->isEnabled());
        // The store has opened, but that says nothing about the installed build, so the lock
        // stays.
        launcher->release(true);
        settle();
        EXPECT_FALSE(shown("update_button_failed"));
        EXPECT_TRUE(shown("update_required_screen")) << "only a later answer lifts the lock";
        TearDown();
        // A new launcher per round, since the old one still lists its launches.
        launcher = std::make_shared<ScriptedLauncher>();
    }
}

TEST_F(UpdateBarrierTest, TheLockScrollsInASmallWindow) {
    start(answer(42, nullptr, "https://store.test/quorvalen"));
    // Narrower than the usual content and too low for it: the width adapts to 360 while the height
    // stays above 300.
    app->window().resize(360, 300);
    settle();
    QWidget* content = part<QWidget>("update_required_content");
    EXPECT_LE(content->width(), 360);
    EXPECT_GT(content->height(), 300) << "taller than the window: it scrolls";
    shoot("update_lock_small_window_dark");
}

TEST_F(UpdateBarrierTest, AnUnlockingAnswerShowsItsRecommendationUntilNotNow) {
    for (const bool dark : {true, false}) {
        start(answer(42, nullptr, nullptr), dark);
        ASSERT_TRUE(shown("update_required_screen"));
        launcher->answer = true;
        // Scripted before the return to the foreground, as that is what makes the gate ask again.
        // A null minimum lifts the lock, and 50 is above the installed 41, so a recommendation
        // follows.
        server->answerOnce(kPath, ScriptedAnswer::json(200, answer(nullptr, 50, "https://store.test/q")));
        app->root().handleLifecycleChange(Qt::ApplicationHidden);
        app->root().handleLifecycleChange(Qt::ApplicationActive);
        // The count includes the request made at the start, so 2 means one new question.
        ASSERT_TRUE(server->waitForRequests(2));
        settle();
        EXPECT_FALSE(gate().requiredUpdate());
        EXPECT_FALSE(shown("update_required_screen"));
        EXPECT_TRUE(app->root().layers().layer(AppLayer::pages)->isEnabled());
        ASSERT_TRUE(shown("update_recommendation_notice"));
        QWidget* notice = part<QWidget>("update_recommendation_notice");
        EXPECT_LE(notice->width(), 520);
        EXPECT_EQ(part<QLabel>("update_recommendation_text")->text(), "A new version of Quorvalen is available.");
        EXPECT_TRUE(shown("update_recommendation_update"));
        shoot(dark ? "update_recommendation_dark" : "update_recommendation_light");

        click("update_recommendation_update");
        EXPECT_EQ(launcher->launched.size(), 1);
        EXPECT_TRUE(shown("update_recommendation_notice")) << "the notice stays after Update";

        click("update_recommendation_not_now");
        EXPECT_FALSE(shown("update_recommendation_notice"));
        EXPECT_FALSE(part<QWidget>("update_barrier")->isVisible());
        // Not now stores the build it was pressed for. The default of 0 makes a missing entry fail
        // the check.
        EXPECT_EQ(app->storedPreferences().value(AppUpdateGate::kDismissedBuildPreference, 0), 50);
        TearDown();
        launcher = std::make_shared<ScriptedLauncher>();
    }
}

TEST_F(UpdateBarrierTest, ARecommendationWithoutALinkOffersOnlyNotNow) {
    start(answer(nullptr, 50, nullptr));
    ASSERT_TRUE(shown("update_recommendation_notice"));
    EXPECT_TRUE(shown("update_recommendation_not_now"));
    EXPECT_EQ(part<QPushButton>("update_recommendation_not_now")->text(), "Not now");
    // Without a link there is nothing to open, so the update button is hidden. The pages stay
    // enabled, as a recommendation does not lock the application.
    EXPECT_FALSE(shown("update_recommendation_update"));
    EXPECT_TRUE(app->root().layers().layer(AppLayer::pages)->isEnabled());
}

TEST_F(UpdateBarrierTest, TheTextsFollowTheActiveLanguage) {
    start(answer(42, nullptr, nullptr));
    // The language changes while the lock is already on screen, so its labels must be rewritten in
    // place. No further answer is scripted for this.
    app->scope().locale().setLocale(AppLocale::fromTag("pt_BR"));
    settle();
    EXPECT_EQ(part<QLabel>("update_required_title")->text(), "Atualize o Quorvalen");
    app->scope().locale().setLocale(AppLocale::fromTag("es"));
    settle();
    EXPECT_EQ(part<QLabel>("update_required_store_hint")->text(),
              "Busca Quorvalen en la tienda de aplicaciones de tu dispositivo para actualizar.");
    shoot("update_lock_without_link_es_dark");
}

}  // namespace
}  // namespace quorvalen
