#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <optional>

#include "alignment_sessions.h"

namespace quorvalen {
class Scheduler;
}

namespace quorvalen::alignment_service {

// The local Auth emulator that signs the users in: its loopback address and the project it serves.
struct AuthEmulatorAccess {
    QUrl base;  // "http://127.0.0.1:port"
    QString projectId;
    QString apiKey;

    // From the app's cloud options file; nothing unless it names an Auth emulator on a loopback host
    // and a project.
    static std::optional<AuthEmulatorAccess> fromOptionsFile(const QString& path);
};

// Checks a Firebase ID token as the Auth emulator issues it. Its tokens carry no signature, so the
// claims are checked here (issuer and audience of the served project, a subject, issued in the past,
// not expired) and the emulator is asked whether the token's account exists, is enabled and has not
// had its tokens revoked (accounts:lookup with the token).
class IdTokenVerifier {
public:
    IdTokenVerifier(AuthEmulatorAccess access, Scheduler& scheduler);

    QCoro::Task<CheckedToken> verify(QString token);

    // The token's subject when its claims hold for the project at the given time (seconds since the
    // epoch); nothing otherwise.
    static std::optional<QString> subjectOfClaims(const QByteArray& token, const QString& projectId, qint64 nowSeconds);

private:
    AuthEmulatorAccess access_;
    Scheduler& scheduler_;
};

}  // namespace quorvalen::alignment_service
