/*
 * Talks to the alignment service in JSON over HTTP. Apart from ping(), the service calls build a
 * request and give it to call(), which judges the status. Below it, send() repeats a request after
 * a 401, and attempt() checks the address, gets a token through headersFor() and fetches under a
 * time limit. Failures these steps recognise come out as AiApiException with a text in the current
 * language. The calls share the base URL, the token source and one identity client, so the client
 * must outlive the tasks it returns.
 */
#include "services/http_ai_alignment_api_client.h"

#include <QDebug>
#include <QUrlQuery>

#include "core/http/http_address.h"
#include "core/http/http_client.h"
#include "core/http/http_errors.h"
#include "core/json/bounded_json.h"
#include "core/json/json_fields.h"
#include "l10n/app_localizations.h"
#include "screens/ai_alignment/models/model_json.h"
#include "services/ai_api_exception.h"
#include "services/ai_backend_settings_service.h"
#include "services/app_identity_client.h"

namespace quorvalen {

namespace {

QString signInAgainText() {
    return currentL10n().pick("Sign in again to use AI alignment.",
                              "Vuelve a iniciar sesión para usar la alineación con IA.",
                              "Entre novamente para usar o alinhamento com IA.");
}

QString sessionExpiredText() {
    return currentL10n().pick("Your session expired. Sign in again to carry on.",
                              "Tu sesión caducó. Vuelve a iniciar sesión para continuar.",
                              "Sua sessão expirou. Entre novamente para continuar.");
}

QString networkFailureText(const QString& detail) {
    return currentL10n().pick("Network failure: ", "Fallo de red: ", "Falha de rede: ") + detail;
}

QString versionNotAcceptedText() {
    return currentL10n().pick("This server does not accept this version of the app yet. Talk to Tolvar.",
                              "Este servidor aún no acepta esta versión de la app. Habla con Tolvar.",
                              "Este servidor ainda não aceita esta versão do app. Fale com a Tolvar.");
}

QString notConfiguredText() {
    return currentL10n().pick("No alignment service address is set up in this app, so nothing was sent.",
                              "Esta app no tiene configurada la dirección del servicio de alineación; no se envió nada.",
                              "Este app não tem o endereço do serviço de alinhamento configurado; nada foi enviado.");
}

QString backendErrorText() { return currentL10n().pick("Backend error", "Error del servidor", "Erro do servidor"); }

QString missingSessionIdText() {
    return currentL10n().pick("The server created the session but did not say which one. Try again.",
                              "El servidor creó la sesión pero no dijo cuál. Inténtalo de nuevo.",
                              "O servidor criou a sessão, mas não disse qual. Tente novamente.");
}

// The entries of "errors" that are objects; an "errors" that is not a list gives none.
QList<AiBoundaryError> errorsOf(const nlohmann::json& body) {
    QList<AiBoundaryError> errors;
    const nlohmann::json& list = jsonField(body, "errors");
    if (!list.is_array()) return errors;
    for (const nlohmann::json& entry : list) {
        if (!entry.is_object()) continue;
        // A field without usable text becomes an empty string, so the entry is kept with whatever
        // it does have.
        errors.append({jsonText(jsonField(entry, "code")).value_or(""),
                       jsonText(jsonField(entry, "messagePt")).value_or("")});
    }
    return errors;
}

bool hasCode(const QList<AiBoundaryError>& errors, const QString& code) {
    for (const AiBoundaryError& error : errors)
        if (error.code == code) return true;
    return false;
}

// Sets no headers: attempt() fills them in for each try, and ping() sets its own.
HttpRequest requestOf(const QByteArray& method, const QUrl& url, std::optional<std::string> body = std::nullopt) {
    HttpRequest request;
    request.method = method;
    request.url = url;
    if (body) request.body = QByteArray::fromStdString(*body);
    return request;
}

// These are the status rules handed to call(). createSession() takes 201 alone, so a 200 there is
// an error, while submitOutcome() takes 200 to 299, a 204 included.
bool isOk(int status) { return status == 200; }
bool isCreated(int status) { return status == 201; }
bool isSuccess(int status) { return status >= 200 && status <= 299; }

}  // namespace

HttpAiAlignmentApiClient::HttpAiAlignmentApiClient(QString baseUrl, IdTokenSource idTokenSource, Scheduler& scheduler)
    : baseUrl_(std::move(baseUrl)),
      idTokenSource_(std::move(idTokenSource)),
      scheduler_(scheduler),
      identityClient_(std::make_unique<AppIdentityClient>()) {}

// Defined here because the header only declares AppIdentityClient, and unique_ptr needs the
// complete type to delete it.
HttpAiAlignmentApiClient::~HttpAiAlignmentApiClient() = default;

// Never fails on bad content: a 502 with an HTML page gives {}, its fields then read as absent,
// and call() falls back to its general error text.
nlohmann::json HttpAiAlignmentApiClient::bodyObject(const QByteArray& bytes) {
    const std::string text = QString::fromUtf8(bytes).toStdString();
    nlohmann::json json = parseJsonOrDiscarded(text);
    if (json.is_discarded() || !json.is_object()) return nlohmann::json::object();
    return json;
}

QUrl HttpAiAlignmentApiClient::addressOf(const QString& baseUrl, const QString& path) {
    return QUrl(AiBackendSettingsService::joinPath(baseUrl, path));
}

// Only the id goes through pathSegment(); rest is appended as given, so it has to be a ready path
// such as "/resume" or empty.
QUrl HttpAiAlignmentApiClient::sessionAddress(const QString& sessionId, const QString& rest) const {
    return addressOf(baseUrl_, "/v1/sessions/" + AiBackendSettingsService::pathSegment(sessionId) + rest);
}

QCoro::Task<HttpHeaders> HttpAiAlignmentApiClient::headersFor(bool forceRefresh) {
    std::optional<QString> token;
    try {
        auto asking = idTokenSource_(forceRefresh);
        token = co_await std::move(asking);
    } catch (const AiApiException&) {
        // The token source's own status and text reach the caller unchanged; this handler has to
        // stay ahead of the general one, which puts the session-expired text in place of the
        // cause.
        throw;
    } catch (const std::exception& error) {
        qWarning().noquote() << "auth_token_failed: " + QString::fromUtf8(error.what());
        throw AiApiException(std::nullopt, sessionExpiredText());
    }
    // No token and an empty token both count as signed out, so a bare "Bearer " is never sent.
    if (!token || token->isEmpty()) throw AiApiException(std::nullopt, signInAgainText());
    HttpHeaders headers;
    headers.set("Content-Type", "application/json");
    headers.set("Authorization", "Bearer " + token->toUtf8());
    co_return headers;
}

// Takes the request by value, so that a try can fill in headers and give the request away while
// send() keeps its own for a second try.
QCoro::Task<HttpResult> HttpAiAlignmentApiClient::attempt(HttpRequest request, bool forceRefresh) {
    // An address that is not set up is said at once, before any token is asked for.
    try {
        requireUsableAddress(request.url);
    } catch (const HttpUnusableAddress&) {
        throw AiApiException(std::nullopt, notConfiguredText());
    }
    auto asking = headersFor(forceRefresh);
    // Replaces the whole header set, so headers put on the request earlier are lost and a second
    // try carries only its new token.
    request.headers = co_await std::move(asking);
    try {
        // The limit covers the fetch but not the wait for the token. A call that is tried twice
        // can therefore spend up to 60 s fetching, plus both token waits.
        auto fetching = fetchWithin(*identityClient_, std::move(request), scheduler_, kAttemptTimeout);
        // Awaited inside the try, since the failures of the fetch surface at the co_await and
        // would otherwise miss the handlers below.
        co_return co_await std::move(fetching);
    } catch (const HttpTimeout&) {
        throw AiApiException(std::nullopt, backendTimedOutText());
    } catch (const HttpNetworkError& error) {
        throw AiApiException(std::nullopt, networkFailureText(QString::fromUtf8(error.what())));
    }
}

QCoro::Task<HttpAiAlignmentApiClient::Answer> HttpAiAlignmentApiClient::send(HttpRequest request) {
    // Copied here because a 401 needs the same request again; the second try is its last use and
    // may move it.
    auto first = attempt(request, false);
    HttpResult result = co_await std::move(first);
    if (result.status == 401) {
        const QList<AiBoundaryError> errors = errorsOf(bodyObject(result.body));
        // Checked before the second try, so this case ends without asking for a refreshed token.
        if (hasCode(errors, "TOKEN_AUSENTE")) throw AiApiException(401, versionNotAcceptedText(), errors);
        auto second = attempt(std::move(request), true);
        result = co_await std::move(second);
        // A 401 followed by 200 is returned like a first success, and a 401 followed by 500 goes
        // on to call() as a 500. Only a second 401 is reported as an expired session.
        if (result.status == 401)
            throw AiApiException(401, sessionExpiredText(), errorsOf(bodyObject(result.body)));
    }
    co_return Answer{result.status, bodyObject(result.body)};
}

QCoro::Task<nlohmann::json> HttpAiAlignmentApiClient::call(HttpRequest request, Accepts accepts) {
    auto sending = send(std::move(request));
    const Answer answer = co_await std::move(sending);
    if (accepts(answer.status)) co_return answer.body;
    // "detail" wins over "title". An answer with only a title shows that title, and one with
    // neither, such as {}, shows the general backend error.
    std::optional<QString> message = jsonText(jsonField(answer.body, "detail"));
    if (!message) message = jsonText(jsonField(answer.body, "title"));
    throw AiApiException(answer.status, message.value_or(backendErrorText()), errorsOf(answer.body));
}

QString backendTimedOutText() {
    return currentL10n().pick("Timed out talking to the backend.", "Se agotó el tiempo de espera del servidor.",
                              "Tempo esgotado ao falar com o servidor.");
}

QCoro::Task<AlignmentSessionView> HttpAiAlignmentApiClient::createSession(SessionCreation creation) {
    auto calling = call(requestOf("POST", addressOf(baseUrl_, "/v1/sessions"), creation.toJson().dump()), isCreated);
    const nlohmann::json body = co_await std::move(calling);
    const nlohmann::json& id = jsonField(body, "sessionId");
    // The type is checked first because get<std::string>() throws on anything but a string. An id
    // of " abc " becomes "abc", while a numeric 42 or a missing id ends up empty and fails below.
    const QString sessionId = id.is_string() ? QString::fromStdString(id.get<std::string>()).trimmed() : QString();
    // The error keeps status 201: the service accepted the creation, but without an id no later
    // call can address the session.
    if (sessionId.isEmpty()) throw AiApiException(201, missingSessionIdText());
    AlignmentSessionView view;
    view.sessionId = sessionId;
    // The view is put together by hand here, unlike in the calls below. A new session starts in
    // this status whatever status the answer may carry.
    view.status = AlignmentSessionView::kAwaitingFirstMeasurement;
    view.acceptsStage3Alternatives = model_json::isTrue(body, "acceptsStage3Alternatives");
    view.acceptsSetBPolarityProbe = model_json::isTrue(body, "acceptsSetBPolarityProbe");
    view.acceptsDelayReadings = model_json::isTrue(body, "acceptsDelayReadings");
    view.adjustOutputGains = AlignmentSessionView::outputGainModeOf(body);
    co_return view;
}

// The parameters are taken by value so that they live in the coroutine frame across the waits. An
// ordered_json keeps its keys in insertion order, so dump() writes them as the caller added them,
// where plain json would sort them.
QCoro::Task<AlignmentSessionView> HttpAiAlignmentApiClient::submitMeasurements(QString sessionId,
                                                                                nlohmann::ordered_json payload) {
    auto calling = call(requestOf("POST", sessionAddress(sessionId, "/measurements"), payload.dump()), isOk);
    co_return AlignmentSessionView::fromJson(co_await std::move(calling));
}

QCoro::Task<AlignmentSessionView> HttpAiAlignmentApiClient::resume(QString sessionId, SessionResume answer) {
    auto calling = call(requestOf("POST", sessionAddress(sessionId, "/resume"), answer.toJson().dump()), isOk);
    co_return AlignmentSessionView::fromJson(co_await std::move(calling));
}

QCoro::Task<AlignmentSessionView> HttpAiAlignmentApiClient::getSession(QString sessionId) {
    auto calling = call(requestOf("GET", sessionAddress(sessionId, "")), isOk);
    co_return AlignmentSessionView::fromJson(co_await std::move(calling));
}

QCoro::Task<nlohmann::json> HttpAiAlignmentApiClient::getDemoPayload(QString sessionId, QString purpose) {
    QUrl url = sessionAddress(sessionId, "/demo-payload");
    QUrlQuery query;
    query.addQueryItem("purpose", purpose);
    // The query is set after the path is built, giving for example
    // "/v1/sessions/abc/demo-payload?purpose=x".
    url.setQuery(query);
    auto calling = call(requestOf("GET", url), isOk);
    co_return co_await std::move(calling);
}

// Only the status matters and the body is dropped, so an empty 204 answer succeeds.
QCoro::Task<void> HttpAiAlignmentApiClient::submitOutcome(QString sessionId, nlohmann::json outcome) {
    auto calling = call(requestOf("POST", sessionAddress(sessionId, "/outcome"), outcome.dump()), isSuccess);
    co_await std::move(calling);
}

QCoro::Task<RemoteTransducerCatalog> HttpAiAlignmentApiClient::fetchTransducers() {
    auto calling = call(requestOf("GET", addressOf(baseUrl_, "/v1/transducers")), isOk);
    co_return RemoteTransducerCatalog::fromJson(co_await std::move(calling));
}

// Goes round attempt() and so asks for no token, which lets it work when nobody is signed in. Any
// exception, a timeout included, becomes false, and so does any status other than 200.
QCoro::Task<bool> HttpAiAlignmentApiClient::ping() {
    try {
        HttpRequest request = requestOf("GET", addressOf(baseUrl_, "/health"));
        request.headers.set("Content-Type", "application/json");
        auto fetching = fetchWithin(*identityClient_, std::move(request), scheduler_, kAttemptTimeout);
        const HttpResult result = co_await std::move(fetching);
        co_return result.status == 200;
    } catch (...) {
        co_return false;
    }
}

void HttpAiAlignmentApiClient::close() { identityClient_->close(); }

// The function is taken by value, so the coroutine frame keeps it alive while its task runs; a
// coroutine lambda reads its captures from that object.
QCoro::Task<std::optional<RemoteTransducerCatalog>> loadTransducerCatalog(
    std::function<QCoro::Task<RemoteTransducerCatalog>()> fetch) {
    try {
        auto fetching = fetch();
        RemoteTransducerCatalog catalog = co_await std::move(fetching);
        // Applied before the catalog is returned, so a caller that has awaited this finds the
        // classes in place. A failed fetch never gets here and leaves the classes in use as they
        // were.
        TransducerCatalog::applyRemote(catalog.classes);
        co_return catalog;
    } catch (const std::exception& error) {
        qWarning().noquote() << "transducer_catalog_failed: " + QString::fromUtf8(error.what());
    } catch (...) {
        qWarning().noquote() << "transducer_catalog_failed: unknown failure";
    }
    co_return std::nullopt;
}

}  // namespace quorvalen
