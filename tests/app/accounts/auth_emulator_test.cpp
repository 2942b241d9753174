/*
 * Drives the account screens through whole journeys against a running Auth emulator, while a local
 * server answers the erasure request. SetUp() puts a RestCloudAuth into realCloud, which the
 * fixture's open() picks up, so a test opens its first route after that. emulatorCall() reaches
 * the emulator outside the application, to do what a mail reader or an administrator would do.
 * Without an emulator host in the environment the tests are skipped.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QUuid>

#include "app/accounts/account_screen_fixture.h"
#include "app/accounts/accounts_fixture.h"
#include "app/accounts/erasure_drive.h"
#include "support/log_capture.h"
#include "support/screenshots.h"
#include "widgets/modal_dialog.h"

namespace quorvalen {
namespace {

// Used both for the application's options and in the emulator's paths; the two must agree, because
// the emulator keeps users and codes by project.
constexpr const char* kProject = "demo-quorvalen";

// The account screens over the authentication plug-in and the Auth emulator that test.sh starts
// (QUORVALEN_AUTH_EMULATOR_HOST); the erasure request goes to the local server.
class AuthEmulatorTest : public AccountScreenFixture {
protected:
    void SetUp() override {
        host = qEnvironmentVariable("QUORVALEN_AUTH_EMULATOR_HOST");
        // The skip leaves SetUp() before app or server exists, and the fixture's TearDown() allows
        // for a null app.
        if (host.isEmpty()) GTEST_SKIP() << "no Auth emulator: QUORVALEN_AUTH_EMULATOR_HOST is not set";
        auto cloudApp = std::make_shared<plugins::CloudApp>();
        platform::CloudOptions options;
        options.apiKey = "demo-key";
        options.projectId = kProject;
        options.authEmulatorHost = host;
        auto initializing = run(cloudApp->initializeApp(options));
        ASSERT_TRUE(initializing->done && !initializing->error);
        realCloud = std::make_shared<RestCloudAuth>(cloudApp, std::make_shared<MemoryTokenStore>());
        // Twelve hexadecimal digits of a new UUID keep the address apart from accounts that
        // earlier tests or runs left in the emulator.
        email = QString("user-%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        server = std::make_unique<testing::LocalHttpServer>();
        backendUrl = "https://backend.example/";
    }

    // Answers of the emulator itself: its REST and its own test endpoints.
    QJsonObject emulatorCall(const QByteArray& method, const QString& path, const QJsonObject& body = {},
                             bool asAdministrator = false) {
        QNetworkRequest request(QUrl(QString("http://%1%2").arg(host, path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // The emulator takes the bearer token "owner" as administrator rights, which changing a
        // user by its ID calls for.
        if (asAdministrator) request.setRawHeader("Authorization", "Bearer owner");
        QNetworkReply* reply = method == "GET" ? network.get(request)
                                               : network.post(request, QJsonDocument(body).toJson());
        EXPECT_TRUE(testing::LocalHttpServer::waitFor([&] { return reply->isFinished(); }));
        // A reply that is not a JSON object becomes an empty one, so callers notice it by the
        // missing values.
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return answer;
    }
    // Follows the newest verification link the emulator "sent" to the address.
    void verifyThroughSentCode() {
        const QJsonObject codes = emulatorCall("GET", QString("/emulator/v1/projects/%1/oobCodes").arg(kProject));
        QString code;
        // The list covers the whole project, hence the filter by address and type. The loop does
        // not stop at a match, so the last matching entry wins.
        for (const QJsonValue& sent : codes.value("oobCodes").toArray()) {
            const QJsonObject entry = sent.toObject();
            if (entry.value("email").toString() == email && entry.value("requestType").toString() == "VERIFY_EMAIL")
                code = entry.value("oobCode").toString();
        }
        ASSERT_FALSE(code.isEmpty()) << "no verification e-mail was sent";
        // Sends the code to the service directly, as opening the link would, so the application
        // does not learn of it until it asks again.
        const QJsonObject applied = emulatorCall(
            "POST", "/identitytoolkit.googleapis.com/v1/accounts:update?key=demo-key", QJsonObject{{"oobCode", code}});
        EXPECT_TRUE(applied.value("emailVerified").toBool());
    }
    void signInOnScreen(const QString& password) {
        type("login_email_field", email);
        type("login_password_field", password);
        click("login_submit_button");
    }

    QString host;
    QString email;
    QNetworkAccessManager network;
    testing::LogCapture logs;
    std::unique_ptr<testing::LocalHttpServer> server;
};

TEST_F(AuthEmulatorTest, SignUpVerifySignInAndDeleteAgainstTheEmulator) {
    open("/login", true, true);
    click("login_create_account_button");
    ASSERT_EQ(routeName(), "/sign-up");
    // The blanks around the address check that it is trimmed: the label below shows it without
    // them.
    type("sign_up_email_field", " " + email + " ");
    type("sign_up_password_field", "secret1");
    type("sign_up_confirm_password_field", "secret1");
    click("sign_up_submit_button");
    ASSERT_TRUE(shown("sign_up_verify_title"));
    EXPECT_EQ(find<QLabel>("sign_up_created_email")->text(), email);
    EXPECT_FALSE(app->scope().account().currentUser()) << "nobody is signed in after sign-up";
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "emulator_sign_up_verify"));

    click("sign_up_created_back_button");
    ASSERT_EQ(routeName(), "/login");
    signInOnScreen("secret1");
    EXPECT_FALSE(app->scope().account().currentUser());
    EXPECT_EQ(find<QLabel>("login_failure_text")->text(),
              "Your e-mail is not verified yet. Check your inbox or resend the link.");
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "emulator_login_unverified"));

    verifyThroughSentCode();
    // The address has been verified meanwhile, so this button ends in a completed sign-in and the
    // home route.
    click("login_resend_verification_button");
    EXPECT_EQ(routeName(), "/");
    ASSERT_TRUE(app->scope().account().currentUser());
    EXPECT_TRUE(app->scope().account().currentUser()->emailVerified);

    server->redirectAllRequests();
    // The answer has to stand before the deletion is confirmed below.
    server->answer("/v1/me", testing::ScriptedAnswer::text(204, {}));
    app->navigator().pushNamed("/delete-account");
    settle();
    type("delete_account_confirmation_field", "DELETE");
    click("delete_account_confirm_button");
    // Not done through click(), which waits for the account to be idle: the erasure needs
    // driveErasure() to move the scheduler and the server along.
    QTest::mouseClick(find<QPushButton>("delete_account_final_confirm_button"), Qt::LeftButton);
    AuthProvider& account = app->scope().account();
    // Idle alone would already hold before the deletion starts, so the end also takes a signed-out
    // user or a failure. A failure thus ends the wait at once and is caught by the check below.
    ASSERT_TRUE(driveErasure(app->scheduler(), *server, logs, [&] {
        return !account.isBusy() && (!account.currentUser() || account.lastFailure());
    }));
    settle();
    EXPECT_FALSE(account.lastFailure());
    ASSERT_EQ(server->requestsTo("/v1/me").size(), 1);
    EXPECT_TRUE(server->requestsTo("/v1/me")[0].headers.value("Authorization")->startsWith("Bearer "));
    EXPECT_EQ(app->navigator().routeNames(), QStringList{"/login"});

    // The account is gone at the service: signing in again is refused.
    signInOnScreen("secret1");
    EXPECT_FALSE(account.currentUser());
    EXPECT_FALSE(find<QLabel>("login_failure_text")->text().isEmpty());
    EXPECT_FALSE(logs.contains("secret1"));
}

TEST_F(AuthEmulatorTest, ATakenAddressADisabledUserAndAResetForAnUnknownOneAnswerAsTheServiceDoes) {
    open("/sign-up", true, true);
    // The first round creates the account; the second sends the same address and meets the
    // refusal.
    for (int attempt = 0; attempt < 2; ++attempt) {
        type("sign_up_email_field", email);
        type("sign_up_password_field", "secret1");
        type("sign_up_confirm_password_field", "secret1");
        click("sign_up_submit_button");
        if (attempt == 0) {
            ASSERT_TRUE(shown("sign_up_verify_title"));
            // The first round ends on the verification view, so a new sign-up screen is opened for
            // the second.
            app->navigator().pushNamedAndRemoveUntil("/sign-up", nullptr);
            settle();
        }
    }
    EXPECT_EQ(find<QLabel>("sign_up_failure_text")->text(), "This e-mail is already in use.");

    // This sign-in goes around the application and serves only to learn the user's ID, which the
    // disabling call needs.
    const QString uid = emulatorCall("POST", "/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=demo-key",
                                     QJsonObject{{"email", email}, {"password", "secret1"}})
                            .value("localId")
                            .toString();
    ASSERT_FALSE(uid.isEmpty());
    emulatorCall("POST", QString("/identitytoolkit.googleapis.com/v1/projects/%1/accounts:update").arg(kProject),
                 QJsonObject{{"localId", uid}, {"disableUser", true}}, true);
    app->navigator().pushNamedAndRemoveUntil("/login", nullptr);
    settle();
    signInOnScreen("secret1");
    // The general error text is expected here, with the service's own code inside it.
    EXPECT_TRUE(find<QLabel>("login_failure_text")->text().startsWith("Authentication error: "));
    EXPECT_TRUE(find<QLabel>("login_failure_text")->text().contains("USER_DISABLED"));
    EXPECT_TRUE(testing::saveScreenshot(app->window(), "emulator_login_disabled"));

    // The prefix gives an address that was not registered. It is typed on the login screen and
    // nothing is typed in the dialog, which therefore starts from it.
    type("login_email_field", "nobody-" + email);
    click("forgot_password_button");
    // QPointer turns null when the dialog is destroyed, so the wait below can accept either a
    // closed or a deleted one.
    QPointer<ModalDialog> dialog = app->window().findChild<ModalDialog*>("password_reset_dialog_layer");
    ASSERT_TRUE(dialog && dialog->isOpen());
    click("password_reset_submit_button");
    ASSERT_TRUE(testing::LocalHttpServer::waitFor([&] { return !dialog || !dialog->isOpen(); }));
    // The wording leaves open whether the account exists, although this one does not.
    EXPECT_EQ(latestToast(), "If an account exists for that e-mail, we will send a reset link.");
}

}  // namespace
}  // namespace quorvalen
