/*
 * Tests HttpAiAlignmentApiClient from the call down to the bytes sent, against a local scripted
 * HTTP server and a virtual clock. A call first asks the fixture's token source for a token, then
 * sends its request, and its result or exception is kept in a Running object. Answers are set on
 * the server before the call, either one at a time or as a standing answer for a path; the later
 * tests put a service script behind them that plays a whole session. Token state, the recorded
 * token requests and the server's request list are shared through the fixture, and loops over
 * cases have to allow for requests left by earlier cases.
 */
#include <QTcpServer>

#include "backend_fixture.h"
#include "core/http/http_client.h"
#include "l10n/app_localizations.h"
#include "services/ai_api_exception.h"
#include "services/http_ai_alignment_api_client.h"
#include "services/outcome_outbox.h"
#include "support/alignment_service_script.h"

namespace quorvalen {
namespace {

using testing::ScriptedAnswer;

// The .test domain is reserved and belongs to no real host. Requests to it still arrive at the
// fixture's server.
const QString kBase = "https://alignment.test";

using Script = testing::AlignmentServiceScript;

const nlohmann::json kView = {{"sessionId", "s-1"}, {"status", "aguardando_medicao_b"}, {"stage", 1}};

class AlignmentClientTest : public BackendFixture {
protected:
    // The locale is set because the expected messages are compared as English text. The client
    // comes last, since it is given the scheduler of the base fixture.
    void SetUp() override {
        BackendFixture::SetUp();
        syncActiveLocale(AppLocale::fromTag("en"));
        client = makeClient(kBase);
    }
    // The cached locale is global state, so it is cleared here to keep one test's language out of
    // the next.
    void TearDown() override {
        clearActiveLocaleCache();
        BackendFixture::TearDown();
    }

    std::unique_ptr<HttpAiAlignmentApiClient> makeClient(const QString& base) {
        // The token source reads the fixture's members at the moment it is asked, so a test can
        // change token or a failure after the client was built. The base address, in contrast, is
        // fixed here, and a test that needs another one builds a new client.
        return std::make_unique<HttpAiAlignmentApiClient>(
            base,
            [this](bool forceRefresh) -> QCoro::Task<std::optional<QString>> {
                // Recorded before any failure is thrown, so a failing request for a token is
                // counted too.
                tokenAsks.push_back(forceRefresh);
                // Checked before apiFailure, so a test that wants the latter has to reset this one
                // first.
                if (tokenFailure) throw *tokenFailure;
                if (apiFailure) throw *apiFailure;
                if (!token) co_return std::nullopt;
                // The suffix makes a refreshed token visible in the Authorization header, which
                // tells the retry from the first attempt.
                co_return *token + (forceRefresh ? "-fresh" : "");
            },
            scheduler);
    }

    template <typename T>
    std::shared_ptr<Running<T>> finished(QCoro::Task<T> task) {
        // Runs the task to its end and returns the record in either case. A thrown exception does
        // not fail the test here; the caller looks at value or error.
        auto running = run(std::move(task));
        EXPECT_TRUE(finish(running));
        return running;
    }
    // A task without a result is kept as Running<bool>, so callers mainly look at its error.
    std::shared_ptr<Running<bool>> finished(QCoro::Task<void> task) {
        auto running = run(std::move(task));
        EXPECT_TRUE(finish(running));
        return running;
    }

    // What the finished call threw, as the client's exception.
    template <typename T>
    std::optional<AiApiException> apiErrorOf(const Running<T>& running) {
        if (!running.error) return std::nullopt;
        // An exception_ptr cannot be inspected directly, so it is thrown again to find its type.
        // Any other type gives nullopt, and callers then print errorOf to show what it really was.
        try {
            std::rethrow_exception(running.error);
        } catch (const AiApiException& error) {
            return error;
        } catch (...) {
        }
        return std::nullopt;
    }

