#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

#include "core/http/http_message.h"
#include "core/time/scheduler.h"

namespace quorvalen {

// An HTTP client: one send that gives the response head, the other methods built on it.
// Transport failures throw HttpNetworkError, unusable addresses HttpUnusableAddress; a status is
// never an error here. Clients add no time-out of their own.
class HttpClient {
public:
    virtual ~HttpClient() = default;

    virtual QCoro::Task<HttpResponse> send(HttpRequest request) = 0;
    virtual void close() = 0;

    QCoro::Task<HttpResponse> get(QUrl url, HttpHeaders headers = {});
    QCoro::Task<HttpResponse> post(QUrl url, HttpHeaders headers, QByteArray body);
    QCoro::Task<HttpResponse> deleteResource(QUrl url, HttpHeaders headers = {});
};

using HttpClientFactory = std::function<std::unique_ptr<HttpClient>()>;

// The ambient override: while one is installed every plain client is made by it (tests send
// everything to a local server this way). An empty factory removes it.
void setHttpClientOverride(HttpClientFactory factory);
bool hasHttpClientOverride();

// A plain client: the override's when one is installed, else one over QNetworkAccessManager.
std::unique_ptr<HttpClient> makeHttpClient();

// Sends and reads the whole body within the limit on the scheduler; past it the transfer is
// abandoned and HttpTimeout thrown.
QCoro::Task<HttpResult> fetchWithin(HttpClient& client, HttpRequest request, Scheduler& scheduler, Millis limit);

}  // namespace quorvalen
