#pragma once

#include <memory>

#include "core/http/http_client.h"

namespace quorvalen {

// The client of every backend request but the gate's own question: stamps the installation's
// identity headers and hands the body of a 426 answer to the process-wide update gate, then
// gives the caller the whole 426 answer as it came.
class AppIdentityClient final : public HttpClient {
public:
    // Over a plain client (the ambient override's when one is installed).
    AppIdentityClient();
    explicit AppIdentityClient(std::unique_ptr<HttpClient> inner);

    QCoro::Task<HttpResponse> send(HttpRequest request) override;
    void close() override { inner_->close(); }

private:
    std::unique_ptr<HttpClient> inner_;
};

}  // namespace quorvalen
