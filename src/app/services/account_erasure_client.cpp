/*
 * Sends the request that erases the user's account and repeats it after failures that may pass.
 * requestErasure runs the loop, and sendOnce makes one attempt, turning an unusable address, a
 * time-out, a network failure, a closed client or a refusing status into one exception type. The
 * loop decides on that exception's optional status alone. The HTTP client is created on the first
 * attempt and reused by later ones.
 */
#include "services/account_erasure_client.h"

#include <QDebug>

#include "core/http/http_client.h"
#include "core/http/http_errors.h"
#include "services/ai_backend_settings_service.h"
#include "services/app_identity_client.h"

namespace quorvalen {

AccountErasureException::AccountErasureException(std::optional<int> status, std::optional<QString> cause)
    : std::runtime_error("account erasure failed"), status_(status), cause_(std::move(cause)) {}

QString AccountErasureException::text() const {
    return QString("AccountErasureException(status: %1, cause: %2)")
        .arg(status_ ? QString::number(*status_) : QString("null"), cause_ ? *cause_ : QString("null"));
}

AccountErasureClient::AccountErasureClient(Scheduler& scheduler, BaseUrlSource baseUrl)
    : scheduler_(scheduler), baseUrl_(std::move(baseUrl)) {}

AccountErasureClient::~AccountErasureClient() = default;

HttpClient& AccountErasureClient::client() {
    if (!client_) client_ = std::make_unique<AppIdentityClient>();
    return *client_;
}

QCoro::Task<void> AccountErasureClient::sendOnce(QString idToken) {
    HttpRequest request;
    request.method = "DELETE";
    request.url = QUrl(AiBackendSettingsService::joinPath(baseUrl_ ? baseUrl_() : QString(), "/v1/me"));
    request.headers.set("Authorization", ("Bearer " + idToken).toUtf8());
    int status = 0;
    try {
        auto fetching = fetchWithin(client(), std::move(request), scheduler_, kRequestTimeout);
        status = (co_await std::move(fetching)).status;
    } catch (const HttpTimeout& error) {
        throw AccountErasureException(std::nullopt, QString::fromStdString(error.what()));
    } catch (const HttpNetworkError& error) {
        throw AccountErasureException(std::nullopt, QString::fromStdString(error.what()));
    } catch (const HttpUnusableAddress& error) {
        throw AccountErasureException(std::nullopt, QString::fromStdString(error.what()));
    } catch (const HttpClientClosed& error) {
        throw AccountErasureException(std::nullopt, QString::fromStdString(error.what()));
    }
    // 410 means the resource is gone, so an account that an earlier attempt already erased counts
    // as success.
    if ((status >= 200 && status <= 299) || status == 410) co_return;
    throw AccountErasureException(status, std::nullopt);
}

QCoro::Task<void> AccountErasureClient::requestErasure(QString idToken) {
    for (int attempt = 1;; ++attempt) {
        // A co_await is not allowed inside a catch handler, so the failure is copied out here and
        // the pause happens after the handler has ended. Other exception types leave the loop at
        // once, without a retry.
        std::optional<AccountErasureException> failure;
        try {
            co_await sendOnce(idToken);
            co_return;
        } catch (const AccountErasureException& error) {
            failure = error;
        }
        const bool retryable = !failure->status() || *failure->status() >= 500;
        if (!retryable || attempt == kAttempts) throw *failure;
        qWarning().noquote() << "account_erasure_retry: " + failure->text();
        // The third failure has already been thrown above, so the index is 0 (500 ms) or 1 (1 s)
        // and stays inside kPauses.
        co_await scheduler_.sleep(kPauses[attempt - 1]);
    }
}

}  // namespace quorvalen
