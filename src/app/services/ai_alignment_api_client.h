#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>
#include <functional>
#include <optional>

#include "screens/ai_alignment/models/alignment_session_requests.h"
#include "screens/ai_alignment/models/alignment_session_view.h"
#include "screens/ai_alignment/models/transducer_catalog.h"

namespace quorvalen {

// The alignment service's client. Every failure of a request is an AiApiException; a failure
// while reading an accepted answer into a model passes as it came.
class AiAlignmentApiClient {
public:
    virtual ~AiAlignmentApiClient() = default;

    virtual QCoro::Task<AlignmentSessionView> createSession(SessionCreation creation) = 0;
    virtual QCoro::Task<AlignmentSessionView> submitMeasurements(QString sessionId, nlohmann::ordered_json payload) = 0;
    virtual QCoro::Task<AlignmentSessionView> resume(QString sessionId, SessionResume answer) = 0;
    virtual QCoro::Task<AlignmentSessionView> getSession(QString sessionId) = 0;
    virtual QCoro::Task<nlohmann::json> getDemoPayload(QString sessionId, QString purpose) = 0;
    // Reports the outcome of an applied plan; any 2xx status is success.
    virtual QCoro::Task<void> submitOutcome(QString sessionId, nlohmann::json outcome) = 0;
    virtual QCoro::Task<RemoteTransducerCatalog> fetchTransducers() = 0;
    // True exactly when the service answers its health check with 200; never fails.
    virtual QCoro::Task<bool> ping() = 0;
    virtual void close() = 0;
};

// Runs the fetch and applies its classes to the process-wide catalogue; any failure gives nothing
// and the current catalogue stays.
QCoro::Task<std::optional<RemoteTransducerCatalog>> loadTransducerCatalog(
    std::function<QCoro::Task<RemoteTransducerCatalog>()> fetch);

}  // namespace quorvalen
