// The local alignment service's contract: a demo session from its creation to "concluida" through the
// app's own client over loopback HTTP, and bad requests answered with the contract's errors while the
// stored session stays as it was.

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include "alignment_http_server.h"
#include "alignment_sessions.h"
#include "core/time/qt_scheduler.h"
#include "screens/ai_alignment/models/alignment_session_view.h"
#include "screens/ai_alignment/models/transducer_catalog.h"
#include "screens/ai_alignment/widgets/system_builder/default_vias.h"
#include "screens/device_control/models/alignment_plan.h"
#include "core/storage/preference_store.h"
#include "services/account_erasure_client.h"
#include "services/ai_api_exception.h"
#include "services/app_update_gate.h"
#include "services/http_ai_alignment_api_client.h"

namespace quorvalen::alignment_service {
namespace {

using nlohmann::json;

// Runs a coroutine task to its end inside a plain test body. A small wrapper coroutine stores the
// result or the exception and sets a flag, while this function turns the event loop until the flag
// is up or 20 seconds pass. The value stays empty on failure or timeout. `error` is written only
// when the task throws, so a failure from an earlier call stays in it after a later success.
template <typename T>
std::optional<T> awaited(QCoro::Task<T> task, std::exception_ptr& error) {
    std::optional<T> value;
    bool done = false;
    // The lambda captures nothing and takes all it needs as parameters: a coroutine frame keeps
    // its parameters, but captures would die with the temporary closure at the end of this
    // statement, while the task may still be suspended.
    [](QCoro::Task<T> running, std::optional<T>& into, std::exception_ptr& failed, bool& over) -> QCoro::Task<void> {
        try {
            into = co_await std::move(running);
        } catch (...) {
            failed = std::current_exception();
        }
        // Set after both outcomes, so a task that throws ends the wait at once instead of using up
        // the timeout.
        over = true;
    }(std::move(task), value, error, done);
    // qWaitFor keeps processing events, which the sockets and timers behind the task need; a
    // blocking wait would stall them in this same thread.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    return value;
}

// Whether a task without a value ended, its failure (if any) in `error`.
bool finished(QCoro::Task<void> task, std::exception_ptr& error) {
    // There is no std::optional<void>, so the task is wrapped in one that returns true. `awaited`
    // then holds a value exactly when the inner task ended without throwing.
    return awaited([](QCoro::Task<void> running) -> QCoro::Task<bool> {
               co_await std::move(running);
               co_return true;
           }(std::move(task)), error)
        .has_value();
}

// The check's verdict as the server gives it: only "good" is taken.
TokenVerdict verdictOf(const QByteArray& authorization) {
    // An empty header and a wrong one are kept apart because the contract answers them with
    // different codes, TOKEN_AUSENTE and TOKEN_INVALIDO.
    if (authorization.isEmpty()) return TokenVerdict::missing;
    return authorization == "Bearer good" ? TokenVerdict::accepted : TokenVerdict::refused;
}

// The token check handed to the HTTP server. It compares the bare token, while `verdictOf`
// compares the whole header with its "Bearer " prefix. An accepted token carries the account
// "good-account", so whatever comes with this token belongs to the same owner.
QCoro::Task<CheckedToken> goodOnly(QString token) {
    if (token != "good") co_return CheckedToken{TokenVerdict::refused, {}};
    co_return CheckedToken{TokenVerdict::accepted, "good-account"};
}

// Calls the session store directly, with no HTTP in between; the loopback tests build their own
// server in a subfolder. GoogleTest makes a new fixture for each test, so each starts with an
// empty temporary folder.
class ServiceContract : public ::testing::Test {
protected:
    ServiceReply ask(const QByteArray& method, const QByteArray& path, const json& body = json(),
                     const QByteArray& token = "Bearer good") {
        // A null `body` becomes empty bytes, since dumping it would send the text "null". The
        // token goes in twice, as the raw header and as the verdict on it, because handle() takes
        // the verdict as an argument.
        return sessions.handle({method, path, {}, token, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump())},
                               verdictOf(token));
    }
    // Creates a two-way session, "grave" and "agudo", which waits for its first round. A missing
    // id gives an empty string, which the caller has to check; ASSERT macros can't be used here
    // because the function returns a value.
    QString created() {
        const ServiceReply reply =
            ask("POST", "/v1/sessions", {{"vias", {{{"id", "grave"}, {"role", "grave"}}, {{"id", "agudo"}, {"role", "tweeter"}}}},
                                         {"profileId", "generic-default"},
                                         {"targetCurve", {{"type", "flat"}}}});
        EXPECT_EQ(reply.status, 201);
        return QString::fromStdString(reply.body->value("sessionId", ""));
    }

