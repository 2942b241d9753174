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

bool FullReadCollector::isWholeReply(const QString& text) {
    static const QRegularExpression lineEnds(QStringLiteral("[\\r\\n]+"));
    const QStringList pieces = text.split(lineEnds, Qt::SkipEmptyParts);
    return !pieces.isEmpty() && closes(pieces.last());
}

}  // namespace quorvalen