    std::optional<QString> token = QString("tok");
    // A general failure of the token source. The client turns it into its own session message,
    // whereas an apiFailure passes through as it is.
    std::optional<std::runtime_error> tokenFailure;
    std::optional<AiApiException> apiFailure;
    // One entry for each time the source was asked; true means a forced refresh.
    std::vector<bool> tokenAsks;
    std::unique_ptr<HttpAiAlignmentApiClient> client;
};

TEST_F(AlignmentClientTest, BaseUrlsLoseOneTrailingSlashAndSessionIdsGoAsOneSegment) {
    EXPECT_EQ(HttpAiAlignmentApiClient::addressOf("https://h/", "/v1/sessions"),
              HttpAiAlignmentApiClient::addressOf("https://h", "/v1/sessions"));
    // One of the two slashes is removed and the other stays, so the result has a double slash
    // before v1.
    EXPECT_EQ(HttpAiAlignmentApiClient::addressOf("https://h//", "/v1/sessions").toString(), "https://h//v1/sessions");

    // Unescaped, the slash would add a path segment and the question mark would start a query. The
    // empty query below confirms that the whole id stayed in the path.
    server.answer("/v1/sessions/a%2Fb%3Fc", ScriptedAnswer::json(200, kView));
    auto reading = finished(client->getSession("a/b?c"));
    ASSERT_TRUE(reading->value) << errorOf(*reading);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().front().path, "/v1/sessions/a%2Fb%3Fc");
    EXPECT_EQ(server.requests().front().query, "");
    EXPECT_EQ(reading->value->sessionId, "s-1");
}

TEST_F(AlignmentClientTest, CreationSendsTheBodyWithTokenAndReadsTheFlags) {
    // The flags are deliberately of mixed types: a JSON true sets a flag, while the string "true"
    // and the number 1 leave it false. The spaces around the id are there to be trimmed.
    server.answer("/v1/sessions", ScriptedAnswer::json(201, {{"sessionId", "  s-9 "},
                                                             {"acceptsStage3Alternatives", true},
                                                             {"acceptsSetBPolarityProbe", "true"},
                                                             {"acceptsDelayReadings", 1},
                                                             {"adjustOutputGains", false},
                                                             {"stage", 3}}));
    SessionCreation creation;
    // The {0, 1} of the first entry and the empty transducer of the second do not appear in the
    // expected body below.
    creation.vias = {{"sub", "sub", ViaTransducer{"cone-15-seca", 2}, {0, 1}}, {"agudo", "tweeter", {}, {}}};
    creation.engine = AlignmentEngineKind::sweep;
    creation.outputGainMode = OutputGainMode::keep;
    auto creating = finished(client->createSession(creation));
    ASSERT_TRUE(creating->value) << errorOf(*creating);
    const AlignmentSessionView& view = *creating->value;
    EXPECT_EQ(view.sessionId, "s-9");
    // The answer holds no status, so this one is filled in by the client. The stage of 3 in the
    // answer is ignored and stays 0.
    EXPECT_EQ(view.status, "aguardando_medicao_a");
    EXPECT_EQ(view.stage, 0) << "the creation answer is not read as a view";
    EXPECT_TRUE(view.acceptsStage3Alternatives);
    EXPECT_FALSE(view.acceptsSetBPolarityProbe);
    EXPECT_FALSE(view.acceptsDelayReadings);
    EXPECT_EQ(view.adjustOutputGains, false);

    const testing::RecordedRequest& sent = server.requests().front();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.headers.value("Authorization"), "Bearer tok");
    EXPECT_EQ(sent.headers.value("Content-Type"), "application/json");
    // Compared as text, not as parsed JSON, so the order of the keys is fixed as well.
    // OutputGainMode::keep is sent as adjustOutputGains false.
    EXPECT_EQ(sent.body.toStdString(),
              R"({"vias":[{"id":"sub","role":"sub","transducer":{"classId":"cone-15-seca","quantity":2}},)"
              R"({"id":"agudo","role":"tweeter"}],"profileId":"generic-default","targetCurve":{"type":"flat"},)"
              R"("engine":"sweep","adjustOutputGains":false})");
    EXPECT_EQ(tokenAsks, std::vector<bool>{false});
}

TEST_F(AlignmentClientTest, CreationWithoutASessionIdFails) {
    // Blank, of the wrong type, missing and null: four ways for the id to be unusable. The status
    // 201 is a success, yet the call fails, and the error keeps that status.
    const std::vector<nlohmann::json> answers = {
        {{"sessionId", "   "}}, {{"sessionId", 12}}, nlohmann::json::object(), {{"sessionId", nullptr}}};
    for (const nlohmann::json& answer : answers) {
        server.answerOnce("/v1/sessions", ScriptedAnswer::json(201, answer));
        auto creating = finished(client->createSession({}));
        const auto error = apiErrorOf(*creating);
        ASSERT_TRUE(error) << answer.dump() << errorOf(*creating);
        EXPECT_EQ(error->statusCode(), 201);
        EXPECT_EQ(error->message(), "The server created the session but did not say which one. Try again.");
        EXPECT_TRUE(error->errors().isEmpty());
    }
    // The counterpart: a bare id is enough for the call to succeed.
    server.answerOnce("/v1/sessions", ScriptedAnswer::json(201, {{"sessionId", "s"}}));
    auto creating = finished(client->createSession({}));
    ASSERT_TRUE(creating->value);
    EXPECT_FALSE(creating->value->adjustOutputGains) << "no key reads as absent";
}

