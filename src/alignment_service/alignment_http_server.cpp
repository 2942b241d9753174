#include "alignment_http_server.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>

namespace quorvalen::alignment_service {

namespace {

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

AlignmentHttpServer::AlignmentHttpServer(std::unique_ptr<AlignmentSessions> sessions) : sessions_(std::move(sessions)) {
    server_.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        ServiceRequest asked{methodName(request.method()), request.url().path(QUrl::FullyEncoded).toUtf8(),
                             request.url().query(QUrl::FullyEncoded).toUtf8(), request.value("Authorization"),
                             request.body()};
        const ServiceReply reply = sessions_->handle(asked);
        const auto status = static_cast<QHttpServerResponder::StatusCode>(reply.status);
        if (!reply.body) {
            responder.write(status);
            return;
        }
        responder.write(QByteArray::fromStdString(reply.body->dump()), "application/json", status);
    });
}

quint16 AlignmentHttpServer::listen(quint16 port) { return server_.listen(QHostAddress::LocalHost, port); }

}  // namespace quorvalen::alignment_service
