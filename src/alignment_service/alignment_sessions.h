#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace quorvalen::alignment_service {

struct ServiceRequest {
    QByteArray method;
    QByteArray path;
    QByteArray query;
    QByteArray authorization;  // the "Authorization" header as sent
    QByteArray body;
};

struct ServiceReply {
    int status = 200;
    std::optional<nlohmann::json> body;  // none: an empty body
};

// The alignment service's contract: sessions and their steps, the proposals computed from the
// measurements sent, demo payloads and the contract's errors. Each session is one JSON file in the
// data folder, written whole after every change, so a failed request never loses a session.
class AlignmentSessions {
public:
    // Whether an ID token belongs to a signed-in account.
    using TokenCheck = std::function<bool(const QString& token)>;
    static constexpr qsizetype kMaxBodyBytes = 8 * 1024 * 1024;

    AlignmentSessions(QString dataFolder, TokenCheck tokens);

    ServiceReply handle(const ServiceRequest& request);

private:
    struct Session;
    ServiceReply route(const ServiceRequest& request);
    ServiceReply create(const nlohmann::json& body);
    ServiceReply measurements(Session& session, const nlohmann::json& body);
    ServiceReply resume(Session& session, const nlohmann::json& body);
    ServiceReply demoPayload(const Session& session, const QString& purpose) const;
    ServiceReply outcome(Session& session, const nlohmann::json& body);

    std::optional<Session> load(const QString& id) const;
    bool save(const Session& session) const;
    QString pathOf(const QString& id) const;

    QString folder_;
    TokenCheck tokens_;
};

}  // namespace quorvalen::alignment_service