TEST_F(AlignmentClientTest, A401IsRetriedOnceWithARefreshedToken) {
    struct Case {
        const char* name;
        ScriptedAnswer second;
        std::optional<int> status;  // absent: success
        QString message;
    };
    // The outcome is that of the second answer. A second 401 is not retried again but becomes the
    // session message, while a 409 keeps the text from the server.
    const std::vector<Case> cases = {
        {"then 200", ScriptedAnswer::json(200, kView), std::nullopt, ""},
        {"then 409", Script::refusal(409, "conflict"), 409, "conflict"},
        {"then 401", Script::unauthorized(), 401, "Your session expired. Sign in again to carry on."},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // Requests pile up over the cases, so the count is taken as a difference. It must be
        // exactly two, including when both answers are 401.
        const int before = static_cast<int>(server.requests().size());
        tokenAsks.clear();
        // The code matters: a 401 with OUTRO leads to a refresh, while TOKEN_AUSENTE, tested
        // further down, does not.
        server.answerOnce("/v1/sessions/s-1", Script::unauthorized("OUTRO"));
        server.answerOnce("/v1/sessions/s-1", item.second);
        auto reading = finished(client->getSession("s-1"));
        ASSERT_EQ(server.requests().size(), before + 2);
        EXPECT_EQ(server.requests().back().headers.value("Authorization"), "Bearer tok-fresh");
        EXPECT_EQ(tokenAsks, (std::vector<bool>{false, true}));
        const auto error = apiErrorOf(*reading);
        if (!item.status) {
            ASSERT_TRUE(reading->value) << errorOf(*reading);
            EXPECT_EQ(reading->value->status, "aguardando_medicao_b");
            continue;
        }
        ASSERT_TRUE(error) << errorOf(*reading);
        EXPECT_EQ(error->statusCode(), item.status);
        EXPECT_EQ(error->message(), item.message);
    }
}

TEST_F(AlignmentClientTest, MessagesFollowTheActiveLanguage) {
    // Without a token the client refuses by itself, which yields a translated message without
    // needing a server answer.
    token.reset();
    // German is not among the supported languages here and resolves to Portuguese, so it shares
    // the text of the pt case.
    const std::vector<std::pair<const char*, QString>> cases = {
        {"es", "Vuelve a iniciar sesión para usar la alineación con IA."},
        {"pt", "Entre novamente para usar o alinhamento com IA."},
        {"de", "Entre novamente para usar o alinhamento com IA."},
    };
    for (const auto& [tag, message] : cases) {
        syncActiveLocale(resolveSupportedLocale(AppLocale::fromTag(tag)));
        auto reading = finished(client->getSession("s-1"));
        const auto error = apiErrorOf(*reading);
        ASSERT_TRUE(error) << tag;
        EXPECT_EQ(error->message().toStdString(), message.toStdString()) << tag;
    }
}

TEST_F(AlignmentClientTest, A401WithTokenAbsentIsNotRetried) {
    // A standing answer, so a retry would be answered as well; the count of one request is what
    // shows that none was made.
    server.answer("/v1/sessions/s-1", Script::unauthorized("TOKEN_AUSENTE"));
    auto reading = finished(client->getSession("s-1"));
    const auto error = apiErrorOf(*reading);
    ASSERT_TRUE(error) << errorOf(*reading);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(error->statusCode(), 401);
    EXPECT_EQ(error->message(), "This server does not accept this version of the app yet. Talk to Tolvar.");
    ASSERT_EQ(error->errors().size(), 1);
    EXPECT_EQ(error->errors().front().code, "TOKEN_AUSENTE");
}

