/*
 * Rebuilds lines from bytes that arrive in arbitrary pieces, and judges when collected lines form
 * a whole reply. feed() hands each ended piece to endLine(), which joins it to the beginning kept
 * in buffer_; what has no end yet waits there for the next call. The closing test looks at the
 * last line and, for a split mark, the one before.
 */
#include "screens/device_control/services/at_frame_cutter.h"

#include <QRegularExpression>

#include "screens/device_control/codec/protocol_codec.h"

namespace quorvalen {

void AtFrameCutter::reset() {
    buffer_.clear();
    dropping_ = false;
    overflows_ = 0;
}

void AtFrameCutter::endLine(const char* piece, qsizetype size, QStringList& lines) {
    // With 4000 bytes buffered, a piece of 96 is kept and one of 97 drops the line. A line already
    // being dropped was counted in feed(), so its end only lifts the flag.
    if (dropping_ || buffer_.size() + size > kMaxLineBytes) {
        if (!dropping_) ++overflows_;
        dropping_ = false;
        buffer_.clear();
        return;
    }
    QString line = std::move(buffer_);
    buffer_ = QString();
    line += QLatin1String(piece, size);
    qsizetype start = 0;
    while (start < line.size() && line.at(start) == QChar(0)) ++start;
    // CR LF yields one line, because the LF ends an empty piece and nothing is added.
    if (start < line.size()) lines << line.mid(start);
}

QStringList AtFrameCutter::feed(const QByteArray& bytes) {
    QStringList lines;
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] != '\r' && data[i] != '\n') continue;
        endLine(data + start, i - start, lines);
        start = i + 1;
    }
    const qsizetype rest = size - start;
    if (dropping_ || rest == 0) return lines;
    if (buffer_.size() + rest > kMaxLineBytes) {
        ++overflows_;
        dropping_ = true;
        buffer_.clear();
    } else {
        buffer_ += QLatin1String(data + start, rest);
    }
    return lines;
}

bool FullReadCollector::closes(const QString& line) { return ProtocolCodec::unwrapAt(line).endsWith(QStringLiteral("#$")); }

bool FullReadCollector::closesAfter(const QString& previous, const QString& line) {
    if (closes(line)) return true;
    return ProtocolCodec::unwrapAt(line) == QStringLiteral("$") && ProtocolCodec::unwrapAt(previous).endsWith('#');
}

void FullReadCollector::add(const QString& line) {
    closed_ = closesAfter(lines_.isEmpty() ? QString() : lines_.last(), line);
    lines_ << line;
}

bool FullReadCollector::isWholeReply(const QString& text) {
    static const QRegularExpression lineEnds(QStringLiteral("[\\r\\n]+"));
    const QStringList pieces = text.split(lineEnds, Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return false;
    return closesAfter(pieces.size() > 1 ? pieces[pieces.size() - 2] : QString(), pieces.last());
}

}  // namespace quorvalen
