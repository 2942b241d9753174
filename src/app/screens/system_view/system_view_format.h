#pragma once

#include <QString>

namespace quorvalen {

// The number texts of the system view in a locale's conventions (decimal mark and minus sign), no
// grouping, halves rounded away from zero.
class SystemViewFormat {
public:
    // A language tag such as "pt-BR", or its underscore form.
    explicit SystemViewFormat(const QString& localeName);

    // "-3.50 dB"
    QString gain(double db) const;
    // "1.25 ms"
    QString delay(double ms) const;
    // "80 Hz" below 1000 Hz (tested before rounding), "2.5 kHz" from there.
    QString frequency(double hz) const;
    // "343 mm · 0.34 m"
    QString distance(double mm) const;
    // The number with that many decimals, in the locale's marks.
    QString fixed(double value, int decimals) const;

private:
    QString twoDecimals(double value) const;
    QString upToTwoDecimals(double value) const;
    QString whole(double value) const;
    QString localized(QString text) const;

    QString decimalPoint_;
    QString minus_;
};

}  // namespace quorvalen
