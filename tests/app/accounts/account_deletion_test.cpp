/*
 * Tests the account erasure request, and the account deletion built on it, against a local server
 * with scripted answers and the scheduler's clock. AccountDeletionTest runs AccountErasureClient
 * alone and checks how often and when requests arrive and how the call ends. DeletionServiceTest
 * adds a scripted authentication service and an AuthProvider, and checks the outcome, the
 * signed-in user and the log. The order is the same throughout: script the answers, start the
 * call, drive it to its end, then read the result.
 */
#include <gtest/gtest.h>

#include "app/accounts/accounts_fixture.h"
#include "app/accounts/erasure_drive.h"
#include "services/account_erasure_client.h"
#include "services/auth_provider.h"
#include "support/scripted_cloud_auth.h"

namespace quorvalen {
namespace {

using platform::CloudAuthError;
using testing::RecordedRequest;
using testing::ScriptedAnswer;

// Ends in a slash, yet the request address expected below has just one before "v1/me".
constexpr const char* kBackend = "https://backend.example/";

class AccountDeletionTest : public AccountsFixture {
protected:
    template <typename T>
    bool drive(const std::shared_ptr<Running<T>>& running) {
        // Runs until the call is done; the tests assert the result before they read the call's
        // value or error.
        return driveErasure(scheduler, server, logs, [&] { return running->done; });
    }
    QList<Millis> erasureTimes() const {
        QList<Millis> times;
        for (const auto& request : server.requestsTo("/v1/me")) times << request.arrivedAt;
        return times;
    }

