#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace quorvalen {

class MutableSignal;

// Header fields in the order they were set; names compare without regard to case.
class HttpHeaders {
public:
    // Replaces every field of the same name.
    void set(const QByteArray& name, const QByteArray& value);
    void remove(const QByteArray& name);
    std::optional<QByteArray> value(const QByteArray& name) const;
    bool contains(const QByteArray& name) const { return value(name).has_value(); }
    const QList<QPair<QByteArray, QByteArray>>& fields() const { return fields_; }
    bool isEmpty() const { return fields_.isEmpty(); }

private:
    QList<QPair<QByteArray, QByteArray>> fields_;
};

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    // When fired, the transfer is abandoned and the send or body read fails.
    std::shared_ptr<MutableSignal> abort;
};

// The body of a response, pulled from the transport when first read.
class HttpBody {
public:
    virtual ~HttpBody() = default;
    // The whole body; later calls give the same bytes. A transfer that breaks off throws HttpNetworkError.
    virtual QCoro::Task<QByteArray> readAll() = 0;
    // True once a read has begun.
    virtual bool readStarted() const = 0;

    // A body that is already at hand.
    static std::shared_ptr<HttpBody> of(QByteArray bytes);
};

// A response as it arrives: the head, with the body still to be read.
struct HttpResponse {
    int status = 0;
    QByteArray reasonPhrase;
    HttpHeaders headers;
    std::optional<qint64> contentLength;
    bool isRedirect = false;
    bool persistentConnection = true;
    HttpRequest request;
    std::shared_ptr<HttpBody> body;
};

// A response read to its end.
struct HttpResult {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
};

}  // namespace quorvalen
