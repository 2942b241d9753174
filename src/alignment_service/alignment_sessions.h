#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace quorvalen::alignment_service {

struct ServiceRequest {
    QByteArray method;
    QByteArray path;
    QByteArray query;
    QByteArray authorization;  // the "Authorization" header as sent
    QByteArray body;
    QString account;  // the account the checked token signs in; empty until it is taken
};

// What the ID token of a request was found to be; "unchecked" when the sign-in service could not be asked.
enum class TokenVerdict { missing, refused, unchecked, accepted };

// A checked token: its verdict and, when accepted, the account it signs in.
struct CheckedToken {
    TokenVerdict verdict = TokenVerdict::missing;
    QString account;
};

struct ServiceReply {
    int status = 200;
    std::optional<nlohmann::json> body;  // none: an empty body
};

// The alignment service's contract: sessions and their steps, the proposals computed from the
// measurements sent, demo payloads and the contract's errors; and, as the app's backend on this machine,
// the update question (never an update) and the erasure of an account's sessions. Each session is one JSON
// file in the data folder, written whole after every change, so a failed request never loses a session; a
// session belongs to the account that made it.
class AlignmentSessions {
public:
    static constexpr qsizetype kMaxBodyBytes = 8 * 1024 * 1024;

    explicit AlignmentSessions(QString dataFolder);

    // The bearer token of the "Authorization" header; empty when there is none.
    static QString bearerToken(const ServiceRequest& request);
    // Whether the request needs a checked token (everything but the health check and the update question).
    static bool needsToken(const ServiceRequest& request) {
        return request.path != "/health" && request.path != "/v1/app-version";
    }
    // Answers the request whose token was checked to the given verdict.
    ServiceReply handle(const ServiceRequest& request, TokenVerdict token);

private:
    struct Session;
    ServiceReply route(const ServiceRequest& request, TokenVerdict token);
    ServiceReply create(const nlohmann::json& body, const QString& account);
    ServiceReply erase(const QString& account);
    ServiceReply measurements(Session& session, const nlohmann::json& body);
    ServiceReply resume(Session& session, const nlohmann::json& body);
    ServiceReply demoPayload(const Session& session, const QString& purpose) const;
    ServiceReply outcome(Session& session, const nlohmann::json& body);
    // Whether the sum measured with the asked ways inverted proves the inversion; none when the
    // confirmation is malformed or inverts other ways than the report asked for.
    static std::optional<bool> confirmInversion(const Session& session, const nlohmann::json& report,
                                                const nlohmann::json& confirmation);

    std::optional<Session> load(const QString& id) const;
    bool save(const Session& session) const;
    QString pathOf(const QString& id) const;

    QString folder_;
};

}  // namespace quorvalen::alignment_service
