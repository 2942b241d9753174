/*
 * Sends a request through QNetworkAccessManager and gives back the response once its head is in,
 * with the body left to be read later. send() starts the reply, ties its lifetime to a ReplyBody,
 * waits for the head and copies status and headers out; the body's readAll() then waits for the
 * rest. The reply can be deleted during either wait, so both coroutines hold it by QPointer and
 * test that after resuming. An HTTP error status is an ordinary response here, while a broken
 * transport becomes HttpNetworkError.
 */
#include "core/http/network_http_client.h"

#include <QCoro/QCoroFuture>
#include <QNetworkReply>
#include <QPointer>

#include "core/async/capture_signal.h"
#include "core/async/shared_completion.h"
#include "core/http/http_address.h"
#include "core/http/http_errors.h"
#include "utils/copy_of.h"

namespace quorvalen {

namespace {

// Errors below the content and protocol range are failures of the transport itself.
bool transportFailed(const QNetworkReply& reply) {
    // A 404 reports ContentNotFoundError (203), above ContentAccessDenied (201), so it does not
    // count; ConnectionRefusedError (1) does.
    const QNetworkReply::NetworkError error = reply.error();
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// Ends when the reply has its head (or finished, or went away).
QFuture<void> headArrived(QNetworkReply* reply) {
    SharedCompletion<void> head;
    auto arrived = [head]() mutable { head.complete(); };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, arrived);
    QObject::connect(reply, &QNetworkReply::finished, reply, arrived);
    QObject::connect(reply, &QObject::destroyed, arrived);
    // A reply that has already finished emits neither signal again, so the wait would hang without
    // this check.
    if (reply->isFinished()) head.complete();
    return head.future();
}

// Ends when the reply finished or went away.
QFuture<void> replyEnded(QNetworkReply* reply) {
    SharedCompletion<void> ended;
    auto end = [ended]() mutable { ended.complete(); };
    QObject::connect(reply, &QNetworkReply::finished, reply, end);
    // Qt clears QPointers before it emits destroyed, so a waiter woken by this finds its pointer
    // null.
    QObject::connect(reply, &QObject::destroyed, end);
    if (reply->isFinished()) ended.complete();
    return ended.future();
}

// Owns the reply: dropping the last reference to the body schedules the reply's deletion, read or
// not.
class ReplyBody final : public HttpBody {
public:
    explicit ReplyBody(QNetworkReply* reply) : reply_(reply) {}
    ~ReplyBody() override {
        if (reply_) reply_->deleteLater();
    }

    QCoro::Task<QByteArray> readAll() override {
        started_ = true;
        // Reading drains the reply, so later calls must be served from the kept bytes.
        if (bytes_) co_return copyOf(*bytes_);
        QPointer<QNetworkReply> reply = reply_;
        if (reply && !reply->isFinished()) {
            const QFuture<void> ended = replyEnded(reply.data());
            co_await ended;
        }
        if (!reply) throw HttpNetworkError("the connection went away");
        // A transfer can still break after send() has succeeded; that failure shows up here.
        if (transportFailed(*reply)) throw HttpNetworkError(reply->errorString().toStdString());
        bytes_ = reply->readAll();
        co_return copyOf(*bytes_);
    }
    bool readStarted() const override { return started_; }

private:
    QPointer<QNetworkReply> reply_;
    std::optional<QByteArray> bytes_;
    bool started_ = false;
};

}  // namespace

NetworkHttpClient::NetworkHttpClient() : manager_(std::make_unique<QNetworkAccessManager>()) {}

NetworkHttpClient::~NetworkHttpClient() = default;

QCoro::Task<HttpResponse> NetworkHttpClient::send(HttpRequest request) {
    if (closed_) throw HttpClientClosed("the HTTP client was closed");
    requireUsableAddress(request.url);
    QNetworkRequest outgoing(request.url);
    for (const auto& [name, value] : request.headers.fields()) outgoing.setRawHeader(name, value);
    QPointer<QNetworkReply> reply = manager_->sendCustomRequest(outgoing, request.method, request.body);
    // Made before the first wait, so that a throw further down also releases the reply.
    auto body = std::make_shared<ReplyBody>(reply.data());
    // abort() makes the reply finish with OperationCanceledError, which ends whichever wait is
    // running and then counts as a transport failure.
    if (request.abort)
        request.abort->cancelled().then(reply.data(), [reply] {
            if (reply) reply->abort();
        });

    const QFuture<void> head = headArrived(reply.data());
    co_await head;

    if (!reply) throw HttpNetworkError("the connection went away");
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The head wait also ends when the reply finishes without any head; the transport's own error
    // text is preferred when there is one.
    if (!status.isValid()) {
        if (transportFailed(*reply)) throw HttpNetworkError(reply->errorString().toStdString());
        throw HttpNetworkError("no status in the answer");
    }
    HttpResponse response;
    response.status = status.toInt();
    response.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    for (const auto& [name, value] : reply->rawHeaderPairs()) response.headers.set(name, value);
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // Stays empty when the server announces no length, as with a chunked body.
    if (length.isValid()) response.contentLength = length.toLongLong();
    response.isRedirect = response.status >= 300 && response.status < 400;
    // A missing Connection header counts as persistent; "Close" in any case does not.
    response.persistentConnection =
        response.headers.value("Connection").value_or(QByteArray()).compare("close", Qt::CaseInsensitive) != 0;
    response.request = std::move(request);
    response.body = std::move(body);
    co_return response;
}

}  // namespace quorvalen
