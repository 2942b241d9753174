/*
 * Converts between system clock times and ISO-8601 text at microsecond resolution. Writing and
 * reading split a time into whole milliseconds or seconds for QDateTime and handle the finer
 * digits themselves, so what kivoIsoUtc writes, parseKivoIsoTime reads back to the same
 * microsecond.
 */
#include "screens/kivo_dj/services/kivo_utc_time.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace quorvalen {

KivoClock kivoSystemClock() {
    return [] { return std::chrono::system_clock::now(); };
}

QString kivoIsoUtc(KivoTime time) {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(time.time_since_epoch()).count();
    // Rounds down for times before 1970 too, so that the rest is 0 to 999: -1 microsecond gives -1
    // millisecond and 999 extra, written as 23:59:59.999999.
    const long long millis = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
    const int extraMicros = int(micros - millis * 1000);
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::utc());
    QString text = at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (extraMicros != 0) text += QStringLiteral("%1").arg(extraMicros, 3, 10, QLatin1Char('0'));
    return text + QLatin1Char('Z');
}

std::optional<KivoTime> parseKivoIsoTime(const QString& text) {
    static const QRegularExpression shape(QStringLiteral(
        R"(^(\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}(?::\d{2})?)(?:[.,](\d{1,6}))?(Z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QRegularExpressionMatch match = shape.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    QString base = match.captured(1);
    base.replace(QLatin1Char(' '), QLatin1Char('T'));
    QString zone = match.captured(3);
    // QDateTime gets the offset with a colon: "+0130" becomes "+01:30" and "+01" becomes "+01:00".
    if (zone.size() == 5) zone.insert(3, QLatin1Char(':'));
    if (zone.size() == 3) zone += QStringLiteral(":00");
    const QDateTime at = QDateTime::fromString(base + zone, Qt::ISODate);
    // The shape lets through impossible dates such as month 13; they end here.
    if (!at.isValid()) return std::nullopt;
    // Padded on the right, as these are decimal places: ".5" becomes 500000 microseconds, and no
    // fraction becomes 0.
    const QString fraction = match.captured(2).leftJustified(6, QLatin1Char('0'));
    const long long micros = at.toMSecsSinceEpoch() * 1000 + fraction.toLongLong();
    return KivoTime(std::chrono::microseconds(micros));
}

}  // namespace quorvalen