TEST_F(AlignmentClientTest, AMissingOrFailingTokenSendsNothing) {
    struct Case {
        const char* name;
        std::optional<QString> token;
        std::optional<std::runtime_error> failure;
        QString message;
    };
    // An empty token counts as not signed in, the same as no token. A source that throws gets a
    // different message, and no status is set because no server answered.
    const std::vector<Case> cases = {
        {"nobody signed in", std::nullopt, std::nullopt, "Sign in again to use AI alignment."},
        {"empty token", QString(""), std::nullopt, "Sign in again to use AI alignment."},
        {"source fails", QString("tok"), std::runtime_error("refresh broke"),
         "Your session expired. Sign in again to carry on."},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        token = item.token;
        tokenFailure = item.failure;
        auto reading = finished(client->getSession("s-1"));
        const auto error = apiErrorOf(*reading);
        ASSERT_TRUE(error) << errorOf(*reading);
        EXPECT_FALSE(error->statusCode());
        EXPECT_EQ(error->message(), item.message);
    }
    EXPECT_TRUE(server.requests().isEmpty());
    // The cause goes to the log, while the caller sees the general message.
    EXPECT_TRUE(logs.contains("auth_token_failed: refresh broke"));

    // The source throws tokenFailure first, so it has to be cleared for the exception below to
    // come through.
    tokenFailure.reset();
    apiFailure = AiApiException(403, "blocked");
    auto reading = finished(client->getSession("s-1"));
    const auto error = apiErrorOf(*reading);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), "AiApiException(403): blocked") << "the source's own exception passes unchanged";
}

// A service address that is not set up fails each call at once, as the client's own refusal: no token
// is asked for and nothing is sent.
TEST_F(AlignmentClientTest, AServiceAddressNotSetUpIsSaidAtOnce) {
    // Empty, blank and without a scheme: all three count as not set up.
    for (const QString base : {QString(""), QString("  "), QString("alignment.test")}) {
        SCOPED_TRACE(base.toStdString());
        client = makeClient(base);
        auto creating = finished(client->createSession({}));
        const auto error = apiErrorOf(*creating);
        ASSERT_TRUE(error) << errorOf(*creating);
        EXPECT_FALSE(error->statusCode());
        EXPECT_EQ(error->message(), "No alignment service address is set up in this app, so nothing was sent.");
        EXPECT_FALSE(apiErrorOf(*finished(client->getSession("s-1")))->message().isEmpty());
    }
    // Checked after the loop, so it covers both calls for all three addresses.
    EXPECT_TRUE(tokenAsks.empty());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AlignmentClientTest, RefusedAnswersCarryTheirMessageAndErrors) {
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        QString message;
        int errorCount;
    };
    // A detail that is not text is shown as JSON, a null detail gives way to the title, and with
    // neither the message is "Backend error". From an errors list the entries that are not objects
    // are dropped, so one of three remains. In the last case 65 arrays inside an object are
    // well-formed JSON, but the body is too deep to be read; otherwise the message would be
    // "deep".
    const std::vector<Case> cases = {
        {"non-JSON 500", ScriptedAnswer::text(500, "<html>oops</html>"), "Backend error", 0},
        {"detail list", ScriptedAnswer::json(422, {{"detail", {"a", 1}}}), R"(["a",1])", 0},
        {"title only", ScriptedAnswer::json(404, {{"detail", nullptr}, {"title", "Not Found"}}), "Not Found", 0},
        {"errors", ScriptedAnswer::json(422, {{"errors", {"skip", {{"code", "ROTULO_INCOMPATIVEL"}}, 7}}}),
         "Backend error", 1},
        {"errors not a list", ScriptedAnswer::json(503, {{"title", "busy"}, {"errors", "x"}}), "busy", 0},
        {"nested too deep",
         ScriptedAnswer::text(500, R"({"detail":"deep","x":)" + QByteArray(65, '[') + QByteArray(65, ']') + "}"),
         "Backend error", 0},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        server.answerOnce("/v1/sessions/s-1/measurements", item.answer);
        auto sending = finished(client->submitMeasurements("s-1", {{"vias", nlohmann::json::array()}}));
        const auto error = apiErrorOf(*sending);
        ASSERT_TRUE(error) << errorOf(*sending);
        EXPECT_EQ(error->statusCode(), item.answer.status);
        EXPECT_EQ(error->message(), item.message);
        ASSERT_EQ(error->errors().size(), item.errorCount);
        // The entry that was kept has a code but no text: the text reads as empty, and the code
        // alone is enough to recognise a label mismatch.
        if (item.errorCount) {
            EXPECT_EQ(error->errors().front().messagePt, "");
            EXPECT_TRUE(error->isLabelMismatch());
        }
    }
}

