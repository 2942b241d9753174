/*
 * Turns the side effects of an equalizer write into one log line, with the optional parts worded
 * by what is known.
 */
#include "screens/device_control/models/input_equalizer_finding.h"

namespace quorvalen {

QString InputEqualizerFinding::toString() const {
    QStringList changed;
    // The map keeps the bands in rising index order, whatever order they were recorded in.
    for (const auto& [index, change] : changes)
        changed << QStringLiteral("band %1 %2 -> %3").arg(index).arg(change.before).arg(change.after);
    QString text = QStringLiteral("sent ") + command + QStringLiteral(" for band ") + QString::number(band) +
                   QStringLiteral("; changed: ") + changed.join(QStringLiteral(", ")) + QStringLiteral("; given back: ") +
                   (givenBack ? (*givenBack ? QStringLiteral("true") : QStringLiteral("false"))
                              : QStringLiteral("not tried"));
    if (!changedOutside.isEmpty())
        text += QStringLiteral("; changed outside the equalizer: ") + changedOutside.join(QStringLiteral(", "));
    return text;
}

}  // namespace quorvalen
