#include "screens/device_control/services/at_frame_cutter.h"

#include <QRegularExpression>

#include "screens/device_control/codec/protocol_codec.h"

namespace quorvalen {

QStringList AtFrameCutter::feed(const QByteArray& bytes) {
    buffer_ += QString::fromLatin1(bytes);
    QStringList lines;
    while (true) {
        const qsizetype cr = buffer_.indexOf(QLatin1Char('\r'));
        const qsizetype lf = buffer_.indexOf(QLatin1Char('\n'));
        qsizetype end = cr < 0 ? lf : (lf < 0 ? cr : std::min(cr, lf));
        if (end < 0) break;
        QString line = buffer_.left(end);
        buffer_.remove(0, end + 1);
        qsizetype start = 0;
        while (start < line.size() && line.at(start) == QChar(0)) ++start;
        line.remove(0, start);
        if (!line.isEmpty()) lines << line;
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
