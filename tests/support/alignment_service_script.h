#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>

#include "support/local_http_server.h"

namespace quorvalen::testing {

// The alignment service played on the local test server. Creations answer 201 with "s-1", "s-2", ...;
// each session answers its measurements and resume calls with its scripted views in order, and a
// re-read with the last view given. An answer queued on the server for a path (an error, a held or
// dropped answer) goes first.
class AlignmentServiceScript {
public:
    explicit AlignmentServiceScript(LocalHttpServer& server);

    // Keys added to every creation answer (e.g. "acceptsDelayReadings"); none by default, so
    // "adjustOutputGains" is absent.
    void setCreationFlags(nlohmann::json flags) { creationFlags_ = std::move(flags); }
    // The next creation answers 201 with a blank "sessionId" and opens no session.
    void createNextWithoutId() { blankIdsDue_ += 1; }
    // The views the session gives, in order, to measurements and resume calls.
    void scriptViews(const QString& sessionId, QList<nlohmann::json> views);
    void setDemoPayload(const QString& purpose, nlohmann::json payload) { demoPayloads_[purpose] = std::move(payload); }
    void setTransducers(nlohmann::json catalogue) { transducers_ = std::move(catalogue); }
    void setHealthy(bool healthy) { healthy_ = healthy; }

    QStringList createdSessionIds() const { return created_; }
    // The bodies the session received under an action ("measurements", "resume", "outcome").
    QList<nlohmann::json> bodiesOf(const QString& sessionId, const QString& action) const;
    int viewsLeft(const QString& sessionId) const;

    // The server path of a session, its id as one percent-encoded segment.
    static QByteArray sessionPath(const QString& sessionId, const QByteArray& rest = {});
    static nlohmann::json view(const QString& sessionId, const QString& status, int stage,
                               std::optional<nlohmann::json> interrupt = std::nullopt,
                               nlohmann::json proposals = nlohmann::json::object());
    static nlohmann::json interrupt(const QString& id, const QString& kind, std::optional<int> stage = std::nullopt,
                                    nlohmann::json extra = nlohmann::json::object());
    static nlohmann::json error(const QString& code, const QString& messagePt);
    // A demo payload of a round: four snapshots of three bands.
    static nlohmann::json demoPayload(const QString& purpose);
    // A refusal with "detail", or with "title" when asked, and "errors".
    static ScriptedAnswer refusal(int status, const QString& message, nlohmann::json errors = nlohmann::json::array(),
                                  bool asTitle = false);
    static ScriptedAnswer unauthorized(std::optional<QString> code = std::nullopt);
    static ScriptedAnswer updateRequired(int minimumBuild);

private:
    struct Session {
        nlohmann::json current;
        std::deque<nlohmann::json> views;
        QHash<QString, QList<nlohmann::json>> bodies;
    };
    std::optional<ScriptedAnswer> handle(const RecordedRequest& request);
    std::optional<ScriptedAnswer> handleSession(const RecordedRequest& request, const QString& id,
                                                const QString& action);
    Session& sessionOf(const QString& id);

    nlohmann::json creationFlags_ = nlohmann::json::object();
    int blankIdsDue_ = 0;
    int nextId_ = 1;
    QStringList created_;
    QHash<QString, Session> sessions_;
    QHash<QString, nlohmann::json> demoPayloads_;
    nlohmann::json transducers_ = {{"classes", nlohmann::json::array()}};
    bool healthy_ = true;
};

}  // namespace quorvalen::testing
