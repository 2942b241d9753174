/*
 * Walks the running app through home as a user meets it: signed out, signing in, signed in, and
 * out through its doors and back. The fixture starts the app, supplies the cloud the account signs
 * in with, and offers helpers to click, settle, go back and take pictures. A sign-in can be held
 * at the cloud's gate, which keeps the busy state still long enough to check it, and completing
 * the gate lets it finish.
 */
#include <QLineEdit>

#include "core/async/detach.h"
#include "home_fixture.h"
#include "providers/app_theme_provider.h"
#include "screens/initial/home_door.h"
#include "screens/initial/stage/stage_dock.h"

namespace quorvalen::testing {
namespace {

class HomeWalkTest : public HomeFixture {};

// The main states of home at the sizes its layout tells apart.
TEST_F(HomeWalkTest, MainStatesAtEachSize) {
    for (const QSize size : {QSize(1280, 720), QSize(420, 860), QSize(320, 640)}) {
        const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(suffix.toStdString());
        // Set before start(), this number comes back after the sign-in as the fact "2" on entry 1.
        savedGraphs = 2;
        start({}, {}, size);
        EXPECT_TRUE(home()->stage()->veil()->isVisible());
        EXPECT_FALSE(home()->pill()->isVisible()) << "no pill while veiled";
        shoot("home_signed_out" + suffix);

        // A sign-in under way: the door is inert and the button waits.
        cloud->hold = true;
        // The lambda captures nothing and takes the account as a parameter, because a coroutine
        // keeps its parameters in its frame but not the captures of a temporary lambda. Detached,
        // it stays suspended at the gate while the test goes on.
        detach([](AuthProvider& account) -> QCoro::Task<void> {
            QCoro::Task<bool> signingIn = account.signInWithEmailAndPassword(QString::fromLatin1(kEmail), "secret-1");
            co_await std::move(signingIn);
        }(app->scope().account()),
               "test");
        settle();
        HomeMainButton* login = home()->loginButton();
        ASSERT_TRUE(app->scope().account().isBusy());
        EXPECT_FALSE(login->hasTap());
        EXPECT_DOUBLE_EQ(login->contentOpacity(), 0.6);
        EXPECT_FALSE(login->spinnerShown()) << "animations are off";
        // The click goes to a button without a tap action, so the login screen must not open.
        click(login);
        EXPECT_EQ(top(), "/");
        shoot("home_busy_login" + suffix);

        cloud->gate.complete();
        settle();
        EXPECT_FALSE(home()->stage()->veil()->isVisible());
        EXPECT_EQ(entry(1).fact, "2");
        shoot("home_signed_in" + suffix);

        app->scope().themeMode().setThemeMode(ThemeMode::light);
        settle(20);
        shoot("home_light" + suffix);
        stop();
        // The gate of the old cloud is already completed, and the next size needs a sign-in that
        // can be held again. The account has to be added anew, as it belonged to the replaced
        // object.
        cloud = std::make_shared<HeldCloudAuth>();
        cloud->addAccount(kEmail, {"uid-ana", "secret-1", true});
    }
}

TEST_F(HomeWalkTest, TheBusySpinnerShowsWithAnimationsOn) {
    start();
    // Switched on before the sign-in begins, so the button turns busy with animations allowed; the
    // test above sees no spinner in the same state without them.
    MotionSettings::setAnimationsEnabled(true);
    cloud->hold = true;
    detach([](AuthProvider& account) -> QCoro::Task<void> {
        QCoro::Task<bool> signingIn = account.signInWithEmailAndPassword(QString::fromLatin1(kEmail), "secret-1");
        co_await std::move(signingIn);
    }(app->scope().account()),
           "test");
    settle();
    EXPECT_TRUE(home()->loginButton()->spinnerShown());
    EXPECT_DOUBLE_EQ(home()->loginButton()->contentOpacity(), 0.6);
    // Lets the detached sign-in run to its end before the test is over, instead of leaving it
    // suspended during teardown.
    cloud->gate.complete();
    settle();
}

// A newcomer: home signed out, the login screen, back home signed in, then every door of home.
TEST_F(HomeWalkTest, TheNewcomersWalk) {
    start();
    ASSERT_NE(home(), nullptr);
    EXPECT_EQ(app->navigator().routeNames(), QStringList{"/"});
    EXPECT_TRUE(home()->stage()->veil()->isVisible());

    click(home()->loginButton());
    EXPECT_EQ(top(), "/login");
    auto fields = app->navigator().currentRoute()->content()->findChildren<QLineEdit*>();
    ASSERT_GE(fields.size(), 2);
    // The account signs in however the login screen asks; home follows the account.
    cloud->signInAs(kEmail);
    // The loop after this goes back as often as needed, even not at all, so it does not matter
    // whether the login screen closes itself.
    settle();
    while (top() != "/") back();
    EXPECT_FALSE(home()->stage()->veil()->isVisible());
    EXPECT_TRUE(home()->isOnShow());

    // The front card and the dock's buttons open their routes.
    HomeStage* stage = home()->stage();
    // The order matches the entries on the stage: index i is picked and must open routes[i].
    const QStringList routes{"/ai-alignment", "/landing", "/sound-profile", "/settings"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(routes[i].toStdString());
        stage->pick(i);
        // The turn has to end first, so that activate() meets a card that already stands in front.
        settle(20);
        stage->activate(i);
        settle(12);
        EXPECT_EQ(top(), routes[i]);
        QTest::keyClick(&app->window(), Qt::Key_Escape);
        settle(12);
        EXPECT_EQ(top(), "/");
        EXPECT_TRUE(home()->isOnShow());
    }
    // A dock button brings its card to the front; the front card opens.
    QWidget* dockButton = app->window().findChild<QWidget*>("stage-dock-button-1");
    ASSERT_NE(dockButton, nullptr);
    // Return on a dock button only turns the stage; the route changes with the activation that
    // follows.
    QTest::keyClick(dockButton, Qt::Key_Return);
    settle(20);
    EXPECT_EQ(stage->front(), 1);
    stage->activate(stage->front());
    settle(12);
    EXPECT_EQ(top(), "/landing");
    back();

    click(home()->pill());
    EXPECT_EQ(top(), "/processor-setup");
    back();
    EXPECT_EQ(top(), "/");

    // Here a shortcut opens the page directly, with no card or dock button involved.
    shortcuts->pick(HomeShortcutKind::kivo);
    settle(12);
    EXPECT_EQ(top(), "/kivo-dj");
}

}  // namespace
}  // namespace quorvalen::testing
