// The service's ID-token check against the Auth emulator that test.sh starts
// (QUORVALEN_AUTH_EMULATOR_HOST): a signed-in account's token is taken; a token whose account the
// emulator does not know, one that expired, one of another project, one of a disabled account and
// a malformed one are refused with 401; an emulator that does not answer gives 503.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include "alignment_http_server.h"
#include "core/time/qt_scheduler.h"
#include "id_token_verifier.h"

namespace quorvalen::alignment_service {
namespace {

using nlohmann::json;

constexpr const char* kProject = "demo-quorvalen";

// Status stays 0 when no HTTP status arrived, for instance after a refused connection, so a
// comparison with an expected code fails with a readable number.
struct Answer {
    int status = 0;
    json body;
};

class TokenCheck : public ::testing::Test {
protected:
    // GTEST_SKIP in SetUp keeps the test body from running, so a machine without the emulator
    // reports a skipped test and not a failed one.
    void SetUp() override {
        host = qEnvironmentVariable("QUORVALEN_AUTH_EMULATOR_HOST");
        if (host.isEmpty()) GTEST_SKIP() << "no Auth emulator: QUORVALEN_AUTH_EMULATOR_HOST is not set";
    }

    // Sends a GET without the body, or a POST for any other method name. The wait runs the event
    // loop and does not block: the alignment servers tested below live in this same thread and
    // could not answer a blocked one.
    Answer call(const QByteArray& method, const QUrl& url, const json& body, const QByteArray& authorization = {}) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (!authorization.isEmpty()) request.setRawHeader("Authorization", authorization);
        QNetworkReply* reply = method == "GET" ? network.get(request)
                                               : network.post(request, QByteArray::fromStdString(body.dump()));
        // A helper that returns a value cannot use ASSERT, so after 20 seconds the failure is
        // recorded and the lines below still run.
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 20000));
        // With exceptions turned off, a body that is not JSON becomes a discarded value instead of
        // ending the test with a parse error.
        Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      json::parse(reply->readAll().toStdString(), nullptr, false)};
        // The caller owns a reply from QNetworkAccessManager; deleteLater leaves its destruction
        // to the event loop.
        reply->deleteLater();
        return answer;
    }
    QUrl emulator(const QString& path) const { return QUrl(QString("http://%1%2").arg(host, path)); }
    // A new account's sign-in: its ID token and account id.
    std::pair<QByteArray, std::string> signedUp() {
        // The test signs up two accounts, and the emulator may still hold those of an earlier run,
        // so each address carries 12 random hex digits. The Id128 form has no braces or dashes to
        // strip.
        const std::string email =
            "align-" + QUuid::createUuid().toString(QUuid::Id128).left(12).toStdString() + "@example.com";
        const Answer answer = call("POST", emulator("/identitytoolkit.googleapis.com/v1/accounts:signUp?key=demo-key"),
                                   {{"email", email}, {"password", "secret12"}, {"returnSecureToken", true}});
        EXPECT_EQ(answer.status, 200);
        // A field missing from the answer object becomes an empty string, which the test's check
        // for an empty token then catches.
        return {QByteArray::fromStdString(answer.body.value("idToken", "")), answer.body.value("localId", "")};
    }

    QString host;
    QNetworkAccessManager network;
};

