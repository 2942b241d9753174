/*
 * Formats a duration as minutes and seconds; minutes do not roll over into hours, so 4503 seconds
 * become 75:03.
 */
#include "utils/minutes_and_seconds.h"

#include <algorithm>

namespace quorvalen {

QString minutesAndSeconds(std::chrono::microseconds duration, int minuteDigits) {
    // The cast cuts toward zero, so 59.9 s counts as 59.
    const qint64 seconds = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(duration).count());
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, minuteDigits, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace quorvalen
