#pragma once

#include <QHostAddress>
#include <QHttpServer>
#include <memory>

#include "alignment_sessions.h"

namespace quorvalen::alignment_service {

// The sessions served over HTTP on a loopback address: every request, whatever its path, goes to
// AlignmentSessions, and its reply goes back as JSON.
class AlignmentHttpServer {
public:
    explicit AlignmentHttpServer(std::unique_ptr<AlignmentSessions> sessions);

    // The port listened on, 0 when it could not listen; 0 asks for any free port.
    quint16 listen(quint16 port);

private:
    std::unique_ptr<AlignmentSessions> sessions_;
    QHttpServer server_;
};

}  // namespace quorvalen::alignment_service
