/*
 * Checks what AppIdentityClient adds to a request and how it treats a 426 answer, with and without
 * a registered AppUpdateGate. The client is made without a gate argument and finds the one held in
 * appUpdateGate(), so a test that needs one calls registerGate before sending. With a gate, a 426
 * body is read for the gate and still handed to the caller complete; other answers pass through
 * unread.
 */
#include "backend_fixture.h"
#include "services/app_identity_client.h"

namespace quorvalen {
namespace {

using testing::ScriptedAnswer;

// Asks for build 42, one above the 41 that the tests install, so a gate that reads this report has
// to require an update.
const nlohmann::json kReport = {
    {"code", "app_update_required"}, {"minimum_build", 42}, {"update_url", nullptr}, {"platform", "windows"}};

class IdentityClientTest : public BackendFixture {
protected:
    // The build is installed before the gate opens, so that the gate finds it. The gate is then
    // put in the shared slot where the client looks, and also returned for checks on its state.
    std::shared_ptr<AppUpdateGate> registerGate(const QString& build) {
        setInstalled("1.4.0", build);
        auto opening = run(AppUpdateGate::open(makeStore(), scheduler, "https://backend.test"));
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method has to
        // return one.
        EXPECT_TRUE(finish(opening));
        appUpdateGate() = *opening->value;
        return *opening->value;
    }

    std::shared_ptr<Running<HttpResponse>> get(const QByteArray& path, HttpHeaders headers = {}) {
        return run(client->get(QUrl("https://backend.test" + QString::fromUtf8(path)), std::move(headers)));
    }

    // A failed read gives "(unread)", so the comparison in the test fails with a visible text and
    // no empty optional is dereferenced.
    QByteArray bodyOf(const HttpResponse& response) {
        auto reading = run(response.body->readAll());
        EXPECT_TRUE(finish(reading));
        return reading->value.value_or("(unread)");
    }

    std::unique_ptr<AppIdentityClient> client;
    void SetUp() override {
        BackendFixture::SetUp();
        client = std::make_unique<AppIdentityClient>();
    }
};

TEST_F(IdentityClientTest, WithoutAGateNothingIsAddedAndA426StaysUnread) {
    server.answer("/v1/me", ScriptedAnswer::json(426, kReport));
    auto response = get("/v1/me");
    ASSERT_TRUE(finish(response));
    ASSERT_TRUE(response->value) << errorOf(*response);
    EXPECT_EQ(response->value->status, 426);
    // Comes before bodyOf, which starts the read itself. Without a gate nobody needs the report,
    // so the client leaves the body alone.
    EXPECT_FALSE(response->value->body->readStarted());
    const HttpHeaders& sent = server.requests().front().headers;
    EXPECT_FALSE(sent.contains("X-App-Platform"));
    EXPECT_FALSE(sent.contains("X-App-Build"));
    EXPECT_EQ(bodyOf(*response->value), QByteArray::fromStdString(kReport.dump())) << "the caller can still read it";
}

TEST_F(IdentityClientTest, TheGatesHeadersReplaceOnesOfTheSameName) {
    registerGate("41");
    server.answer("/v1/me", ScriptedAnswer::text(200, "{}"));
    HttpHeaders headers;
    // The caller's name is in lower case, yet 41 must replace its 7: names are matched without
    // regard to case. Authorization has no counterpart in the gate and goes out unchanged.
    headers.set("x-app-build", "7");
    headers.set("Authorization", "Bearer t");
    auto response = get("/v1/me", headers);
    ASSERT_TRUE(finish(response));
    const HttpHeaders& sent = server.requests().front().headers;
    EXPECT_EQ(sent.value("X-App-Build"), "41");
    EXPECT_EQ(sent.value("X-App-Platform"), "windows");
    EXPECT_EQ(sent.value("Authorization"), "Bearer t");
    EXPECT_FALSE(response->value->body->readStarted()) << "answers other than 426 come as they are";
}

TEST_F(IdentityClientTest, A426IsReportedAndHandedBackWhole) {
    auto gate = registerGate("41");
    server.answer("/v1/me", ScriptedAnswer::json(426, kReport));
    auto response = get("/v1/me");
    ASSERT_TRUE(finish(response));
    ASSERT_TRUE(response->value) << errorOf(*response);
    // The gate already knows the report when the response is delivered, so a caller that sees the
    // 426 can ask the gate at once.
    ASSERT_TRUE(gate->requiredUpdate());
    EXPECT_EQ(gate->requiredUpdate()->minimumBuild, 42);
    const HttpResponse& answer = *response->value;
    EXPECT_EQ(answer.status, 426);
    EXPECT_EQ(answer.reasonPhrase, "Upgrade Required");
    EXPECT_EQ(answer.headers.value("Content-Type"), "application/json");
    EXPECT_EQ(answer.request.url, QUrl("https://backend.test/v1/me"));
    const QByteArray bytes = QByteArray::fromStdString(kReport.dump());
    // The client has already consumed the body for the gate, so status, headers, request, length
    // and bytes are compared to show that none were lost in the hand-over.
    EXPECT_EQ(answer.contentLength, bytes.size());
    EXPECT_EQ(bodyOf(answer), bytes);
}

TEST_F(IdentityClientTest, UnreadableOrEmpty426BodiesStillReachTheCaller) {
    auto gate = registerGate("41");
    // The two answers are used up in order and must match the order of the loop below: first the
    // empty body, then one beginning with bytes that are not valid UTF-8.
    server.answerOnce("/v1/me", ScriptedAnswer::text(426, ""));
    server.answerOnce("/v1/me", ScriptedAnswer::text(426, "\xff\xfe not text"));
    for (const QByteArray& body : {QByteArray(), QByteArray("\xff\xfe not text")}) {
        auto response = get("/v1/me");
        ASSERT_TRUE(finish(response));
        ASSERT_TRUE(response->value) << errorOf(*response);
        EXPECT_EQ(response->value->status, 426);
        // The lengths are 0 and 11, counted in bytes as sent and not in decoded characters.
        EXPECT_EQ(response->value->contentLength, body.size());
        EXPECT_EQ(bodyOf(*response->value), body);
    }
    // One line for each of the two answers. A body that cannot be read is logged and leaves the
    // gate unlocked.
    EXPECT_EQ(logs.startingWith("app_identity_client: 426 without a readable body: ").size(), 2);
    EXPECT_FALSE(gate->requiredUpdate());
}

TEST_F(IdentityClientTest, AGateWithoutABuildAddsNothingYetReads426) {
    // This text is no number, so the gate has no installed build and the build header is left out.
    // The log line below shows that the 426 body is examined all the same.
    auto gate = registerGate("forty-one");
    EXPECT_FALSE(gate->installedBuild());
    server.answer("/v1/me", ScriptedAnswer::text(426, "not json"));
    auto response = get("/v1/me");
    ASSERT_TRUE(finish(response));
    EXPECT_FALSE(server.requests().front().headers.contains("X-App-Build"));
    EXPECT_TRUE(logs.contains("app_identity_client: 426 without a readable body: "));
    EXPECT_FALSE(gate->requiredUpdate());
}

TEST_F(IdentityClientTest, TransportFailuresPassThrough) {
    registerGate("41");
    ScriptedAnswer dropped;
    dropped.dropConnection = true;
    server.answer("/v1/me", dropped);
    auto response = get("/v1/me");
    ASSERT_TRUE(finish(response));
    // The error type is the one the plain HTTP client gives for a dropped connection; the identity
    // client does not wrap it.
    EXPECT_THROW(std::rethrow_exception(response->error), HttpNetworkError);
}

}  // namespace
}  // namespace quorvalen
