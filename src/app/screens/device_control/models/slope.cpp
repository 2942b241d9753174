/*
 * Derives a slope's steepness and its readable names from the wire text.
 */
#include "screens/device_control/models/slope.h"

namespace quorvalen {

// "24DBLKR" has two digits followed by "DB" and gives 24. Digits of other scripts do not count,
// and a number too large for int gives 0.
int Slope::dbPerOctave() const {
    int digits = 0;
    while (digits < wire_.size() && wire_.at(digits).isDigit() && wire_.at(digits).unicode() < 128) ++digits;
    if (digits == 0 || !wire_.mid(digits).startsWith(QLatin1String("DB"))) return 0;
    bool ok = false;
    const int value = wire_.left(digits).toInt(&ok);
    return ok ? value : 0;
}

// The ending decides the family; an unknown one returns the whole wire text.
QString Slope::familyLabel() const {
    if (isOff()) return QStringLiteral("Off");
    if (wire_.endsWith(QLatin1String("LKR"))) return QStringLiteral("Linkwitz-Riley");
    if (wire_.endsWith(QLatin1String("BTW"))) return QStringLiteral("Butterworth");
    if (wire_.endsWith(QLatin1String("BES"))) return QStringLiteral("Bessel");
    if (wire_.endsWith(QLatin1String("EX"))) return QStringLiteral("Elliptic");
    return wire_;
}

// "24DBLKR" becomes "Linkwitz-Riley 24 dB/oct".
QString Slope::label() const {
    if (isOff()) return QStringLiteral("Off");
    return familyLabel() + QLatin1Char(' ') + QString::number(dbPerOctave()) + QStringLiteral(" dB/oct");
}

}  // namespace quorvalen
