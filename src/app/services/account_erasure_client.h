#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/time/scheduler.h"

namespace quorvalen {

class HttpClient;

// The backend refused the erasure (status) or gave no answer (cause).
class AccountErasureException : public std::runtime_error {
public:
    AccountErasureException(std::optional<int> status, std::optional<QString> cause);

    std::optional<int> status() const { return status_; }
    std::optional<QString> cause() const { return cause_; }
    // "AccountErasureException(status: 503, cause: null)"
    QString text() const;

private:
    std::optional<int> status_;
    std::optional<QString> cause_;
};

// Asks the backend to erase the signed-in user's server data: DELETE <base>/v1/me with the ID
// token, through the identity client (a 426 locks the app). Up to three attempts, 500 ms and 1 s
// apart, while the failure has no status or a status of 500 or more.
class AccountErasureClient {
public:
    static constexpr Millis kRequestTimeout{10'000};
    static constexpr int kAttempts = 3;
    // The pause after the first and the second failed attempt.
    static constexpr Millis kPauses[kAttempts - 1] = {Millis(500), Millis(1000)};
    using BaseUrlSource = std::function<QString()>;

    AccountErasureClient(Scheduler& scheduler, BaseUrlSource baseUrl);
    ~AccountErasureClient();

    QCoro::Task<void> requestErasure(QString idToken);

private:
    QCoro::Task<void> sendOnce(QString idToken);
    HttpClient& client();

    Scheduler& scheduler_;
    BaseUrlSource baseUrl_;
    std::unique_ptr<HttpClient> client_;
};

}  // namespace quorvalen