TEST_F(AlignmentClientTest, EachOperationAcceptsItsOwnStatuses) {
    struct Case {
        const char* name;
        int status;
        bool outcome;  // submitOutcome, else submitMeasurements
        bool accepted;
    };
    // The accepted statuses differ by operation: 201 fails for measurements although it is a
    // success status, while an outcome also passes with 202 and 204.
    const std::vector<Case> cases = {
        {"outcome 200", 200, true, true},       {"outcome 202", 202, true, true},
        {"outcome 204", 204, true, true},       {"outcome 300", 300, true, false},
        {"measurements 200", 200, false, true}, {"measurements 201", 201, false, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const QByteArray path = item.outcome ? "/v1/sessions/s-1/outcome" : "/v1/sessions/s-1/measurements";
        // A 204 answer carries no body, so the outcome call must accept an empty one.
        server.answerOnce(path, ScriptedAnswer::text(item.status, item.status == 204 ? "" : "{}"));
        // The two calls give different Running types, so just their exception is kept, in one
        // common variable.
        std::exception_ptr failure;
        if (item.outcome) failure = finished(client->submitOutcome("s-1", {{"rating", 5}}))->error;
        else failure = finished(client->submitMeasurements("s-1", nlohmann::json::object()))->error;
        EXPECT_EQ(failure == nullptr, item.accepted);
        EXPECT_EQ(server.requests().back().body, item.outcome ? R"({"rating":5})" : "{}");
    }
}

TEST_F(AlignmentClientTest, AnAcceptedBodyThatIsNotJsonReadsAsEmpty) {
    // The bytes ff fe are not valid UTF-8, so this fails to parse as JSON. With status 200 it is
    // read like an empty object instead of failing the call.
    server.answer("/v1/sessions/s-1", ScriptedAnswer::text(200, "\xff\xfe not json"));
    auto reading = finished(client->getSession("s-1"));
    ASSERT_TRUE(reading->value) << errorOf(*reading);
    EXPECT_EQ(reading->value->sessionId, "");
    EXPECT_EQ(reading->value->status, "");
}

TEST_F(AlignmentClientTest, AReadingFailureOfAnAcceptedAnswerPassesUnchanged) {
    // Valid JSON with text where a number belongs. Unlike a body that does not parse, this fails,
    // and the exception is not an AiApiException but one that names the field.
    server.answer("/v1/sessions/s-1", ScriptedAnswer::json(200, {{"stage", "2"}}));
    auto reading = finished(client->getSession("s-1"));
    ASSERT_TRUE(reading->error);
    EXPECT_FALSE(apiErrorOf(*reading));
    EXPECT_NE(errorOf(*reading).find("stage"), std::string::npos);
}

TEST_F(AlignmentClientTest, AHeldAnswerTimesOutAfterThirtySecondsAndADropIsANetworkFailure) {
    server.answer("/v1/sessions/s-1", ScriptedAnswer::json(200, kView).heldBack());
    auto reading = run(client->getSession("s-1"));
    // The clock is moved once the request has reached the server, so the time limit is measured on
    // a call that is really under way.
    ASSERT_TRUE(server.waitForRequests(1));
    scheduler.advance(Millis(29999));
    // The condition never holds, so this just waits for a moment and gives an early timeout the
    // chance to show before done is checked.
    testing::LocalHttpServer::waitFor([] { return false; }, 50);
    EXPECT_FALSE(reading->done);
    // 29999 + 1 ms is exactly 30 seconds, the point where the call gives up.
    scheduler.advance(Millis(1));
    ASSERT_TRUE(finish(reading));
    auto error = apiErrorOf(*reading);
    ASSERT_TRUE(error) << errorOf(*reading);
    EXPECT_FALSE(error->statusCode());
    EXPECT_EQ(error->message(), "Timed out talking to the backend.");

    ScriptedAnswer drop;
    drop.dropConnection = true;
    server.answer("/v1/sessions/s-2", drop);
    auto dropped = finished(client->getSession("s-2"));
    error = apiErrorOf(*dropped);
    ASSERT_TRUE(error) << errorOf(*dropped);
    EXPECT_FALSE(error->statusCode());
    // The rest of the message comes from the network layer and can vary, so only its start is
    // compared.
    EXPECT_TRUE(error->message().startsWith("Network failure: ")) << error->message().toStdString();
}

TEST_F(AlignmentClientTest, A426ReachesTheUpdateGateAndFails) {
    // The installed build is 41 and the server will ask for at least 42, so the gate has an update
    // to report.
    setInstalled("1.4.0", "41");
    auto opening = run(AppUpdateGate::open(makeStore(), scheduler, "https://backend.test"));
    ASSERT_TRUE(finish(opening));
    // The gate is global and has to be in place before the call, because the test reads from it
    // what the 426 answer asked for.
    appUpdateGate() = *opening->value;
    server.answer("/v1/sessions/s-1/resume", Script::updateRequired(42));
    auto resuming = finished(client->resume("s-1", {false, "int-3", QString("skip"), std::nullopt}));
    const auto error = apiErrorOf(*resuming);
    ASSERT_TRUE(error) << errorOf(*resuming);
    EXPECT_EQ(error->statusCode(), 426);
    ASSERT_TRUE(appUpdateGate()->requiredUpdate());
    EXPECT_EQ(appUpdateGate()->requiredUpdate()->minimumBuild, 42);
    // The false becomes "reject", the action is sent as given, and the absent notes go out as
    // empty text instead of being left out.
    EXPECT_EQ(server.requestsTo("/v1/sessions/s-1/resume").front().body,
              R"({"decision":"reject","action":"skip","interruptId":"int-3","notes":""})");
}

TEST_F(AlignmentClientTest, DemoPayloadAsksByPurpose) {
    server.answer("/v1/sessions/s-1/demo-payload", ScriptedAnswer::json(200, {{"vias", {{{"id", "sub"}}}}}));
    auto reading = finished(client->getDemoPayload("s-1", "set_b"));
    ASSERT_TRUE(reading->value) << errorOf(*reading);
    EXPECT_EQ((*reading->value)["vias"][0]["id"], "sub");
    // The purpose travels in the query of a GET.
    EXPECT_EQ(server.requests().front().query, "purpose=set_b");
    EXPECT_EQ(server.requests().front().method, "GET");
}

TEST_F(AlignmentClientTest, PingNeverFailsAndSendsNoToken) {
    struct Case {
        const char* name;
        std::optional<ScriptedAnswer> answer;
        bool healthy;
    };
    ScriptedAnswer drop;
    drop.dropConnection = true;
    // A bad status and a broken connection both come back as the value false, with no exception,
    // so a caller of ping needs no error handling for them.
    const std::vector<Case> cases = {{"200", ScriptedAnswer::text(200, "ok"), true},
                                     {"503", ScriptedAnswer::text(503, ""), false},
                                     {"dropped", drop, false}};
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        server.answerOnce("/health", *item.answer);
        auto pinging = finished(client->ping());
        ASSERT_TRUE(pinging->value) << errorOf(*pinging);
        EXPECT_EQ(*pinging->value, item.healthy);
        EXPECT_FALSE(server.requests().back().headers.contains("Authorization"));
    }
    EXPECT_TRUE(tokenAsks.empty());
}

