/*
 * Sends one POST and turns the network reply into either a status with a body or a
 * CloudRestNoAnswer. HTTP error codes count as answers and go back to the caller to judge. The
 * body size is checked while data arrives and again after reading, and a wait beyond the limit
 * aborts the reply.
 */
#include "cloud_core/cloud_rest.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <memory>

namespace quorvalen::plugins {

QCoro::Task<CloudRestAnswer> postToCloud(QNetworkAccessManager& network, CloudRestRequest request,
                                         std::chrono::milliseconds limit) {
    // The request is taken by value, so it lives in the coroutine across the wait; the network
    // manager is a reference and must outlive it.
    QNetworkRequest message(request.url);
    message.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    for (const auto& [name, value] : request.headers) message.setRawHeader(name, value);
    // A redirect comes back as its own 3xx answer instead of being followed.
    message.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Deletion is deferred to the event loop, since the coroutine can resume from inside one of
    // the reply's own signals.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(network.post(message, request.body),
                                                                         [](QNetworkReply* r) { r->deleteLater(); });
    QPointer<QNetworkReply> guard = reply.get();
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [guard](qint64 received, qint64) {
        if (guard && received > kCloudRestBodyLimit) guard->abort();
    });
    const bool finished = co_await qCoro(reply.get()).waitForFinished(limit);
    if (!finished) {
        reply->abort();
        throw CloudRestNoAnswer("no answer in time");
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Past the time check, a cancelled reply stems from the size check above, so this test comes
    // before the status, which may already be set.
    if (reply->error() == QNetworkReply::OperationCanceledError) throw CloudRestNoAnswer("answer too large");
    // Without an HTTP status no response head arrived, as when the host is not found.
    if (!status.isValid()) throw CloudRestNoAnswer(reply->errorString().toStdString());
    CloudRestAnswer answer;
    answer.status = status.toInt();
    answer.body = reply->readAll();
    if (answer.body.size() > kCloudRestBodyLimit) throw CloudRestNoAnswer("answer too large");
    co_return answer;
}

}  // namespace quorvalen::plugins
