/*
 * Builds the verb methods on send(), chooses which client implementation to create, and bounds a
 * whole exchange by time. The verb methods just fill an HttpRequest and pass it on; get() leaves
 * the request's method at its default.
 */
#include "core/http/http_client.h"

#include "core/async/capture_signal.h"
#include "core/http/http_errors.h"
#include "core/http/network_http_client.h"

namespace quorvalen {

namespace {

// A function-local static is built on first use, so an override can be installed regardless of
// static initialisation order.
HttpClientFactory& ambientOverride() {
    static HttpClientFactory factory;
    return factory;
}

}  // namespace

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, HttpHeaders headers) {
    HttpRequest request;
    request.url = std::move(url);
    request.headers = std::move(headers);
    auto sending = send(std::move(request));
    co_return co_await std::move(sending);
}

QCoro::Task<HttpResponse> HttpClient::post(QUrl url, HttpHeaders headers, QByteArray body) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.body = std::move(body);
    auto sending = send(std::move(request));
    co_return co_await std::move(sending);
}

QCoro::Task<HttpResponse> HttpClient::deleteResource(QUrl url, HttpHeaders headers) {
    HttpRequest request;
    request.method = "DELETE";
    request.url = std::move(url);
    request.headers = std::move(headers);
    auto sending = send(std::move(request));
    co_return co_await std::move(sending);
}

void setHttpClientOverride(HttpClientFactory factory) { ambientOverride() = std::move(factory); }

bool hasHttpClientOverride() { return static_cast<bool>(ambientOverride()); }

std::unique_ptr<HttpClient> makeHttpClient() {
    // An empty factory, or one that returns null, falls through to the network client.
    if (const HttpClientFactory& factory = ambientOverride())
        if (auto client = factory()) return client;
    return std::make_unique<NetworkHttpClient>();
}

QCoro::Task<HttpResult> fetchWithin(HttpClient& client, HttpRequest request, Scheduler& scheduler, Millis limit) {
    // Both are shared with the timer's callback, so they live as long as either side needs them.
    auto abort = std::make_shared<MutableSignal>();
    auto timedOut = std::make_shared<bool>(false);
    request.abort = abort;
    // The flag is set before cancel(), because the handler below reads it to tell a time-out from
    // other failures.
    TimerHandle timer = scheduler.singleShot(limit, [abort, timedOut] {
        *timedOut = true;
        abort->cancel();
    });
    try {
        auto sending = client.send(std::move(request));
        HttpResponse response = co_await std::move(sending);
        // The timer is still running here, so the limit covers the body as well as the head.
        auto reading = response.body->readAll();
        QByteArray body = co_await std::move(reading);
        timer.cancel();
        co_return HttpResult{response.status, response.headers, std::move(body)};
    } catch (...) {
        timer.cancel();
        // Once the timer has fired, whatever the transport threw is replaced by HttpTimeout.
        if (!*timedOut) throw;
    }
    throw HttpTimeout("no complete answer within " + std::to_string(limit.count()) + " ms");
}

}  // namespace quorvalen