TEST_F(AlignmentClientTest, PingOfAClosedPortIsFalse) {
    // Removes the fixture's replacement client, so that the ping makes a real connection attempt.
    setHttpClientOverride({});
    QTcpServer probe;
    // No port is named, so the system picks a free one. Closing the server afterwards leaves a
    // port number with nothing listening on it.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    auto closed = makeClient("http://127.0.0.1:" + QString::number(port));
    auto pinging = finished(closed->ping());
    ASSERT_TRUE(pinging->value) << errorOf(*pinging);
    EXPECT_FALSE(*pinging->value);
}

TEST_F(AlignmentClientTest, NoTokenOrBodyIsLogged) {
    // A failed call is used so that the error path is covered too. The three texts searched for
    // stand for the token, the answer and the request body.
    server.answer("/v1/sessions/s-1/measurements", ScriptedAnswer::text(500, "secret-body"));
    finished(client->submitMeasurements("s-1", {{"probe", "payload-text"}}));
    for (const QString& line : logs.lines()) {
        EXPECT_FALSE(line.contains("tok")) << line.toStdString();
        EXPECT_FALSE(line.contains("secret-body")) << line.toStdString();
        EXPECT_FALSE(line.contains("payload-text")) << line.toStdString();
    }
}

TEST_F(AlignmentClientTest, TheCatalogueIsAppliedOnlyWhenItArrives) {
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        bool loads;
        bool replaced;
    };
    const nlohmann::json classes = {{"classes", {{{"id", "srv-1"}, {"family", "cone"}, {"hpfMinHz", 30}, {"lpfMaxHz", 300}}}}};
    // Loading and replacing are separate results: an empty list loads, but the built-in classes
    // stay. The case that replaces them is last, since the cases before it expect to find the
    // built-in catalogue.
    const std::vector<Case> cases = {
        {"refused", Script::refusal(503, "busy"), false, false},
        {"unreadable", ScriptedAnswer::json(200, {{"classes", "x"}}), false, false},
        {"empty list", ScriptedAnswer::json(200, {{"classes", nlohmann::json::array()},
                                                  {"microphone", {{"3", {{"posicionamentoPt", "1 m"}}}}}}),
         true, false},
        {"classes", ScriptedAnswer::json(200, classes), true, true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        server.answerOnce("/v1/transducers", item.answer);
        auto loading = finished(loadTransducerCatalog([this] { return client->fetchTransducers(); }));
        ASSERT_TRUE(loading->value) << errorOf(*loading);
        EXPECT_EQ(loading->value->has_value(), item.loads);
        EXPECT_EQ(TransducerCatalog::byId("srv-1").has_value(), item.replaced);
        // A built-in class is gone once the new ones are in, so the server's list replaces the
        // catalogue and is not merged into it.
        EXPECT_EQ(TransducerCatalog::byId("cone-6-seca").has_value(), !item.replaced);
    }
    EXPECT_EQ(server.requests().back().path, "/v1/transducers");
    // The catalogue is shared by the whole process; without this, later tests would find srv-1 in
    // place of the built-in classes.
    TransducerCatalog::restoreBuiltIn();
}

