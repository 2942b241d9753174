#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

namespace quorvalen {

// The alignment service's client. Every failure of a request is an AiApiException.
class AiAlignmentApiClient {
public:
    virtual ~AiAlignmentApiClient() = default;

    // Reports the outcome of an applied plan; any 2xx status is success.
    virtual QCoro::Task<void> submitOutcome(QString sessionId, nlohmann::json outcome) = 0;
};

}  // namespace quorvalen