// JWT parts are base64url without the trailing equals signs, so a rebuilt part has the same form
// as the ones it replaces.
QByteArray part(const json& value) {
    return QByteArray::fromStdString(value.dump()).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Reads the second dot-separated part. The parse throws on anything but JSON, so this is for
// tokens the emulator issued and not for the malformed ones in the table.
json claimsOf(const QByteArray& token) {
    return json::parse(QByteArray::fromBase64(token.split('.').value(1), QByteArray::Base64UrlEncoding).toStdString());
}

// The emulator's token with some claims changed, unsigned as the emulator's own.
QByteArray withClaims(const QByteArray& token, const json& changes) {
    // update() replaces the named claims and keeps the rest, so each forged token differs from the
    // accepted one in just those claims. The header is reused, and the final dot leaves the
    // signature part empty.
    json claims = claimsOf(token);
    claims.update(changes);
    return token.split('.').value(0) + "." + part(claims) + ".";
}

TEST_F(TokenCheck, OnlyAnEnabledAccountsLiveTokenOfTheServedProjectIsTaken) {
    const auto [token, account] = signedUp();
    ASSERT_FALSE(token.isEmpty());
    const auto [disabledToken, disabledAccount] = signedUp();
    // The account is disabled after its token was issued, so the token's claims still look good
    // and its 401 has to come from the account's state. "Bearer owner" is the emulator's
    // administrator credential.
    const Answer disabling = call("POST", emulator(QString("/identitytoolkit.googleapis.com/v1/projects/%1/accounts:update").arg(kProject)),
                                  {{"localId", disabledAccount}, {"disableUser", true}}, "Bearer owner");
    ASSERT_EQ(disabling.status, 200) << disabling.body.dump();

    // One reading serves all cases, and the shifts are an hour or more so that the run's own
    // seconds do not matter: the expired token ran from now - 7200 to now - 3600.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const json claims = claimsOf(token);
    const std::string otherIssuer = "https://securetoken.google.com/another-project";
    struct Case {
        const char* what;
        QByteArray token;
        int status;
    };
    // The unknown account changes sub and user_id together, so the token agrees with itself and
    // the account lookup is what fails. The case of a subject apart from the user id changes
    // user_id alone.
    const std::vector<Case> cases{
        {"the account's own token", token, 201},
        {"an account the emulator does not know", withClaims(token, {{"sub", "nobody-here"}, {"user_id", "nobody-here"}}), 401},
        {"an expired token", withClaims(token, {{"iat", now - 7200}, {"auth_time", now - 7200}, {"exp", now - 3600}}), 401},
        {"a token issued in the future", withClaims(token, {{"iat", now + 3600}, {"exp", now + 7200}}), 401},
        {"another project's audience", withClaims(token, {{"aud", "another-project"}}), 401},
        {"another project's issuer", withClaims(token, {{"iss", otherIssuer}}), 401},
        {"a subject apart from the user id", withClaims(token, {{"user_id", "someone-else"}}), 401},
        {"a disabled account", disabledToken, 401},
        {"not a token", "garbage", 401},
        {"claims that are not JSON", token.split('.').value(0) + ".bm90LWpzb24.", 401},
    };
    // If the untouched token were already out of date, the refusals below would prove nothing
    // about the changed claims.
    ASSERT_GT(claims.value("exp", 0LL), now) << "the emulator's token is live";

    QtScheduler clock;
    // The temporary directory goes away when the lambda returns, so the options are gone from disk
    // before the verifier uses the access. Closing the file first puts its content in place for
    // the read.
    const std::optional<AuthEmulatorAccess> access = [&] {
        QTemporaryDir dir;
        QFile options(dir.filePath("cloud_options.json"));
        EXPECT_TRUE(options.open(QIODevice::WriteOnly));
        options.write(QByteArray::fromStdString(
            json{{"apiKey", "demo-key"}, {"projectId", kProject}, {"authEmulatorHost", host.toStdString()}}.dump()));
        options.close();
        return AuthEmulatorAccess::fromOptionsFile(options.fileName());
    }();
    ASSERT_TRUE(access);
    // The server's callback holds this verifier by reference. Locals are destroyed in reverse
    // order, so the verifier and the clock must be declared before the server to outlive it.
    IdTokenVerifier verifier(*access, clock);
    QTemporaryDir folder;
    AlignmentHttpServer server(std::make_unique<AlignmentSessions>(folder.path()),
                               [&verifier](QString token) { return verifier.verify(std::move(token)); });
    // Port 0 lets the system pick a free port, and the one returned goes into the URL.
    const quint16 port = server.listen(0);
    ASSERT_NE(port, 0);
    const QUrl sessions(QString("http://127.0.0.1:%1/v1/sessions").arg(port));
    // A body the service accepts, so that the good token reaches 201 and the token is the one
    // thing that varies between cases.
    const json creation = {{"vias", {{{"id", "grave"}, {"role", "grave"}}, {{"id", "agudo"}, {"role", "tweeter"}}}},
                           {"targetCurve", {{"type", "flat"}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer answer = call("POST", sessions, creation, "Bearer " + c.token);
        EXPECT_EQ(answer.status, c.status) << answer.body.dump();
        if (c.status == 401) {
            EXPECT_EQ(answer.body["errors"][0]["code"], "TOKEN_INVALIDO");
        }
    }
    // One case expects 201, so one file is the right count; a second would mean that a refused
    // request had still stored a session.
    EXPECT_EQ(QDir(folder.filePath("sessions")).entryList(QDir::Files).size(), 1) << "only the taken token made a session";

    // An emulator that does not answer leaves the token unchecked: 503, never a taken token.
    AuthEmulatorAccess gone = *access;
    // The copy keeps every other setting and points at a loopback port where no emulator listens.
    gone.base = QUrl("http://127.0.0.1:1");
    IdTokenVerifier unanswered(gone, clock);
    // A second server with a folder of its own. It gets the token that was taken above, so the 503
    // can be due to nothing but the silent emulator.
    AlignmentHttpServer stranded(std::make_unique<AlignmentSessions>(folder.filePath("stranded")),
                                 [&unanswered](QString token) { return unanswered.verify(std::move(token)); });
    const quint16 strandedPort = stranded.listen(0);
    const Answer answer =
        call("POST", QUrl(QString("http://127.0.0.1:%1/v1/sessions").arg(strandedPort)), creation, "Bearer " + token);
    EXPECT_EQ(answer.status, 503) << answer.body.dump();
}

// Options that name no loopback Auth emulator or no project give no access, so no token is taken.
TEST(AuthEmulatorOptions, OnlyALoopbackEmulatorWithAProjectGivesAccess) {
    QTemporaryDir dir;
    struct Case {
        const char* what;
        json options;
        bool access;
    };
    // Each refused case differs from the first in one respect: no emulator, another host on the
    // same port, or no project.
    const std::vector<Case> cases{
        {"the local cloud's options", {{"apiKey", "k"}, {"projectId", "p"}, {"authEmulatorHost", "127.0.0.1:9399"}}, true},
        {"no emulator", {{"apiKey", "k"}, {"projectId", "p"}}, false},
        {"an emulator elsewhere", {{"apiKey", "k"}, {"projectId", "p"}, {"authEmulatorHost", "auth.example:9399"}}, false},
        {"no project", {{"apiKey", "k"}, {"authEmulatorHost", "127.0.0.1:9399"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile file(dir.filePath("options.json"));
        // The cases share one file, so the old text has to go: the second case's JSON is shorter
        // than the first's, and a leftover tail would spoil it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(c.options.dump()));
        file.close();
        EXPECT_EQ(AuthEmulatorAccess::fromOptionsFile(file.fileName()).has_value(), c.access);
    }
    EXPECT_FALSE(AuthEmulatorAccess::fromOptionsFile(dir.filePath("missing.json")));
}

}  // namespace
}  // namespace quorvalen::alignment_service