TEST_F(AlignmentClientTest, TheOutboxDeliversThroughTheClient) {
    std::shared_ptr<AiAlignmentApiClient> shared = makeClient(kBase);
    OutcomeOutbox outbox(makeStore(), [shared]() -> QCoro::Task<std::shared_ptr<AiAlignmentApiClient>> {
        co_return shared;
    });
    // The queued 503 is used up by the first delivery; the standing 204 then answers the second.
    // The slash in the id must be escaped on this route as well.
    server.answerOnce("/v1/sessions/s%2F1/outcome", ScriptedAnswer::text(503, ""));
    server.answer("/v1/sessions/s%2F1/outcome", ScriptedAnswer::text(204, ""));
    finished(outbox.submit("s/1", {{"technicianRating", 4}}));
    ASSERT_EQ(outbox.pending().size(), 1u) << "a 503 keeps the outcome";
    // drain gives a QFuture, but finished takes a task, so a small coroutine awaits it. The future
    // is passed as a parameter, which the coroutine keeps for itself; a captured one would be lost
    // with the temporary lambda.
    auto pass = finished([](QFuture<void> future) -> QCoro::Task<void> { co_await future; }(outbox.drain()));
    EXPECT_TRUE(outbox.pending().empty());
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests().back().body, R"({"technicianRating":4})");
}

