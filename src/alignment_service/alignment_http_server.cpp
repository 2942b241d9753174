/*
 * Takes each HTTP request off the Qt server, has its bearer token checked where one is needed, and
 * passes it to the sessions as plain values. The request handler starts a detached coroutine that
 * owns the copied request and the responder, waits for the check, and writes the reply.
 */
#include "alignment_http_server.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>

#include "core/async/detach.h"

namespace quorvalen::alignment_service {

namespace {

// The sessions compare methods as text; "OTHER" equals none of the names they look for.
QByteArray methodName(QHttpServerRequest::Method method) {
    switch (method) {
        case QHttpServerRequest::Method::Get: return "GET";
        case QHttpServerRequest::Method::Post: return "POST";
        case QHttpServerRequest::Method::Put: return "PUT";
        case QHttpServerRequest::Method::Delete: return "DELETE";
        case QHttpServerRequest::Method::Patch: return "PATCH";
        case QHttpServerRequest::Method::Head: return "HEAD";
        case QHttpServerRequest::Method::Options: return "OPTIONS";
        default: return "OTHER";
    }
}

}  // namespace

AlignmentHttpServer::AlignmentHttpServer(std::unique_ptr<AlignmentSessions> sessions, TokenCheck tokens)
    : sessions_(std::move(sessions)), tokens_(std::move(tokens)) {
    // No route is registered here, so requests arrive at this handler. The path stays
    // percent-encoded, which keeps an encoded slash inside an id from being taken for a separator.
    server_.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        ServiceRequest asked{methodName(request.method()), request.url().path(QUrl::FullyEncoded).toUtf8(),
                             request.url().query(QUrl::FullyEncoded).toUtf8(), request.value("Authorization"),
                             request.body()};
        detach(answer(std::move(asked), std::make_shared<QHttpServerResponder>(std::move(responder))),
               "alignment_http_server");
    });
}

QCoro::Task<void> AlignmentHttpServer::answer(ServiceRequest request, std::shared_ptr<QHttpServerResponder> responder) {
    // Taken before the wait: afterwards the server may be gone, and no member may be touched until
    // this has been looked at.
    const std::weak_ptr<int> alive = alive_;
    // The connection may close while the token is checked; then nothing is written.
    const QPointer<QTcpSocket> socket = responder->socket();
    CheckedToken checked;
    const QString token = AlignmentSessions::bearerToken(request);
    if (!token.isEmpty() && AlignmentSessions::needsToken(request)) {
        // Stays refused when the server was built without a token check.
        checked.verdict = TokenVerdict::refused;
        if (tokens_) checked = co_await tokens_(token);
        if (alive.expired()) co_return;
    }
    if (checked.verdict == TokenVerdict::accepted) request.account = checked.account;
    const ServiceReply reply = sessions_->handle(request, checked.verdict);
    // The request has been handled by now, so a change it made is stored even if the client has
    // left.
    if (!socket) co_return;
    const auto status = static_cast<QHttpServerResponder::StatusCode>(reply.status);
    if (!reply.body) {
        responder->write(status);
        co_return;
    }
    responder->write(QByteArray::fromStdString(reply.body->dump()), "application/json", status);
}

quint16 AlignmentHttpServer::listen(quint16 port) { return server_.listen(QHostAddress::LocalHost, port); }

}  // namespace quorvalen::alignment_service
