#pragma once

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QHttpServer>
#include <functional>
#include <memory>

#include "alignment_sessions.h"

class QHttpServerResponder;
class QTcpSocket;

namespace quorvalen::alignment_service {

// The sessions served over HTTP on a loopback address: every request that needs it has its ID token
// checked, then goes to AlignmentSessions with the account the token signs in, and its reply goes back as
// JSON once the check is done.
class AlignmentHttpServer {
public:
    // Checks a bearer token; never throws.
    using TokenCheck = std::function<QCoro::Task<CheckedToken>(QString token)>;

    AlignmentHttpServer(std::unique_ptr<AlignmentSessions> sessions, TokenCheck tokens);

    // The port listened on, 0 when it could not listen; 0 asks for any free port.
    quint16 listen(quint16 port);

private:
    QCoro::Task<void> answer(ServiceRequest request, std::shared_ptr<QHttpServerResponder> responder);

    std::unique_ptr<AlignmentSessions> sessions_;
    TokenCheck tokens_;
    QHttpServer server_;
    // Expires with the server, so an answer whose check outlives it writes nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace quorvalen::alignment_service
