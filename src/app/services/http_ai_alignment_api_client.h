#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "core/http/http_message.h"
#include "core/time/scheduler.h"
#include "services/ai_alignment_api_client.h"

namespace quorvalen {

class AppIdentityClient;

// The signed-in account's ID token, refreshed when asked; nothing when nobody is signed in.
using IdTokenSource = std::function<QCoro::Task<std::optional<QString>>(bool forceRefresh)>;

// The text of a request to the alignment service that ran out of time, in the current language.
QString backendTimedOutText();

// The alignment service over HTTPS JSON, through the identity client. Each attempt asks for its
// own token and gets 30 s; a 401 is retried once with a refreshed token unless the service
// reports "TOKEN_AUSENTE". Neither tokens nor bodies are logged.
class HttpAiAlignmentApiClient final : public AiAlignmentApiClient {
public:
    static constexpr Millis kAttemptTimeout{30000};

    HttpAiAlignmentApiClient(QString baseUrl, IdTokenSource idTokenSource, Scheduler& scheduler);
    ~HttpAiAlignmentApiClient() override;

    QCoro::Task<AlignmentSessionView> createSession(SessionCreation creation) override;
    QCoro::Task<AlignmentSessionView> submitMeasurements(QString sessionId, nlohmann::ordered_json payload) override;
    QCoro::Task<AlignmentSessionView> resume(QString sessionId, SessionResume answer) override;
    QCoro::Task<AlignmentSessionView> getSession(QString sessionId) override;
    QCoro::Task<nlohmann::json> getDemoPayload(QString sessionId, QString purpose) override;
    QCoro::Task<void> submitOutcome(QString sessionId, nlohmann::json outcome) override;
    QCoro::Task<RemoteTransducerCatalog> fetchTransducers() override;
    QCoro::Task<bool> ping() override;
    void close() override;

    // The base URL with one trailing "/" cut and the path appended.
    static QUrl addressOf(const QString& baseUrl, const QString& path);
    // An answer's body as UTF-8 (malformed sequences replaced), then JSON of bounded depth; anything
    // but an object is {}.
    static nlohmann::json bodyObject(const QByteArray& bytes);

private:
    struct Answer {
        int status = 0;
        nlohmann::json body;
    };
    using Accepts = bool (*)(int status);

    QUrl sessionAddress(const QString& sessionId, const QString& rest) const;
    QCoro::Task<HttpHeaders> headersFor(bool forceRefresh);
    QCoro::Task<HttpResult> attempt(HttpRequest request, bool forceRefresh);
    QCoro::Task<Answer> send(HttpRequest request);
    // The accepted answer's object; any other status fails with the answer's message and errors.
    QCoro::Task<nlohmann::json> call(HttpRequest request, Accepts accepts);

    QString baseUrl_;
    IdTokenSource idTokenSource_;
    Scheduler& scheduler_;
    std::unique_ptr<AppIdentityClient> identityClient_;
};

}  // namespace quorvalen
