/*
 * Drives the account object through sign-in, sign-up, verification, password reset and sign-out,
 * checking the returned value, the current user and the stored failure. Where the scripted cloud
 * is used, the fixture and the account object share it: a test seeds an account or a one-time
 * refusal there, runs the returned task to its end, then compares what both sides hold. A refusal
 * must be in place before the call it is meant for. Two tests check the step from failure to code
 * and text on its own, and the last one swaps the script for the REST service over a local server.
 */
#include <QSignalSpy>

#include "accounts_fixture.h"
#include "services/auth_provider.h"
#include "support/scripted_auth_provider.h"
#include "support/scripted_cloud_auth.h"

namespace quorvalen {
namespace {

using platform::CloudAuthError;
using testing::ScriptedCloudAuth;

const AppLocale kEnglish = AppLocale::english();

class AuthProviderTest : public AccountsFixture {
protected:
    // Two accounts cover both outcomes of a correct password: uid-1 has an unverified address and
    // uid-2 a verified one.
    void SetUp() override {
        AccountsFixture::SetUp();
        cloud->addAccount("new@example.com", {"uid-1", "secret1", false});
        cloud->addAccount("ok@example.com", {"uid-2", "secret2", true});
    }
    // Gives an empty text when no failure is stored, so a missing failure shows up as a failed
    // comparison and not as a read of an empty optional.
    QString failureText() const {
        const auto failure = account->lastFailure();
        return failure ? authFailureMessage(kEnglish, *failure) : QString();
    }
    // Runs a task to its end and unwraps its value. A task that threw leaves no value and the
    // caller gets T{}, such as false or nullopt, so the check on the error keeps a throw from
    // passing as an expected false.
    template <typename T>
    T done(QCoro::Task<T> task) {
        auto running = run(std::move(task));
        EXPECT_TRUE(finish(running));
        EXPECT_FALSE(running->error) << errorOf(*running);
        return running->value.value_or(T{});
    }

