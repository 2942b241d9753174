/*
 * Turns numbers into display text with units. fixedDecimals gives plain text, and localized then
 * puts in the minus sign and decimal mark that the constructor read from the locale.
 */
#include "screens/system_view/system_view_format.h"

#include <QLocale>

#include "utils/fixed_decimals.h"

namespace quorvalen {

SystemViewFormat::SystemViewFormat(const QString& localeName) {
    // QLocale gets the underscore form: "pt-BR" becomes "pt_BR".
    const QLocale locale(QString(localeName).replace(QLatin1Char('-'), QLatin1Char('_')));
    decimalPoint_ = locale.decimalPoint();
    minus_ = locale.negativeSign();
}

QString SystemViewFormat::localized(QString text) const {
    if (text.startsWith(QLatin1Char('-'))) text.replace(0, 1, minus_);
    return text.replace(QLatin1Char('.'), decimalPoint_);
}

QString SystemViewFormat::twoDecimals(double value) const { return localized(fixedDecimals(value, 2)); }

QString SystemViewFormat::upToTwoDecimals(double value) const {
    QString text = fixedDecimals(value, 2);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return localized(text);
}

QString SystemViewFormat::fixed(double value, int decimals) const {
    return localized(fixedDecimals(value, decimals));
}

QString SystemViewFormat::whole(double value) const { return localized(fixedDecimals(value, 0)); }

QString SystemViewFormat::gain(double db) const { return twoDecimals(db) + QStringLiteral(" dB"); }

QString SystemViewFormat::delay(double ms) const { return twoDecimals(ms) + QStringLiteral(" ms"); }

QString SystemViewFormat::frequency(double hz) const {
    // 999.6 is still below the limit and reads "1000 Hz", while 1000 reads "1 kHz".
    if (hz >= 1000.0) return upToTwoDecimals(hz / 1000.0) + QStringLiteral(" kHz");
    return whole(hz) + QStringLiteral(" Hz");
}

QString SystemViewFormat::distance(double mm) const {
    return whole(mm) + QString::fromUtf8(" mm · ") + twoDecimals(mm / 1000.0) + QStringLiteral(" m");
}

}  // namespace quorvalen