TEST_F(AlignmentClientTest, AWholeSessionRunsAgainstTheServiceScript) {
    Script service(server);
    service.setCreationFlags({{"acceptsDelayReadings", true}});
    service.setDemoPayload("set_b", {{"vias", {{{"id", "sub"}}}}});
    const nlohmann::json gains = {{"kind", "proposal"}, {"vias", nlohmann::json::array()}};
    const nlohmann::json crossover = {{"kind", "proposal"}, {"cuts", nlohmann::json::array()}};
    // A step forward takes the next view from this list: the measurements take the first and the
    // two resumes take the others. Reading the session does not use one up.
    service.scriptViews("s-1", {
        Script::view("s-1", "aguardando_aprovacao", 1, Script::interrupt("int-1", "approval", 1),
                     {{"gain", gains}}),
        Script::view("s-1", "aguardando_aprovacao", 2, Script::interrupt("int-2", "approval", 2),
                     {{"gain", gains}, {"crossover", crossover}}),
        Script::view("s-1", "concluida", 2),
    });

    auto creating = finished(client->createSession({}));
    ASSERT_TRUE(creating->value) << errorOf(*creating);
    EXPECT_EQ(creating->value->sessionId, "s-1");
    EXPECT_TRUE(creating->value->acceptsDelayReadings);
    EXPECT_FALSE(creating->value->adjustOutputGains);

    auto first = finished(client->submitMeasurements("s-1", {{"purpose", "set_a"}}));
    ASSERT_TRUE(first->value) << errorOf(*first);
    EXPECT_EQ(first->value->pendingInterrupt->id, "int-1");
    auto reread = finished(client->getSession("s-1"));
    ASSERT_TRUE(reread->value) << errorOf(*reread);
    EXPECT_EQ(reread->value->pendingInterrupt->id, "int-1") << "a re-read gives the last view";

    auto second = finished(client->resume("s-1", {true, "int-1", std::nullopt, std::nullopt}));
    ASSERT_TRUE(second->value) << errorOf(*second);
    EXPECT_EQ(second->value->approvedStageProposals().keys(), QList<int>{1}) << "stage 2 is the pending one";

    auto demo = finished(client->getDemoPayload("s-1", "set_b"));
    ASSERT_TRUE(demo->value) << errorOf(*demo);
    EXPECT_EQ((*demo->value)["vias"][0]["id"], "sub");
    // The script has a payload for set_b alone, so another purpose is refused with 422.
    auto unknownPurpose = finished(client->getDemoPayload("s-1", "set_z"));
    EXPECT_EQ(apiErrorOf(*unknownPurpose)->statusCode(), 422);

    auto done = finished(client->resume("s-1", {true, "int-2", std::nullopt, std::nullopt}));
    ASSERT_TRUE(done->value) << errorOf(*done);
    EXPECT_TRUE(done->value->isCompleted());
    EXPECT_EQ(service.viewsLeft("s-1"), 0);
    // The three views are used up, so a further resume meets a 409.
    auto overrun = finished(client->resume("s-1", {true, "int-2", std::nullopt, std::nullopt}));
    const auto conflict = apiErrorOf(*overrun);
    ASSERT_TRUE(conflict);
    EXPECT_EQ(conflict->statusCode(), 409);
    EXPECT_EQ(conflict->message(), "Session has no pending step") << "a title reads when there is no detail";

    EXPECT_FALSE(finished(client->submitOutcome("s-1", {{"technicianRating", 5}}))->error);
    EXPECT_EQ(service.bodiesOf("s-1", "measurements"), (QList<nlohmann::json>{{{"purpose", "set_a"}}}));
    // Three bodies for two successful resumes: the refused one is recorded as well.
    ASSERT_EQ(service.bodiesOf("s-1", "resume").size(), 3);
    EXPECT_EQ(service.bodiesOf("s-1", "resume").front()["interruptId"], "int-1");
    EXPECT_EQ(service.bodiesOf("s-1", "outcome").size(), 1);

    // This id was not created by the script, so it is unknown to it.
    EXPECT_EQ(apiErrorOf(*finished(client->getSession("s-9")))->statusCode(), 404);
    // The next creation answers 201 without an id, which the client reports as an error with that
    // status. The one after it gets s-2, so the faulty creation did not use up a number.
    service.createNextWithoutId();
    EXPECT_EQ(apiErrorOf(*finished(client->createSession({})))->statusCode(), 201);
    EXPECT_EQ(finished(client->createSession({}))->value->sessionId, "s-2");
    EXPECT_EQ(service.createdSessionIds(), (QStringList{"s-1", "s-2"}));

    EXPECT_TRUE(*finished(client->ping())->value);
    service.setHealthy(false);
    EXPECT_FALSE(*finished(client->ping())->value);
}

TEST_F(AlignmentClientTest, QueuedAnswersGoBeforeTheServiceScript) {
    Script service(server);
    // This answer is set on the server itself, in front of the script. The TOKEN_AUSENTE code also
    // keeps the client from retrying, so one call uses exactly this one answer.
    server.answerOnce(Script::sessionPath("a/b", "measurements"), Script::unauthorized("TOKEN_AUSENTE"));
    service.scriptViews("a/b", {Script::view("a/b", "aguardando_medicao_b", 1)});
    auto refused = finished(client->submitMeasurements("a/b", nlohmann::json::object()));
    EXPECT_EQ(apiErrorOf(*refused)->statusCode(), 401);
    EXPECT_EQ(service.viewsLeft("a/b"), 1) << "the script did not see the refused request";
    auto sent = finished(client->submitMeasurements("a/b", nlohmann::json::object()));
    ASSERT_TRUE(sent->value) << errorOf(*sent);
    EXPECT_EQ(sent->value->stage, 1);
    // The script is addressed with the plain id a/b, while the request carries it escaped as one
    // segment.
    EXPECT_EQ(server.requests().back().path, "/v1/sessions/a%2Fb/measurements");
}

}  // namespace
}  // namespace quorvalen
