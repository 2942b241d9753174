/*
 * Writes signed tenths as text, with the decimal point and minus sign read from the locale once at
 * construction.
 */
#include "screens/device_control/input_equalizer/gain_label.h"

#include <QLocale>
#include <cstdlib>

namespace quorvalen {

GainLabel::GainLabel(const QString& localeName) {
    const QLocale locale(QString(localeName).replace(QLatin1Char('-'), QLatin1Char('_')));
    decimalPoint_ = locale.decimalPoint();
    minus_ = locale.negativeSign();
}

QString GainLabel::number(int tenths) const {
    // The sign is set aside first: -5 gives "-0.5", though its whole part 0 carries no sign.
    const int size = std::abs(tenths);
    const QString digits = QString::number(size / 10) + decimalPoint_ + QString::number(size % 10);
    if (tenths == 0) return digits;
    return (tenths > 0 ? QStringLiteral("+") : minus_) + digits;
}

QString GainLabel::withUnit(int tenths) const { return number(tenths) + QStringLiteral(" dB"); }

}  // namespace quorvalen
