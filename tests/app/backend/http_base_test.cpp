#include "backend_fixture.h"
#include "core/http/http_client.h"
#include "core/http/http_errors.h"
#include "services/ai_backend_settings_service.h"

namespace quorvalen {
namespace {

using testing::ScriptedAnswer;

class HttpBaseTest : public BackendFixture {
protected:
    // The text goes to QUrl as it is, without a check, so that empty or incomplete addresses can
    // reach the client's own test of them.
    HttpRequest request(const QString& url, QByteArray method = "GET", QByteArray body = {}) {
        HttpRequest r;
        r.method = std::move(method);
        r.url = QUrl(url);
        r.body = std::move(body);
        return r;
    }
    void SetUp() override {
        BackendFixture::SetUp();
        // Made after the base set-up and anew for each test, since one test destroys its client
        // and closes the next one.
        client = makeHttpClient();
    }
    std::unique_ptr<HttpClient> client;
};

TEST_F(HttpBaseTest, ARequestArrivesWholeAndItsAnswerComesBack) {
    server.answer("/v1/things", ScriptedAnswer::json(201, {{"id", "t1"}}));
    HttpRequest sent = request("https://backend.test/v1/things?kind=a%20b", "POST", R"({"name":"x"})");
    sent.headers.set("Content-Type", "application/json");
    // Virtual time is moved off zero before the send, so the arrival time of 1500 checked below
    // can come only from the scheduler's clock.
    scheduler.advance(Millis(1500));
    auto response = run(client->send(sent));
    ASSERT_TRUE(finish(response));
    ASSERT_TRUE(response->value) << errorOf(*response);
    EXPECT_EQ(response->value->status, 201);
    // The answer is written without spaces: {"id":"t1"} is 11 bytes.
    EXPECT_EQ(response->value->contentLength, 11);
    EXPECT_EQ(response->value->request.url, sent.url);
    // Must be checked before readAll: send finishes with the status and headers while the body is
    // still unread.
    EXPECT_FALSE(response->value->body->readStarted());
    auto body = run(response->value->body->readAll());
    ASSERT_TRUE(finish(body));
    EXPECT_EQ(*body->value, R"({"id":"t1"})");

    ASSERT_EQ(server.requests().size(), 1);
    const testing::RecordedRequest& arrived = server.requests().front();
    EXPECT_EQ(arrived.method, "POST");
    EXPECT_EQ(arrived.path, "/v1/things");
    EXPECT_EQ(arrived.query, "kind=a%20b");
    // QUrl::toString decodes %20 to a space for display, so the encoded form is checked through
    // query above.
    EXPECT_EQ(arrived.url.toString(), "https://backend.test/v1/things?kind=a b");
    EXPECT_EQ(arrived.headers.value("Content-Type"), "application/json");
    EXPECT_EQ(arrived.body, R"({"name":"x"})");
    EXPECT_EQ(arrived.arrivedAt, Millis(1500));
}

TEST_F(HttpBaseTest, ABodyReadTwiceGivesItsBytesBothTimes) {
    server.answer("/v1/things", ScriptedAnswer::text(200, "abc"));
    auto response = run(client->send(request("https://backend.test/v1/things")));
    ASSERT_TRUE(finish(response));
    ASSERT_TRUE(response->value) << errorOf(*response);
    // One body comes from the network and one from memory. Both are read twice through the same
    // object, so the first read must not use the bytes up.
    const std::vector<std::pair<const char*, std::shared_ptr<HttpBody>>> bodies = {
        {"network", response->value->body}, {"bytes", HttpBody::of("abc")}};
    for (const auto& [name, body] : bodies) {
        for (int read = 1; read <= 2; ++read) {
            SCOPED_TRACE(::testing::Message() << name << " read " << read);
            auto bytes = run(body->readAll());
            ASSERT_TRUE(finish(bytes));
            ASSERT_TRUE(bytes->value) << errorOf(*bytes);
            EXPECT_EQ(*bytes->value, "abc");
        }
    }
}

TEST_F(HttpBaseTest, AStatusIsAnAnswerAndAFailedTransportIsAnError) {
    server.answer("/gone", ScriptedAnswer::text(503, "busy"));
    ScriptedAnswer dropped;
    dropped.dropConnection = true;
    server.answer("/dropped", dropped);

    // Both calls are started before either is awaited. The 503 ends with a value that carries the
    // status, the dropped connection with an error and no value.
    auto busy = run(client->send(request("https://backend.test/gone")));
    auto broken = run(client->send(request("https://backend.test/dropped")));
    ASSERT_TRUE(finish(busy) && finish(broken));
    ASSERT_TRUE(busy->value);
    EXPECT_EQ(busy->value->status, 503);
    EXPECT_FALSE(broken->value);
    EXPECT_THROW(std::rethrow_exception(broken->error), HttpNetworkError);
}

TEST_F(HttpBaseTest, UnusableAddressesSendNothing) {
    // The four are an empty address, a path without scheme or host, a scheme that is not HTTP, and
    // https without a host.
    for (const QString& url : {QString(), QString("/v1/app-version"), QString("ftp://backend.test/x"),
                               QString("https:///v1")}) {
        auto response = run(client->send(request(url)));
        ASSERT_TRUE(finish(response));
        EXPECT_THROW(std::rethrow_exception(response->error), HttpUnusableAddress) << url.toStdString();
    }
    // Looked at after the loop, so it covers the four addresses together: they have to be refused
    // before anything is sent.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(HttpBaseTest, AnAnswerHeldPastTheLimitTimesOutOnVirtualTime) {
    server.answer("/slow", ScriptedAnswer::text(200, "late").heldBack());
    auto result = run(fetchWithin(*client, request("https://backend.test/slow"), scheduler, Millis(5000)));
    // Time moves only after the request has arrived, so the limit runs out while the server is
    // holding the answer.
    ASSERT_TRUE(server.waitForRequests(1));
    // 4999 ms leaves the call waiting, and one more makes 5000, so reaching the limit exactly
    // already counts as too late.
    scheduler.advance(Millis(4999));
    EXPECT_FALSE(result->done);
    scheduler.advance(Millis(1));
    ASSERT_TRUE(finish(result));
    EXPECT_THROW(std::rethrow_exception(result->error), HttpTimeout);

    // Within the limit the whole body comes back.
    server.answer("/fast", ScriptedAnswer::text(200, "in time"));
    auto fast = run(fetchWithin(*client, request("https://backend.test/fast"), scheduler, Millis(5000)));
    ASSERT_TRUE(finish(fast));
    ASSERT_TRUE(fast->value) << errorOf(*fast);
    EXPECT_EQ(fast->value->body, "in time");
    EXPECT_EQ(scheduler.pendingTimers(), 0u) << "the time-out is cancelled once the answer is in";
}

TEST_F(HttpBaseTest, AClientGoneMidRequestFailsItInsteadOfLeavingItWaiting) {
    server.answer("/slow", ScriptedAnswer::text(200, "late").heldBack());
    auto response = run(client->send(request("https://backend.test/slow")));
    ASSERT_TRUE(server.waitForRequests(1));
    // The client is destroyed while its answer is still held. The result object belongs to the
    // test and outlives it, so the pending call must end with an error there.
    client.reset();
    ASSERT_TRUE(finish(response));
    EXPECT_THROW(std::rethrow_exception(response->error), HttpNetworkError);

    client = makeHttpClient();
    // A closed client still exists and can be called. It fails with its own error type, unlike the
    // network error of the interrupted request above.
    client->close();
    auto closed = run(client->send(request("https://backend.test/slow")));
    ASSERT_TRUE(finish(closed));
    EXPECT_THROW(std::rethrow_exception(closed->error), HttpClientClosed);
}

TEST_F(HttpBaseTest, AVariablePartOfAPathArrivesAsOneSegment) {
    const QString base = "https://backend.test/";
    // The slash and question mark become %2F and %3F, giving a%2Fb%3Fc. Unencoded, the slash would
    // split the segment and the question mark would start a query.
    const QString path = "/v1/sessions/" + AiBackendSettingsService::pathSegment("a/b?c") + "/outcome";
    server.answer("/v1/sessions/a%2Fb%3Fc/outcome", ScriptedAnswer::text(201, ""));
    // The base ends with a slash and the path begins with one. The join must leave a single slash,
    // or the arrived path would not match.
    auto response = run(client->send(request(AiBackendSettingsService::joinPath(base, path), "POST")));
    ASSERT_TRUE(finish(response));
    ASSERT_TRUE(response->value) << errorOf(*response);
    EXPECT_EQ(response->value->status, 201);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().front().path, "/v1/sessions/a%2Fb%3Fc/outcome");
}

}  // namespace
}  // namespace quorvalen
