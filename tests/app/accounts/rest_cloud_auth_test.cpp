/*
 * Runs RestCloudAuth against a local HTTP server with scripted answers and checks both sides of
 * the exchange. A test scripts the answers for a path, starts a call with run, waits for it with
 * finish, and then reads the recorded requests, the current user and the stored refresh token. The
 * token store belongs to the fixture, so a second auth object in the same test sees what the first
 * one left there. Token expiry follows the fixture's scheduler, which a test advances by hand,
 * while the request limit runs on real time.
 */
#include "accounts_fixture.h"

namespace quorvalen {
namespace {

using platform::CloudAuthError;
using testing::ScriptedAnswer;

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class RestCloudAuthTest : public AccountsFixture {};

TEST_F(RestCloudAuthTest, RestRefusalsBecomeServiceCodes) {
    // A refusal is a bare code or a code followed by " : " and a detail. With a detail, the
    // message is the text after the separator; without one, the code itself serves as the message,
    // as the two USER_DISABLED rows show.
    struct Case {
        const char* rest;
        const char* code;
        const char* message;
    } cases[] = {
        {"EMAIL_EXISTS", "email-already-in-use", "EMAIL_EXISTS"},
        {"INVALID_LOGIN_CREDENTIALS", "invalid-credential", "INVALID_LOGIN_CREDENTIALS"},
        {"WEAK_PASSWORD : Password should be at least 6 characters", "weak-password",
         "Password should be at least 6 characters"},
        {"USER_DISABLED : The user account has been disabled by an administrator.", "user-disabled",
         "The user account has been disabled by an administrator."},
        {"USER_DISABLED", "user-disabled", "USER_DISABLED"},
        {"CREDENTIAL_TOO_OLD_LOGIN_AGAIN", "requires-recent-login", "CREDENTIAL_TOO_OLD_LOGIN_AGAIN"},
        {"QUOTA_EXCEEDED", "quota-exceeded", "QUOTA_EXCEEDED"},
    };
    for (const Case& c : cases) {
        const CloudAuthError error = RestCloudAuth::errorFromRest(c.rest);
        EXPECT_EQ(error.code(), c.code) << c.rest;
        EXPECT_EQ(error.message(), c.message) << c.rest;
    }
}

TEST_F(RestCloudAuthTest, SignInSendsTheCredentialsThenReadsTheVerifiedFlag) {
    // Both answers are scripted before the call, because one sign-in makes two requests: the
    // credentials first, then a look-up of the account.
    answerSignIn("signInWithPassword", "uid-1", "ana@example.com");
    answerLookUp("uid-1", "ana@example.com", true);
    auto auth = makeAuth();
    int events = 0;
    auth->addStateListener([&](const auto&) { ++events; });
    // The blank in the password shows that it is sent unchanged, and makes it a distinctive text
    // to search the logs for.
    auto signingIn = run(auth->signInWithEmailAndPassword("ana@example.com", "pa ss"));
    ASSERT_TRUE(finish(signingIn));
    ASSERT_TRUE(signingIn->value) << errorOf(*signingIn);

    const auto signIn = server.requestsTo(identityPath("signInWithPassword"));
    ASSERT_EQ(signIn.size(), 1);
    EXPECT_EQ(signIn[0].method, "POST");
    // The key travels in the query string, not in the JSON body, which is compared in full below.
    EXPECT_EQ(QUrlQuery(QString::fromUtf8(signIn[0].query)).queryItemValue("key"), kKey);
    EXPECT_EQ(bodyOf(signIn[0]),
              (nlohmann::json{{"email", "ana@example.com"}, {"password", "pa ss"}, {"returnSecureToken", true}}));
    const auto lookUp = server.requestsTo(identityPath("lookup"));
    ASSERT_EQ(lookUp.size(), 1);
    // The look-up is made with the id token that the sign-in answer handed out.
    EXPECT_EQ(bodyOf(lookUp[0]), (nlohmann::json{{"idToken", "id-1"}}));

    ASSERT_TRUE(auth->currentUser());
    EXPECT_EQ(auth->currentUser()->uid, "uid-1");
    EXPECT_TRUE(auth->currentUser()->emailVerified);
    EXPECT_EQ(auth->currentUser()->providerIds, QStringList{"password"});
    EXPECT_EQ(tokens->token, QString("refresh-1"));
    // One event for the whole sign-in, although it takes two requests. A call made while
    // registering the listener would have been counted here as well.
    EXPECT_EQ(events, 1);
    // Neither the password nor the refresh token may reach the logs.
    EXPECT_FALSE(logs.contains("pa ss"));
    EXPECT_FALSE(logs.contains("refresh-1"));
}

TEST_F(RestCloudAuthTest, ListenersHearOfASignInOnceAndOfAReloadThatFindsTheAddressVerified) {
    answerSignIn("signInWithPassword", "uid-1", "ana@example.com");
    answerLookUp("uid-1", "ana@example.com", false);
    auto auth = makeAuth();
    QList<bool> heard;
    // Records false for an unverified user and also when there is no user, so only a verified
    // address gives true.
    auth->addStateListener([&](const auto& user) { heard << (user && user->emailVerified); });
    ASSERT_TRUE(finish(run(auth->signInWithEmailAndPassword("ana@example.com", "secret"))));
    EXPECT_EQ(heard, QList<bool>{false});
    // The look-up answer is still the one scripted above, so this reload finds the same record and
    // the list must not grow.
    ASSERT_TRUE(finish(run(auth->reloadCurrentUser())));
    EXPECT_EQ(heard, QList<bool>{false}) << "an unchanged record is not announced";
    // Replaces the look-up answer for the same path; the next reload sees the flag change from
    // false to true and announces it once.
    answerLookUp("uid-1", "ana@example.com", true);
    ASSERT_TRUE(finish(run(auth->reloadCurrentUser())));
    EXPECT_EQ(heard, (QList<bool>{false, true}));
}

TEST_F(RestCloudAuthTest, ARefusalOrNoAnswerSignsNobodyIn) {
    // The request limit runs on the real clock; a short one keeps the test quick.
    auto auth = makeAuth(Millis(300));
    // Two single-use answers are queued on one path and are taken in order, one for each turn of
    // the loop.
    server.answerOnce(identityPath("signInWithPassword"), refusal(400, "USER_DISABLED"));
    // A held-back answer leaves the request open on the server, so that the client's 300 ms limit
    // ends it.
    server.answerOnce(identityPath("signInWithPassword"), ScriptedAnswer::json(200, {}).heldBack());
    for (const char* expected : {"user-disabled", "network-request-failed"}) {
        auto signingIn = run(auth->signInWithEmailAndPassword("ana@example.com", "secret"));
        if (QString(expected) == "network-request-failed") {
            // Waits until the server holds the request. The timeout then ends a request that did
            // arrive, not one that was never sent.
            ASSERT_TRUE(server.waitFor([&] { return server.heldCount() == 1; }));
        }
        ASSERT_TRUE(finish(signingIn));
        ASSERT_TRUE(signingIn->error);
        // The error is kept as an exception pointer and has to be rethrown to read its code. Any
        // other exception type passes this handler and fails the test.
        try {
            std::rethrow_exception(signingIn->error);
        } catch (const CloudAuthError& error) {
            EXPECT_EQ(error.code(), expected);
        }
        // Both kinds of failure must leave no user and no stored refresh token.
        EXPECT_FALSE(auth->currentUser());
        EXPECT_FALSE(tokens->token);
    }
}

TEST_F(RestCloudAuthTest, EmailsCarryTheLanguageOnceOneIsSet) {
    server.answer(identityPath("sendOobCode"), ScriptedAnswer::json(200, {{"email", "ana@example.com"}}));
    auto auth = makeAuth();
    auto first = run(auth->sendPasswordResetEmail("ana@example.com"));
    // The first request has to finish before the language is set, otherwise it might already carry
    // the header.
    ASSERT_TRUE(finish(first));
    auth->setLanguageCode("es");
    auto second = run(auth->sendPasswordResetEmail("ana@example.com"));
    ASSERT_TRUE(finish(second));
    const auto sent = server.requestsTo(identityPath("sendOobCode"));
    ASSERT_EQ(sent.size(), 2);
    // With no language set the header is absent, not just empty.
    EXPECT_FALSE(sent[0].headers.contains("X-Firebase-Locale"));
    EXPECT_EQ(sent[1].headers.value("X-Firebase-Locale"), "es");
    EXPECT_EQ(bodyOf(sent[1]), (nlohmann::json{{"requestType", "PASSWORD_RESET"}, {"email", "ana@example.com"}}));
}

TEST_F(RestCloudAuthTest, IdTokensAreRefreshedWhenForcedOrExpired) {
    answerSignIn("signInWithPassword", "uid-1", "ana@example.com");
    answerLookUp("uid-1", "ana@example.com", true);
    // This answer stays in force for the whole test and serves the forced refresh as well as the
    // one after expiry.
    server.answer(kTokenPath, ScriptedAnswer::json(200, {{"id_token", "id-2"},
                                                          {"refresh_token", "refresh-2"},
                                                          {"expires_in", "3600"},
                                                          {"user_id", "uid-1"}}));
    auto auth = makeAuth();
    auto none = run(auth->getIdToken(false));
    ASSERT_TRUE(finish(none));
    ASSERT_TRUE(none->value);
    // The result is an optional inside an optional: the outer one says the call succeeded, the
    // inner one is empty because there is no token to give.
    EXPECT_FALSE(none->value->has_value()) << "nobody signed in";
    auto signingIn = run(auth->signInWithEmailAndPassword("ana@example.com", "secret"));
    ASSERT_TRUE(finish(signingIn));
    ASSERT_FALSE(signingIn->error) << errorOf(*signingIn);

    // An unforced call with a fresh token returns the one from the sign-in and makes no request.
    auto cached = run(auth->getIdToken(false));
    ASSERT_TRUE(finish(cached));
    EXPECT_EQ(*cached->value, QString("id-1"));
    EXPECT_TRUE(server.requestsTo(kTokenPath).isEmpty());

    auto forced = run(auth->getIdToken(true));
    ASSERT_TRUE(finish(forced));
    EXPECT_EQ(*forced->value, QString("id-2"));
    const auto refreshes = server.requestsTo(kTokenPath);
    ASSERT_EQ(refreshes.size(), 1);
    // The token request has a form-encoded body, not JSON, so it is parsed like a query string.
    EXPECT_EQ(QUrlQuery(QString::fromUtf8(refreshes[0].body)).queryItemValue("refresh_token"), "refresh-1");
    // The refresh answer brought a new refresh token, and it replaces refresh-1 in the store.
    EXPECT_EQ(tokens->token, QString("refresh-2"));

    // The token was issued for 3600 seconds and the clock moves on by 3600 * 1000 ms, its full
    // lifetime. The unforced call must therefore refresh again, which makes two requests together
    // with the forced one.
    scheduler.advance(Millis(3600 * 1000));
    auto expired = run(auth->getIdToken(false));
    ASSERT_TRUE(finish(expired));
    EXPECT_EQ(server.requestsTo(kTokenPath).size(), 2);
}

TEST_F(RestCloudAuthTest, AStoredSessionIsRestoredAndARefusedOneDropped) {
    // The token is stored before the auth object is made, as a previous run would have left it.
    tokens->token = "refresh-9";
    // This answer has no refresh token, so the stored refresh-9 must be kept. The user's details
    // come from the look-up.
    server.answerOnce(kTokenPath, ScriptedAnswer::json(200, {{"id_token", "id-9"}, {"expires_in", "3600"}}));
    answerLookUp("uid-9", "bo@example.com", true);
    auto restored = makeAuth();
    ASSERT_TRUE(finish(run(restored->restoreSession())));
    ASSERT_TRUE(restored->currentUser());
    EXPECT_EQ(restored->currentUser()->email, "bo@example.com");
    EXPECT_EQ(tokens->token, QString("refresh-9"));

    server.answerOnce(kTokenPath, refusal(400, "TOKEN_EXPIRED"));
    // A second auth object starts from the same store, which still holds refresh-9.
    auto refused = makeAuth();
    auto restoring = run(refused->restoreSession());
    ASSERT_TRUE(finish(restoring));
    // A refused session is a normal end of the restore, not an error: nobody is signed in and the
    // stored token is removed.
    EXPECT_FALSE(restoring->error);
    EXPECT_FALSE(refused->currentUser());
    EXPECT_FALSE(tokens->token);
}

TEST_F(RestCloudAuthTest, SignOutAndDeletionForgetTheSession) {
    answerSignIn("signInWithPassword", "uid-1", "ana@example.com");
    answerLookUp("uid-1", "ana@example.com", true);
    server.answer(identityPath("delete"), ScriptedAnswer::json(200, nlohmann::json::object()));
    auto auth = makeAuth();
    // Both ways of ending a session run on one auth object, so the second turn also shows that it
    // can sign in again after a sign-out.
    for (bool deleting : {false, true}) {
        ASSERT_TRUE(finish(run(auth->signInWithEmailAndPassword("ana@example.com", "secret"))));
        ASSERT_TRUE(auth->currentUser());
        auto ending = deleting ? run(auth->deleteCurrentUser()) : run(auth->signOut());
        ASSERT_TRUE(finish(ending));
        EXPECT_FALSE(ending->error) << errorOf(*ending);
        EXPECT_FALSE(auth->currentUser());
        EXPECT_FALSE(tokens->token);
    }
    const auto deletions = server.requestsTo(identityPath("delete"));
    // Only the deleting turn reaches this path; signing out sends nothing to it.
    ASSERT_EQ(deletions.size(), 1);
    EXPECT_EQ(bodyOf(deletions[0]), (nlohmann::json{{"idToken", "id-1"}}));
}

}  // namespace
}  // namespace quorvalen
