/*
 * Strips the AT wrapper from reply lines and splits bodies into items and numbers. The wrapper
 * test and the unwrapping share one pattern, so a line that passes the test also loses its
 * wrapper.
 */
#include "screens/device_control/codec/reply_text.h"

#include <QRegularExpression>
#include <cmath>

namespace quorvalen::reply_text {

namespace {

QString withoutLeadingControls(const QString& text) {
    // Goes further than trimmed(), which leaves controls such as 0x00 in place.
    qsizetype start = 0;
    while (start < text.size() && text.at(start).unicode() <= 0x20) ++start;
    return text.mid(start);
}

const QRegularExpression& atPrefix() {
    static const QRegularExpression pattern(QStringLiteral("\\AAT\\+LESEND=\\d+,"));
    return pattern;
}

}  // namespace

QString unwrapAt(const QString& reply) {
    QString text = withoutLeadingControls(reply).trimmed();
    const QRegularExpressionMatch match = atPrefix().match(text);
    if (match.hasMatch()) text = text.mid(match.capturedLength());
    return text.trimmed();
}

bool hasAtWrapper(const QString& line) { return atPrefix().match(withoutLeadingControls(line)).hasMatch(); }

QStringList splitValues(const QString& body) {
    QStringList items = body.split(QLatin1Char('!'));
    for (QString& item : items) item = item.trimmed();
    // "1!!2!" keeps its empty middle item, so positions hold; an empty body gives no items.
    if (!items.isEmpty() && items.last().isEmpty()) items.removeLast();
    return items;
}

std::optional<double> finiteNumber(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace quorvalen::reply_text