    // Declared before `sessions`, which is built from its path. Members are destroyed in reverse
    // order, so the store goes before the folder is removed.
    QTemporaryDir folder;
    AlignmentSessions sessions{folder.path()};
};

// Reads the session, sends every bad request, then reads it again and compares the whole document,
// so a trace left by any one of the refusals would show.
TEST_F(ServiceContract, BadRequestsGetTheContractsErrorsAndTheSessionStaysAsItWas) {
    const QString id = created();
    ASSERT_FALSE(id.isEmpty());
    const QByteArray path = "/v1/sessions/" + id.toUtf8();
    const json before = *ask("GET", path).body;
    // One hundred wraps around an empty array make 101 nested arrays, 102 levels with the object
    // around them. The purpose is the one the session waits for, and the expected CORPO_INVALIDO
    // rather than MEDICAO_INVALIDA shows that the body is refused before its measurements are
    // looked at.
    const json deep = [] {
        json value = json::array();
        for (int i = 0; i < 100; ++i) value = json::array({value});
        return json{{"purpose", "set_a"}, {"export", value}};
    }();
    // A null `code` means that the contract gives no code to check for that case; the status and a
    // text `detail` are still required.
    struct Case {
        const char* what;
        ServiceReply reply;
        int status;
        const char* code;
    };
    // The requests run here, in list order, while the vector is built; the loop below only
    // inspects the replies. Malformed, too deep and oversized bodies go straight to handle()
    // because `ask` accepts only what json can hold. The oversized one is a single byte over the
    // limit. The session has "grave" and "agudo" and waits for "set_a", which is why "set_c"
    // conflicts and a mapping to "medio" does not fit.
    const std::vector<Case> cases{
        {"no token", ask("GET", path, json(), ""), 401, "TOKEN_AUSENTE"},
        {"a wrong token", ask("GET", path, json(), "Bearer bad"), 401, "TOKEN_INVALIDO"},
        {"an unknown session", ask("GET", "/v1/sessions/s-0000000000000000"), 404, "SESSAO_INEXISTENTE"},
        {"a path out of the folder", ask("GET", "/v1/sessions/..%2Fsessions"), 404, "SESSAO_INEXISTENTE"},
        {"malformed JSON", sessions.handle({"POST", path + "/measurements", {}, "Bearer good", "{\"purpose\":"}, TokenVerdict::accepted), 422,
         "CORPO_INVALIDO"},
        {"JSON nested too deep", sessions.handle({"POST", path + "/measurements", {}, "Bearer good",
                                                  QByteArray::fromStdString(deep.dump())},
                                                 TokenVerdict::accepted),
         422, "CORPO_INVALIDO"},
        {"an oversized body", sessions.handle({"POST", path + "/measurements", {}, "Bearer good",
                                               QByteArray(AlignmentSessions::kMaxBodyBytes + 1, ' ')},
                                               TokenVerdict::accepted),
         413, nullptr},
        {"another round than the one asked for", ask("POST", path + "/measurements", {{"purpose", "set_c"}}), 409,
         "PROPOSITO_INVALIDO"},
        {"an answer while no question waits", ask("POST", path + "/resume", {{"decision", "approve"}, {"interruptId", "i-1"}}),
         409, nullptr},
        {"measurements without snapshots", ask("POST", path + "/measurements", {{"purpose", "set_a"}, {"export", 3}}), 422,
         "MEDICAO_INVALIDA"},
        {"a way the session does not have",
         ask("POST", path + "/measurements",
             {{"purpose", "set_a"},
              {"export", {{"snapshots", {{{"frequenciesHz", {1, 2, 3, 4, 5, 6, 7, 8}},
                                          {"magnitudeDb", {0, 0, 0, 0, 0, 0, 0, 0}},
                                          {"phaseDeg", {0, 0, 0, 0, 0, 0, 0, 0}}}}}}},
              {"mapping", {{{"snapshotIndex", 0}, {"viaId", "medio"}, {"state", "raw_isolated"}}}}}),
         422, "ROTULO_INCOMPATIVEL"},
        {"a creation without ways", ask("POST", "/v1/sessions", {{"targetCurve", {{"type", "flat"}}}}), 422, "VIAS_INVALIDAS"},
        {"a method the path does not take", ask("DELETE", path), 405, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.reply.status, c.status);
        // Stops the test here if there is no body, because the lines below dereference it.
        ASSERT_TRUE(c.reply.body);
        EXPECT_TRUE((*c.reply.body)["detail"].is_string());
        if (c.code) EXPECT_EQ((*c.reply.body)["errors"][0]["code"], c.code);
    }
    EXPECT_EQ(*ask("GET", path).body, before);
}

// As the app's backend on this machine: the update question needs no sign-in and never asks for an
// update; a session is its account's own, and the account's erasure removes its sessions and no other's.
TEST_F(ServiceContract, TheUpdateQuestionNeverLocksAndAnAccountsErasureTakesOnlyItsSessions) {
    // Asks with no header, no account and the verdict `missing`, so a 200 proves that the route
    // needs no sign-in.
    const auto asking = [&](const QByteArray& method, const QByteArray& query) {
        return sessions.handle({method, "/v1/app-version", query, {}, {}}, TokenVerdict::missing);
    };
    EXPECT_FALSE(AlignmentSessions::needsToken({"GET", "/v1/app-version", {}, {}, {}}));
    const ServiceReply answer = asking("GET", "platform=windows");
    ASSERT_EQ(answer.status, 200);
    // With all builds null the app has no minimum to fall below, so this answer can't lock it. The
    // extra parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(*answer.body, (json{{"platform", "windows"}, {"minimum_build", nullptr}, {"recommended_build", nullptr},
                                  {"update_url", nullptr}}));
    EXPECT_EQ(asking("GET", "").status, 422);
    EXPECT_EQ(asking("POST", "platform=windows").status, 405);

    // Every account uses the same token and the same accepted verdict. Only `request.account`
    // differs, so the ownership checks below can rest on nothing else.
    const auto as = [&](const QString& account, const QByteArray& method, const QByteArray& path, const json& body = json()) {
        ServiceRequest request{method, path, {}, "Bearer good", body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump())};
        request.account = account;
        return sessions.handle(request, TokenVerdict::accepted);
    };
    const json creation = {{"vias", {{{"id", "grave"}, {"role", "grave"}}}}, {"targetCurve", {{"type", "flat"}}}};
    const auto make = [&](const QString& account) {
        return QByteArray("/v1/sessions/") + QByteArray::fromStdString(as(account, "POST", "/v1/sessions", creation).body->value("sessionId", ""));
    };
    const QByteArray first = make("ana"), second = make("ana"), others = make("bruno");
    // Another account's session answers 404, just like one that does not exist, so the reply does
    // not reveal that the id is in use.
    EXPECT_EQ(as("bruno", "GET", first).status, 404);
    EXPECT_EQ(as("ana", "GET", first).status, 200);
    // An accepted token without an account is still refused: the erasure has to know whose
    // sessions to remove.
    EXPECT_EQ(as("", "DELETE", "/v1/me").status, 401);
    EXPECT_EQ(as("ana", "GET", "/v1/me").status, 405);
    EXPECT_EQ(as("ana", "DELETE", "/v1/me").status, 204);
    EXPECT_EQ(as("ana", "GET", first).status, 404);
    EXPECT_EQ(as("ana", "GET", second).status, 404);
    EXPECT_EQ(as("bruno", "GET", others).status, 200);
    // Three sessions were created and two belonged to "ana", so one file remains. Counting files
    // shows that the erasure reached the disk and not only the answers.
    EXPECT_EQ(QDir(folder.filePath("sessions")).entryList(QDir::Files).size(), 1);
}