    // Must stay above the account object: members are initialized in the order they are declared,
    // and the account is built from this pointer.
    std::shared_ptr<ScriptedCloudAuth> cloud = std::make_shared<ScriptedCloudAuth>();
    std::unique_ptr<AuthProvider> account = testing::makeScriptedAuthProvider(cloud);
};

TEST_F(AuthProviderTest, AnUnverifiedSignInEndsSignedOutUntilVerified) {
    QSignalSpy changes(account.get(), &AuthProvider::changed);
    // The account was seeded without spaces, so the sign-in finds it only if the address is
    // trimmed. The password is right, which leaves the unverified address as the cause of the
    // failure.
    EXPECT_FALSE(done(account->signInWithEmailAndPassword("  new@example.com ", "secret1")));
    EXPECT_FALSE(account->currentUser());
    EXPECT_FALSE(account->isBusy());
    EXPECT_EQ(failureText(), "Your e-mail is not verified yet. Check your inbox or resend the link.");
    EXPECT_GE(changes.size(), 2) << "busy, then the failure";

    // Resending takes the password as well, yet it leaves nobody signed in while the address is
    // unverified. It also clears the failure left by the sign-in above.
    EXPECT_EQ(done(account->resendEmailVerification("new@example.com", "es", "secret1")),
              std::optional(EmailVerificationFlowResult::emailSent));
    EXPECT_EQ(cloud->verificationEmailsTo, QStringList{"new@example.com"});
    EXPECT_EQ(cloud->languageAtSend, QStringList{"es"});
    EXPECT_FALSE(account->currentUser());
    EXPECT_FALSE(account->lastFailure());

    // Flips the flag on the service's side, as following the link would. The same call then
    // reports signedIn, and the count of e-mails stays at 1 because no second one is sent.
    cloud->accounts_["new@example.com"].emailVerified = true;
    EXPECT_EQ(done(account->resendEmailVerification("new@example.com", "es", "secret1")),
              std::optional(EmailVerificationFlowResult::signedIn));
    ASSERT_TRUE(account->currentUser()) << "a verified address stays signed in";
    EXPECT_EQ(account->currentUser()->uid, "uid-1");
    EXPECT_EQ(cloud->verificationEmailsTo.size(), 1);
}

TEST_F(AuthProviderTest, SignUpAlwaysEndsSignedOutAndSetsOnlySupportedLanguages) {
    // Gives the service a known language first. "fr" is not supported and leaves "en" in place for
    // the first e-mail, while "PT" is accepted in lower case and gives "pt" for the second.
    cloud->setLanguageCode("en");
    EXPECT_TRUE(done(account->createUserWithEmailAndPassword(" a@example.com ", "fr", "secret")));
    // Six spaces pass as a password, while the address in the call before loses its outer spaces.
    EXPECT_TRUE(done(account->createUserWithEmailAndPassword("b@example.com", "PT", "      ")));
    EXPECT_EQ(cloud->verificationEmailsTo, (QStringList{"a@example.com", "b@example.com"}));
    EXPECT_EQ(cloud->languageAtSend, (QStringList{"en", "pt"}));
    EXPECT_FALSE(account->currentUser());
    EXPECT_FALSE(account->lastFailure());

    EXPECT_FALSE(done(account->createUserWithEmailAndPassword("a@example.com", "en", "secret")));
    EXPECT_EQ(failureText(), "This e-mail is already in use.");

    // Here the account is created and the e-mail after it is refused. The stored code names the
    // failed e-mail and not the service's own too-many-requests, and the new user must not stay
    // signed in.
    cloud->refuseNext("sendEmailVerification", CloudAuthError("too-many-requests", {}));
    EXPECT_FALSE(done(account->createUserWithEmailAndPassword("c@example.com", "en", "secret")));
    EXPECT_EQ(account->lastFailure()->code, AuthFailureCode::emailVerificationSendFailed);
    EXPECT_FALSE(cloud->currentUser()) << "signed out after the failed e-mail";
}

TEST_F(AuthProviderTest, PasswordResetForAnUnknownAddressSucceeds) {
    // An unknown address is reported as a success although no e-mail goes out, so the result does
    // not tell a caller whether an account exists.
    EXPECT_TRUE(done(account->sendPasswordResetEmail(" nobody@example.com ", "pt")));
    EXPECT_FALSE(account->lastFailure());
    EXPECT_TRUE(cloud->resetEmailsTo.isEmpty());

    // Other refusals still come through: a malformed address fails with its own text.
    cloud->refuseNext("sendPasswordResetEmail", CloudAuthError("invalid-email", {}));
    EXPECT_FALSE(done(account->sendPasswordResetEmail("ok@example", "pt")));
    EXPECT_EQ(failureText(), "Invalid e-mail.");
}

TEST_F(AuthProviderTest, ServiceCodesWithoutATextOfTheirOwnShowTheServicesMessage) {
    // Covers the order in which a text is chosen. A code with a text of its own ignores the
    // service's message, as wrong-password does; otherwise the message is shown, and the bare code
    // when the message is empty.
    struct Case {
        CloudAuthError error;
        const char* text;
    } cases[] = {
        {CloudAuthError("user-disabled", "The user account has been disabled by an administrator."),
         "Authentication error: The user account has been disabled by an administrator."},
        {CloudAuthError("user-disabled", {}), "Authentication error: user-disabled"},
        {CloudAuthError("network-request-failed", {}), "Network failure. Check your connection."},
        {CloudAuthError("wrong-password", "ignored"), "Incorrect password."},
    };
    for (const Case& c : cases) {
        // The credentials below are valid, so the failure comes from this refusal alone. It is
        // used up by one call and has to be set again in each round.
        cloud->refuseNext("signIn", c.error);
        EXPECT_FALSE(done(account->signInWithEmailAndPassword("ok@example.com", "secret2")));
        EXPECT_EQ(failureText(), c.text);
    }
}

TEST_F(AuthProviderTest, SignInAndSignOutFollowTheService) {
    EXPECT_TRUE(done(account->signInWithEmailAndPassword("ok@example.com", "secret2")));
    ASSERT_TRUE(account->currentUser());
    auto token = done(account->getIdToken(true));
    EXPECT_EQ(token, QString("token-of-uid-2"));

    // A refused sign-out must leave the session as it was, with the user still present and the
    // reason stored.
    cloud->refuseNext("signOut", CloudAuthError("network-request-failed", {}));
    EXPECT_FALSE(done(account->signOutAsync()));
    EXPECT_TRUE(account->currentUser()) << "a failed sign-out keeps the user";
    EXPECT_EQ(account->lastFailure()->code, AuthFailureCode::networkRequestFailed);

    QSignalSpy changes(account.get(), &AuthProvider::changed);
    // This variant hands back no task to wait for, so the test polls until the user is gone. The
    // refusal above is already spent, and success also clears the stored failure.
    account->signOut();
    ASSERT_TRUE(testing::LocalHttpServer::waitFor([&] { return !account->currentUser(); }));
    EXPECT_FALSE(account->lastFailure());
    // Drops the signals of the sign-out so that the check below sees just those of clearError().
    changes.clear();
    account->clearError();
    EXPECT_TRUE(changes.isEmpty()) << "nothing to clear, nobody told";
}

TEST_F(AuthProviderTest, WithoutTheCloudEveryActionFailsAsNotConfigured) {
    // Two ways to be without the cloud: false comes with a working service that must be ignored,
    // true comes with no service at all.
    for (bool ready : {false, true}) {
        AuthProvider offline(ready, ready ? nullptr : cloud);
        // Signs a user in on the service's side, so an account object that listened to it in the
        // first round would wrongly show a user.
        cloud->signInAs("ok@example.com");
        EXPECT_FALSE(offline.currentUser());
        EXPECT_FALSE(done(offline.signInWithEmailAndPassword("ok@example.com", "secret2")));
        ASSERT_TRUE(offline.lastFailure());
        EXPECT_EQ(offline.lastFailure()->code, AuthFailureCode::firebaseNotConfigured);
        EXPECT_EQ(authFailureMessage(kEnglish, *offline.lastFailure()),
                  QString("Firebase is not configured yet. Run \"%1\".").arg(kCloudConfigurationCommand));
        EXPECT_EQ(done(offline.getIdToken(true)), std::nullopt);
        EXPECT_TRUE(done(offline.signOutAsync())) << "nothing to sign out of";
        EXPECT_FALSE(offline.currentUser()) << "the state stream is empty";
        cloud->signOutCount = 0;
    }
}

// These errors carry no code, just a Portuguese text, so the text decides. Naming the
// configuration command is not enough: the "Rode" case stays generic and keeps its whole text as
// the detail, while the service's full message maps to firebaseNotConfigured.
TEST_F(AuthProviderTest, StateErrorsAreClassifiedByTheirText) {
    struct Case {
        QString text;
        AuthFailure failure;
    } cases[] = {
        {"Informe o serverClientId", {AuthFailureCode::missingGoogleServerClientId, std::nullopt}},
        {AuthService::notConfiguredMessage(), {AuthFailureCode::firebaseNotConfigured, std::nullopt}},
        {QString("Rode \"%1\"").arg(kCloudConfigurationCommand), {AuthFailureCode::generic,
                                                                  QString("Rode \"%1\"").arg(kCloudConfigurationCommand)}},
        {"Google nao retornou token.", {AuthFailureCode::googleTokenMissing, std::nullopt}},
        {"Apple nao retornou token.", {AuthFailureCode::appleTokenMissing, std::nullopt}},
        {"Login com Google nao esta disponivel.", {AuthFailureCode::googleUnavailable, std::nullopt}},
        {"Login com Apple nao esta disponivel.", {AuthFailureCode::appleUnavailable, std::nullopt}},
        {AuthService::kNoSignedInUser, {AuthFailureCode::generic, QString(AuthService::kNoSignedInUser)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mapAuthError(std::make_exception_ptr(AuthStateError(c.text.toStdString()))), c.failure)
            << c.text.toStdString();
    }
    EXPECT_EQ(authFailureMessage(kEnglish, {AuthFailureCode::generic, QString(AuthService::kNoSignedInUser)}),
              "Authentication error: Usuario autenticado nao encontrado.");
    // An empty detail gives the plain sentence, without the colon and the blank that would follow
    // it.
    EXPECT_EQ(authFailureMessage(kEnglish, {AuthFailureCode::generic, QString()}), "Authentication failed.");
}

TEST_F(AuthProviderTest, FailureTextsFollowTheLanguage) {
    const AuthFailure weak{AuthFailureCode::weakPassword, std::nullopt};
    const AuthFailure recent{AuthFailureCode::recentLoginRequired, std::nullopt};
    EXPECT_EQ(authFailureMessage(AppLocale::brazilianPortuguese(), weak), "Senha fraca. Use pelo menos 6 caracteres.");
    EXPECT_EQ(authFailureMessage(AppLocale::spanish(), weak), "Contraseña débil. Usa al menos 6 caracteres.");
    // A language without texts falls back to English. The same holds for a single text:
    // recentLoginRequired reads the same in Spanish as in English.
    EXPECT_EQ(authFailureMessage(AppLocale{"fr", {}}, weak), "Weak password. Use at least 6 characters.");
    EXPECT_EQ(authFailureMessage(AppLocale::spanish(), recent), authFailureMessage(kEnglish, recent));
    EXPECT_EQ(authFailureMessage(AppLocale::spanish(), {AuthFailureCode::generic, QString("x")}),
              "Error de autenticación: x");
}

// The REST service behind the account object, with the local server playing it.
TEST_F(AuthProviderTest, AnUnverifiedAccountOverRestIsSignedOutAgain) {
    // Both answers are needed: the first accepts the password, the second reports the address as
    // unverified, and that is what ends the session again.
    answerSignIn("signInWithPassword", "uid-5", "new@example.com");
    answerLookUp("uid-5", "new@example.com", false);
    AuthProvider overRest(true, makeAuth());
    EXPECT_FALSE(done(overRest.signInWithEmailAndPassword("new@example.com", "secret1")));
    EXPECT_EQ(authFailureMessage(kEnglish, *overRest.lastFailure()),
              "Your e-mail is not verified yet. Check your inbox or resend the link.");
    EXPECT_FALSE(overRest.currentUser());
    EXPECT_FALSE(tokens->token) << "the refresh token is forgotten with the session";

    // The server's EMAIL_EXISTS must arrive at the same text that the scripted cloud gives for a
    // duplicate sign-up.
    server.answerOnce(identityPath("signUp"), refusal(400, "EMAIL_EXISTS"));
    EXPECT_FALSE(done(overRest.createUserWithEmailAndPassword("new@example.com", "en", "secret1")));
    EXPECT_EQ(authFailureMessage(kEnglish, *overRest.lastFailure()), "This e-mail is already in use.");
}

}  // namespace
}  // namespace quorvalen
