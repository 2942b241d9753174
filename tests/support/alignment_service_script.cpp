/*
 * Answers the alignment service's HTTP calls from data a test has set beforehand. The server hands
 * each request to handle(), which deals with health, the catalogue and creations itself and passes
 * paths below a session to handleSession(). There, a measurements or resume post takes the next
 * scripted view, which then becomes the one a GET returns. Posted bodies are kept by session and
 * action for the test to inspect. A request outside these routes yields nullopt, which leaves it
 * to the server. The static functions build the JSON that both the handlers and the tests use.
 */
#include "support/alignment_service_script.h"

#include <QUrl>
#include <QUrlQuery>

namespace quorvalen::testing {

namespace {

// Shared by the routing and by sessionPath(), so the paths tests ask for and the paths answered
// here stay the same.
const QByteArray kSessions = "/v1/sessions";

// Parses without exceptions: a malformed body becomes JSON null, so it still takes its place in
// the recorded list.
nlohmann::json jsonOf(const QByteArray& body) {
    nlohmann::json parsed = nlohmann::json::parse(body.toStdString(), nullptr, false);
    return parsed.is_discarded() ? nlohmann::json() : parsed;
}

}  // namespace

AlignmentServiceScript::AlignmentServiceScript(LocalHttpServer& server) {
    // The handler captures this, so the script must stay alive and in place for as long as the
    // server may call it.
    server.answerWith([this](const RecordedRequest& request) { return handle(request); });
}

// Replaces the views still queued instead of adding to them. An unknown id gets its session here,
// so a test can script "s-1" before the app creates it.
void AlignmentServiceScript::scriptViews(const QString& sessionId, QList<nlohmann::json> views) {
    Session& session = sessionOf(sessionId);
    session.views.assign(views.begin(), views.end());
}

QList<nlohmann::json> AlignmentServiceScript::bodiesOf(const QString& sessionId, const QString& action) const {
    // Looks up without inserting: asking about an unknown session gives an empty list and must not
    // open one, since an open session no longer answers 404.
    const auto found = sessions_.constFind(sessionId);
    return found == sessions_.cend() ? QList<nlohmann::json>{} : found->bodies.value(action);
}

int AlignmentServiceScript::viewsLeft(const QString& sessionId) const {
    const auto found = sessions_.constFind(sessionId);
    return found == sessions_.cend() ? 0 : static_cast<int>(found->views.size());
}

// Finds the session or opens it with a first view at stage 0 and nothing queued. The reference
// points into the hash, so use it before another session is inserted.
AlignmentServiceScript::Session& AlignmentServiceScript::sessionOf(const QString& id) {
    auto found = sessions_.find(id);
    if (found == sessions_.end()) found = sessions_.insert(id, {view(id, "aguardando_medicao_a", 0), {}, {}});
    return *found;
}

std::optional<ScriptedAnswer> AlignmentServiceScript::handle(const RecordedRequest& request) {
    if (request.path == "/health") {
        return healthy_ ? ScriptedAnswer::json(200, {{"status", "ok"}}) : refusal(503, "Service unavailable");
    }
    if (request.path == "/v1/transducers" && request.method == "GET") return ScriptedAnswer::json(200, transducers_);
    if (request.path == kSessions && request.method == "POST") {
        // A copy, so the id added below doesn't end up in the flags of later creations.
        nlohmann::json answer = creationFlags_;
        // A blank answer uses up no number and isn't listed as created: after one blank, the first
        // real creation still gets "s-1".
        if (blankIdsDue_ > 0) {
            blankIdsDue_ -= 1;
            answer["sessionId"] = "  ";
            return ScriptedAnswer::json(201, answer);
        }
        const QString id = QStringLiteral("s-%1").arg(nextId_++);
        created_.append(id);
        // Keeps a session that was scripted ahead of its creation, with its views; otherwise opens
        // a fresh one.
        sessionOf(id);
        answer["sessionId"] = id.toStdString();
        return ScriptedAnswer::json(201, answer);
    }
    if (!request.path.startsWith(kSessions + "/")) return std::nullopt;
    // The + 1 skips the slash: "/v1/sessions/s-1/resume" leaves "s-1" and "resume". Deeper paths
    // and an empty id are not handled.
    const QList<QByteArray> parts = request.path.mid(kSessions.size() + 1).split('/');
    if (parts.size() > 2 || parts.front().isEmpty()) return std::nullopt;
    // Decoded only after the split, so an encoded slash inside an id doesn't divide the path.
    const QString id = QUrl::fromPercentEncoding(parts.front());
    return handleSession(request, id, parts.size() == 2 ? QString::fromUtf8(parts.back()) : QString());
}

std::optional<ScriptedAnswer> AlignmentServiceScript::handleSession(const RecordedRequest& request, const QString& id,
                                                                    const QString& action) {
    // A plain find and not sessionOf(), which would open the session and make the 404 impossible.
    auto found = sessions_.find(id);
    if (found == sessions_.end()) return refusal(404, "Session not found");
    Session& session = *found;
    if (action.isEmpty() && request.method == "GET") return ScriptedAnswer::json(200, session.current);
    if (action == "demo-payload" && request.method == "GET") {
        const QString purpose = QUrlQuery(QString::fromUtf8(request.query)).queryItemValue("purpose");
        const auto payload = demoPayloads_.constFind(purpose);
        // Only purposes given through setDemoPayload() are known; there is no default payload to
        // fall back on.
        if (payload == demoPayloads_.cend()) {
            return refusal(422, "Unknown purpose", nlohmann::json::array({error("PROPOSITO_INVALIDO", "propósito")}));
        }
        return ScriptedAnswer::json(200, *payload);
    }
    if (request.method != "POST") return std::nullopt;
    if (action != "measurements" && action != "resume" && action != "outcome") return std::nullopt;
    // Recorded before the queue is checked, so a post that ends in 409 is counted too.
    session.bodies[action].append(jsonOf(request.body));
    if (action == "outcome") return ScriptedAnswer::text(202, {});
    if (session.views.empty()) return refusal(409, "Session has no pending step", nlohmann::json::array(), true);
    // The view is moved into current before its slot is popped, so a later GET repeats this answer
    // without using up another view.
    session.current = std::move(session.views.front());
    session.views.pop_front();
    return ScriptedAnswer::json(200, session.current);
}

QByteArray AlignmentServiceScript::sessionPath(const QString& sessionId, const QByteArray& rest) {
    // The id "a/b" becomes "a%2Fb" and stays one segment, while rest is appended as given and may
    // hold its own slashes.
    return kSessions + "/" + QUrl::toPercentEncoding(sessionId) + (rest.isEmpty() ? QByteArray() : "/" + rest);
}

nlohmann::json AlignmentServiceScript::demoPayload(const QString& purpose) {
    nlohmann::json snapshots = nlohmann::json::array();
    // Only the first band's magnitude changes between snapshots: -3, -4, -5 and -6 dB. The other
    // values are the same in all four.
    for (int i = 0; i < 4; ++i)
        snapshots.push_back({{"frequenciesHz", {100.0, 1000.0, 10000.0}},
                             {"magnitudeDb", {-3.0 - i, 0.0, 2.0}},
                             {"phaseDeg", {40.0, 0.0, -90.0}},
                             {"coherence", {0.9, 0.9, 0.9}}});
    return {{"purpose", purpose.toStdString()}, {"export", {{"snapshots", snapshots}}}};
}

nlohmann::json AlignmentServiceScript::view(const QString& sessionId, const QString& status, int stage,
                                            std::optional<nlohmann::json> interrupt, nlohmann::json proposals) {
    nlohmann::json body = {{"sessionId", sessionId.toStdString()},
                           {"status", status.toStdString()},
                           {"stage", stage},
                           {"proposals", std::move(proposals)}};
    // Without an interrupt the key is absent, not null.
    if (interrupt) body["pendingInterrupt"] = std::move(*interrupt);
    return body;
}

nlohmann::json AlignmentServiceScript::interrupt(const QString& id, const QString& kind, std::optional<int> stage,
                                                 nlohmann::json extra) {
    // Starts from the extra keys and writes id, kind and stage over them, so the arguments win
    // over equal names in extra.
    nlohmann::json body = std::move(extra);
    body["id"] = id.toStdString();
    body["kind"] = kind.toStdString();
    if (stage) body["stage"] = *stage;
    return body;
}

nlohmann::json AlignmentServiceScript::error(const QString& code, const QString& messagePt) {
    return {{"code", code.toStdString()}, {"messagePt", messagePt.toStdString()}};
}

ScriptedAnswer AlignmentServiceScript::refusal(int status, const QString& message, nlohmann::json errors,
                                               bool asTitle) {
    return ScriptedAnswer::json(status, {{asTitle ? "title" : "detail", message.toStdString()},
                                         {"errors", std::move(errors)}});
}

ScriptedAnswer AlignmentServiceScript::unauthorized(std::optional<QString> code) {
    // Without a code the errors list is still sent, but empty.
    nlohmann::json errors = nlohmann::json::array();
    if (code) errors.push_back(error(*code, "token"));
    return refusal(401, "unauthorized", errors);
}

ScriptedAnswer AlignmentServiceScript::updateRequired(int minimumBuild) {
    return ScriptedAnswer::json(426, {{"code", "app_update_required"},
                                      {"minimum_build", minimumBuild},
                                      {"update_url", nullptr},
                                      {"platform", "windows"}});
}

}  // namespace quorvalen::testing