// The app's own update gate and erasure client against the service over loopback.
TEST_F(ServiceContract, TheAppsUpdateGateAndErasureClientAreAnsweredOverLoopback) {
    QtScheduler clock;
    // The server owns this store, which lives in "served" and shares nothing with the fixture's
    // own `sessions`.
    AlignmentHttpServer server(std::make_unique<AlignmentSessions>(folder.filePath("served")), goodOnly);
    // Port 0 lets the system pick a free one, so parallel runs don't collide. The chosen port is
    // returned, and 0 here stands for a failed listen.
    const quint16 port = server.listen(0);
    ASSERT_NE(port, 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    // A lock kept from an earlier answer goes once this service has answered.
    auto store = std::make_shared<PreferenceStore>(folder.filePath("prefs.json"));
    AppUpdateGate gate(AppBuild{AppBuild::kDesktopPlatform, 40}, store, clock, base, RequiredUpdate{41, std::nullopt});
    // The installed build is 40 and the kept lock asks for 41, so the gate starts locked. Without
    // this check, the unlocked state expected after the refresh would prove nothing.
    ASSERT_TRUE(gate.requiredUpdate());
    std::exception_ptr error;
    finished(gate.refresh(), error);
    EXPECT_FALSE(error);
    EXPECT_FALSE(gate.requiredUpdate()) << "the lock stayed: the question got no answer";
    gate.dispose();

    // Posts a creation with plain Qt networking and returns the raw answer. The body is copied out
    // before the lambda ends, because the reply is a child of the local manager and is destroyed
    // with it.
    const QByteArray created = [&] {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(base + "/v1/sessions"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("Authorization", "Bearer good");
        QNetworkReply* reply = network.post(
            request, QByteArray::fromStdString(json{{"vias", {{{"id", "grave"}, {"role", "grave"}}}},
                                                    {"targetCurve", {{"type", "flat"}}}}.dump()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 20000));
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    }();
    ASSERT_TRUE(created.contains("sessionId")) << created.toStdString();
    // One file must exist first, or the zero after the erasure would hold even if nothing had been
    // erased.
    ASSERT_EQ(QDir(folder.filePath("served/sessions")).entryList(QDir::Files).size(), 1);
    AccountErasureClient erasure(clock, [base] { return base; });
    // The same token "good" created the session above, so both requests resolve to "good-account"
    // and the erasure finds it.
    finished(erasure.requestErasure("good"), error);
    EXPECT_FALSE(error) << "the erasure failed";
    EXPECT_EQ(QDir(folder.filePath("served/sessions")).entryList(QDir::Files).size(), 0);
}

// The demo from the first round to "concluida", every call through the app's client and its models.
TEST_F(ServiceContract, ADemoRunsToTheEndThroughTheAppsClient) {
    QtScheduler clock;
    AlignmentHttpServer server(std::make_unique<AlignmentSessions>(folder.filePath("served")), goodOnly);
    const quint16 port = server.listen(0);
    ASSERT_NE(port, 0);
    // The token callback ignores its argument and gives "good" each time, the one token that
    // `goodOnly` accepts.
    HttpAiAlignmentApiClient client(QStringLiteral("http://127.0.0.1:%1").arg(port),
                                    [](bool) -> QCoro::Task<std::optional<QString>> { co_return QString("good"); }, clock);
    std::exception_ptr error;
    // Rethrows the kept exception to get at its text, for use in failure messages; with no
    // exception kept it gives an empty string.
    const auto failure = [&] {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    std::optional<bool> healthy = awaited(client.ping(), error);
    EXPECT_EQ(healthy, true);
    // The catalogue served is the built-in one, read back class for class.
    std::optional<RemoteTransducerCatalog> catalogue = awaited(client.fetchTransducers(), error);
    ASSERT_TRUE(catalogue) << failure();
    const QList<TransducerClass>& builtIn = TransducerCatalog::builtIn();
    // The sizes must match before the loop reads both lists by the same index.
    ASSERT_EQ(catalogue->classes.size(), builtIn.size());
    for (qsizetype i = 0; i < builtIn.size(); ++i) {
        EXPECT_EQ(catalogue->classes[i].id, builtIn[i].id);
        EXPECT_EQ(catalogue->classes[i].family, builtIn[i].family);
        EXPECT_EQ(catalogue->classes[i].hpfMinHz, builtIn[i].hpfMinHz);
        EXPECT_EQ(catalogue->classes[i].lpfMaxHz, builtIn[i].lpfMaxHz);
        EXPECT_EQ(catalogue->classes[i].sizeIn, builtIn[i].sizeIn);
        EXPECT_EQ(catalogue->classes[i].variant, builtIn[i].variant);
    }
    // Microphone guidance for every way count a session takes, farther for more ways.
    ASSERT_EQ(catalogue->microphone.keys(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    for (int ways = 1; ways <= 8; ++ways) {
        const MicrophoneGuidance& guidance = catalogue->microphone[ways];
        EXPECT_TRUE(guidance.hasContent() && !guidance.posicionamentoPt.isEmpty()) << ways;
        ASSERT_TRUE(guidance.distanciaMinM && guidance.distanciaMaxM) << ways;
        EXPECT_LT(*guidance.distanciaMinM, *guidance.distanciaMaxM) << ways;
        // Starts at two ways, since one way has no smaller count to compare with. Equal minimum
        // distances pass: the distance may stay the same but must not shrink as ways are added.
        if (ways > 1) {
            EXPECT_GE(*guidance.distanciaMinM, *catalogue->microphone[ways - 1].distanciaMinM) << ways;
        }
    }

    SessionCreation creation;
    creation.vias = defaultViasFor(3);
    // `view` holds the session's latest state. The two lambdas below replace it after each call,
    // so the checks that follow them read the newest answer.
    std::optional<AlignmentSessionView> view = awaited(client.createSession(creation), error);
    ASSERT_TRUE(view) << failure();
    const QString id = view->sessionId;
    EXPECT_EQ(view->status, "aguardando_medicao_a");

    // Fetches the demo's measurements for one round and sends them back as the app would. "set_c"
    // has four snapshots, the three ways plus the whole system's sum; the other rounds have three.
    // The payload is dumped and parsed again because the client takes ordered_json.
    const auto submitRound = [&](const char* purpose) {
        std::optional<json> payload = awaited(client.getDemoPayload(id, purpose), error);
        EXPECT_TRUE(payload) << failure();
        if (!payload) return;
        EXPECT_EQ((*payload)["export"]["snapshots"].size(), std::string(purpose) == "set_c" ? 4u : 3u);
        view = awaited(client.submitMeasurements(id, nlohmann::ordered_json::parse(payload->dump())), error);
        EXPECT_TRUE(view) << failure();
    };
    // Approves whatever question waits now. The interrupt's id is read from the current `view`, so
    // a question must be pending when this is called.
    const auto approve = [&] {
        SessionResume answer{.approve = true, .interruptId = view->pendingInterrupt->id, .action = {}, .confirmation = {}};
        view = awaited(client.resume(id, answer), error);
        ASSERT_TRUE(view) << failure();
    };

    // The order is fixed: "set_a" opens stages 1 and 2, their approval asks for "set_b", that
    // opens stage 3, its approval asks for "set_c", and that round brings the verification whose
    // approval completes the session.
    submitRound("set_a");
    ASSERT_TRUE(view && view->pendingInterrupt);
    EXPECT_EQ(view->pendingInterrupt->kind, "approval");
    EXPECT_EQ(view->pendingInterrupt->stage, 1);
    approve();
    EXPECT_EQ(view->pendingInterrupt->stage, 2);
    approve();
    EXPECT_EQ(view->pendingInterrupt->kind, "measurement_request");
    EXPECT_EQ(view->pendingInterrupt->purpose, "set_b");
    submitRound("set_b");
    ASSERT_TRUE(view && view->pendingInterrupt);
    EXPECT_EQ(view->pendingInterrupt->stage, 3);
    approve();
    EXPECT_EQ(view->pendingInterrupt->purpose, "set_c");
    submitRound("set_c");
    ASSERT_TRUE(view && view->pendingInterrupt);
    EXPECT_EQ(view->pendingInterrupt->kind, "verification");
    EXPECT_EQ(view->pendingInterrupt->report->value("verdict", ""), "aprovado") << view->pendingInterrupt->report->dump();
    approve();
    EXPECT_TRUE(view->isCompleted());

    // The approved proposals make a plan the processor can hold, with the demo's inverted mid.
    const AlignmentPlan plan =
        AlignmentPlan::fromProposals(view->proposals["crossover"], ProcessorProfile::sarvik(),
                                     {.gain = view->proposals["gain"], .alignment = view->proposals["alignment"]});
    ASSERT_EQ(plan.vias().size(), 3u);
    for (const ViaTarget& via : plan.vias()) {
        EXPECT_TRUE(via.warnings.empty()) << via.viaId.toStdString();
        // Comparing the two booleans checks both directions: "medio" must be inverted and the
        // other two must not be.
        EXPECT_EQ(via.polarityInverted, via.viaId == "medio") << via.viaId.toStdString();
    }
    // Read again with a GET, so the completed state comes from the store and not from the answer
    // to the last approval.
    std::optional<AlignmentSessionView> reread = awaited(client.getSession(id), error);
    ASSERT_TRUE(reread) << failure();
    EXPECT_TRUE(reread->isCompleted()) << "the session is kept";
}

}  // namespace
}  // namespace quorvalen::alignment_service
