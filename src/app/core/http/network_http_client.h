#pragma once

#include <QNetworkAccessManager>
#include <memory>

#include "core/http/http_client.h"

namespace quorvalen {

// The plain client over QNetworkAccessManager. Its replies live until their bodies are dropped;
// closing it refuses later sends.
class NetworkHttpClient final : public HttpClient {
public:
    NetworkHttpClient();
    ~NetworkHttpClient() override;

    QCoro::Task<HttpResponse> send(HttpRequest request) override;
    void close() override { closed_ = true; }

private:
    std::unique_ptr<QNetworkAccessManager> manager_;
    bool closed_ = false;
};

}  // namespace quorvalen