    AccountErasureClient erasure{scheduler, [] { return QString(kBackend); }};
};

TEST_F(AccountDeletionTest, TheErasureRequestRetriesOnlyWhatMayPass) {
    struct Case {
        const char* name;
        QList<ScriptedAnswer> answers;
        int requests;
        std::optional<int> failedStatus;  // none: completed
        // Offsets of 0, 500 and 1500 mean a wait of 500 ms before the second attempt and of 1000
        // ms before the third.
        QList<qint64> offsets;            // from the first request, ms
    } cases[] = {
        {"done", {ScriptedAnswer::text(204, {})}, 1, std::nullopt, {0}},
        {"already gone", {ScriptedAnswer::text(410, {})}, 1, std::nullopt, {0}},
        {"unavailable", {ScriptedAnswer::text(503, {})}, 3, 503, {0, 500, 1500}},
        {"passes on the second", {ScriptedAnswer::text(500, {}), ScriptedAnswer::text(200, {})}, 2, std::nullopt, {0, 500}},
        {"unauthorised", {ScriptedAnswer::text(401, {})}, 1, 401, {0}},
        {"not found", {ScriptedAnswer::text(404, {})}, 1, 404, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server's record grows from case to case. "unavailable" starts with two requests on
        // record, so mid(2) leaves its own three.
        const qsizetype before = server.requestsTo("/v1/me").size();
        // All answers but the last are given once, and the last one stands. So 500 is followed by
        // 200, while a lone 503 answers all three attempts.
        for (int i = 0; i < c.answers.size() - 1; ++i) server.answerOnce("/v1/me", c.answers[i]);
        server.answer("/v1/me", c.answers.last());
        auto running = run(erasure.requestErasure("id-token-7"));
        ASSERT_TRUE(drive(running));
        const QList<RecordedRequest> sent = server.requestsTo("/v1/me").mid(before);
        ASSERT_EQ(sent.size(), c.requests);
        EXPECT_EQ(sent[0].method, "DELETE");
        EXPECT_EQ(sent[0].url.toString(), "https://backend.example/v1/me");
        EXPECT_EQ(sent[0].headers.value("Authorization"), "Bearer id-token-7");
        EXPECT_TRUE(sent[0].body.isEmpty());
        for (int i = 0; i < sent.size(); ++i)
            EXPECT_EQ((sent[i].arrivedAt - sent[0].arrivedAt).count(), c.offsets[i]) << i;
        if (!c.failedStatus) {
            EXPECT_FALSE(running->error) << errorOf(*running);
            continue;
        }
        // The call keeps its exception instead of throwing it; rethrowing gives typed access to
        // the status. An exception of another type would leave the test body and fail it.
        try {
            std::rethrow_exception(running->error);
        } catch (const AccountErasureException& error) {
            EXPECT_EQ(error.status(), c.failedStatus);
            EXPECT_EQ(error.text(), QString("AccountErasureException(status: %1, cause: null)").arg(*c.failedStatus));
        }
    }
    // A line is logged for a retry, not for an attempt, so the cases with a single request add
    // none.
    EXPECT_EQ(logs.startingWith("account_erasure_retry: ").size(), 3) << "two for 503, one for 500";
}

TEST_F(AccountDeletionTest, NoAnswerWithinTenSecondsIsRetriedAndEndsWithoutStatus) {
    server.answer("/v1/me", ScriptedAnswer::text(200, {}).heldBack());
    auto running = run(erasure.requestErasure("id-token-7"));
    ASSERT_TRUE(drive(running));
    ASSERT_EQ(erasureTimes().size(), 3);
    // An attempt is given up after 10 000 ms, and the wait before the next one comes on top: 10
    // 000 + 500, then 10 000 + 1000.
    EXPECT_EQ((erasureTimes()[1] - erasureTimes()[0]).count(), 10'500);
    EXPECT_EQ((erasureTimes()[2] - erasureTimes()[1]).count(), 11'000);
    try {
        std::rethrow_exception(running->error);
    } catch (const AccountErasureException& error) {
        // No answer arrived, so there is no status to report, and the exception carries a cause
        // instead.
        EXPECT_FALSE(error.status());
        EXPECT_TRUE(error.cause());
    }
    server.releaseHeld();
}

class DeletionServiceTest : public AccountDeletionTest {
protected:
    void SetUp() override {
        AccountDeletionTest::SetUp();
        cloud->addAccount("ana@example.com", {"uid-1", "secret1", true});
        // This account also lists apple.com as a provider, unlike the first one.
        cloud->addAccount("apple@example.com", {"uid-2", "secret2", true, {"password", "apple.com"}});
    }
    std::shared_ptr<Running<std::optional<AccountDeletionOutcome>>> deleteAs(const QString& email) {
        // Signs in at the scripted service directly, without going through AuthProvider. The
        // deletion is only started here; the caller has to drive it.
        cloud->signInAs(email);
        return run(account.deleteAccount());
    }

    std::shared_ptr<testing::ScriptedCloudAuth> cloud = std::make_shared<testing::ScriptedCloudAuth>();
    std::shared_ptr<AccountErasureClient> erasureClient =
        std::make_shared<AccountErasureClient>(scheduler, [] { return QString(kBackend); });
    // Declared after cloud and erasureClient because its initialiser reads both, and members are
    // initialised in the order of declaration.
    AuthProvider account{true, cloud, erasureClient};
};

TEST_F(DeletionServiceTest, AFailedErasureStillEndsDeletedAndSignedOut) {
    struct Case {
        const char* email;
        ScriptedAnswer answer;
        AccountDeletionOutcome outcome;
    } cases[] = {
        {"ana@example.com", ScriptedAnswer::text(204, {}), {false, false}},
        {"ana@example.com", ScriptedAnswer::text(401, {}), {true, false}},
        {"apple@example.com", ScriptedAnswer::text(204, {}), {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome.text().toStdString());
        // The account is added again in each round because the round before may have deleted it:
        // ana appears twice. The provider list follows the expected outcome, with apple.com
        // present where access is expected to remain unrevoked.
        cloud->addAccount(c.email, {"uid", "pw", true, c.outcome.appleAccessNotRevoked
                                                           ? QStringList{"password", "apple.com"}
                                                           : QStringList{"password"}});
        server.answer("/v1/me", c.answer);
        auto running = deleteAs(c.email);
        ASSERT_TRUE(drive(running));
        // Two levels of optional: the outer one is set when the call ended without an exception,
        // the inner one when the account was deleted.
        ASSERT_TRUE(running->value && running->value->has_value()) << errorOf(*running);
        EXPECT_EQ(**running->value, c.outcome);
        EXPECT_TRUE(cloud->deleted.contains(c.email));
        EXPECT_FALSE(account.currentUser());
        // A failed erasure, as in the 401 case, shows in the outcome and the log but not as a
        // failure of the deletion.
        EXPECT_FALSE(account.lastFailure());
    }
    EXPECT_EQ(logs.startingWith("account_erasure_failed: ").size(), 1);
    EXPECT_TRUE(logs.contains("account_erasure_failed: AccountErasureException(status: 401, cause: null)"));
    EXPECT_EQ(AccountDeletionOutcome({true, false}).text(),
              "AccountDeletionOutcome(erasureRequestFailed: true, appleAccessNotRevoked: false)");
}

TEST_F(DeletionServiceTest, AnyFailureOfTheErasureCountsAsFailedOnceTheAccountIsGone) {
    // No erasure client at hand: the request cannot be made, yet the account is gone.
    AuthProvider bare{true, cloud, nullptr};
    // The second provider shares the scripted service, so this sign-in counts for it too.
    cloud->signInAs("ana@example.com");
    auto running = run(bare.deleteAccount());
    ASSERT_TRUE(drive(running));
    ASSERT_TRUE(running->value && running->value->has_value());
    EXPECT_TRUE((*running->value)->erasureRequestFailed);
    EXPECT_FALSE(bare.currentUser());
    EXPECT_TRUE(logs.contains("account_erasure_failed: no erasure client"));
}

TEST_F(DeletionServiceTest, RefusalsBeforeTheDeletionKeepTheAccountAndEraseNothing) {
    // Three refusals follow in turn: by the service at the deletion, for want of a signed-in user,
    // and at the fetch of the ID token.
    cloud->refuseNext("delete", CloudAuthError("requires-recent-login", {}));
    auto running = deleteAs("ana@example.com");
    ASSERT_TRUE(drive(running));
    ASSERT_TRUE(running->value);
    EXPECT_FALSE(running->value->has_value());
    ASSERT_TRUE(account.lastFailure());
    EXPECT_EQ(account.lastFailure()->code, AuthFailureCode::recentLoginRequired);
    EXPECT_TRUE(account.currentUser()) << "still signed in";
    EXPECT_TRUE(cloud->deleted.isEmpty());
    // The deletion itself was refused, so an empty record here shows that the erasure request is
    // not sent ahead of it.
    EXPECT_TRUE(server.requestsTo("/v1/me").isEmpty());

    cloud->signOut();
    auto nobody = run(account.deleteAccount());
    ASSERT_TRUE(drive(nobody));
    EXPECT_EQ(account.lastFailure()->message, AuthService::kNoSignedInUser);

    cloud->refuseNext("getIdToken", CloudAuthError("network-request-failed", {}));
    auto noToken = deleteAs("ana@example.com");
    ASSERT_TRUE(drive(noToken));
    EXPECT_EQ(account.lastFailure()->code, AuthFailureCode::networkRequestFailed);
    // A failed token fetch stops the deletion before the account is touched, since afterwards no
    // token could be had for the erasure request.
    EXPECT_TRUE(cloud->deleted.isEmpty());
}

}  // namespace
}  // namespace quorvalen
