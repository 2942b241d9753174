/*
 * Recognises the part files of recorded sets by name and reads back the base name, part number and
 * start time that the name carries.
 */
#include "screens/kivo_dj/recording/set_names.h"

namespace quorvalen {

const QRegularExpression& partPattern() {
    // Part 1 has a single spelling, without a suffix: " parte 1" and numbers with a leading zero
    // do not match.
    static const QRegularExpression pattern(
        QStringLiteral("^(Set \\d{4}-\\d{2}-\\d{2} \\d{2}\\.\\d{2}(?: \\(\\d+\\))?)(?: parte ([2-9]|[1-9]\\d+))?\\.wav$"));
    return pattern;
}

std::optional<std::pair<QString, int>> partName(const QString& name) {
    const QRegularExpressionMatch match = partPattern().match(name);
    if (!match.hasMatch()) return std::nullopt;
    const QString number = match.captured(2);
    if (number.isEmpty()) return std::make_pair(match.captured(1), 1);
    // A number beyond the int range names no part the recorder writes.
    bool isInt = false;
    const int part = number.toInt(&isInt);
    if (!isInt) return std::nullopt;
    return std::make_pair(match.captured(1), part);
}

QString fileName(const QString& path) { return path.section(QLatin1Char('/'), -1); }

// Reads fixed columns, so the name must have matched partPattern. "Set 2024-05-17 21.30 (2)"
// becomes "2024-05-17T21:30:00"; the " (2)" is ignored.
QDateTime dateOf(const QString& baseName) {
    QString time = baseName.mid(15, 5);
    time.replace(time.indexOf(QLatin1Char('.')), 1, QLatin1Char(':'));
    const QString text = baseName.mid(4, 10) + QLatin1Char('T') + time + QStringLiteral(":00");
    QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    date.setTimeSpec(Qt::LocalTime);
    return date;
}

}  // namespace quorvalen
