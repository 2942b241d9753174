#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace quorvalen {

// A single-subscriber stream of PCM byte chunks: chunks, at most one error, then done.
// Nothing is delivered after close().
class ByteChunkStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isClosed() const { return closed_; }
    void add(const QByteArray& bytes) {
        if (!closed_) emit chunk(bytes);
    }
    void addError(const QString& message) {
        if (!closed_) emit error(message);
    }
    void close() {
        if (closed_) return;
        closed_ = true;
        emit done();
    }

signals:
    void chunk(const QByteArray& bytes);
    void error(const QString& message);
    void done();

private:
    bool closed_ = false;
};

}  // namespace quorvalen
