/*
 * Turns cursor values into read-out texts and a signal colour. The signed formats round first,
 * take the sign from the rounded number and then format its absolute value, so sign and digits
 * agree.
 */
#include "screens/landing/charts/cursor_texts.h"

#include <cmath>

#include "theme/quorvalen_theme.h"
#include "utils/landing_texts.h"

namespace quorvalen {

namespace {
const QString kMinus = QString(QChar(0x2212));

// Halves away from zero, as whole digits.
QString wholeNumber(double value) { return QString::number(static_cast<qlonglong>(std::round(value))); }
}  // namespace

QString decimal(int fractionDigits, double value) { return LandingTexts::decimalValue(fractionDigits, std::abs(value)); }

QString formatCursorFrequency(double hertz) {
    if (hertz < 1000.0) return wholeNumber(hertz) + QStringLiteral(" Hz");
    const double kilohertz = hertz / 1000.0;
    // 1234 Hz gives 1.23 kHz and 12340 Hz gives 12.3 kHz, with the locale's decimal mark.
    return decimal(kilohertz < 10.0 ? 2 : 1, kilohertz) + QStringLiteral(" kHz");
}

QString formatCursorMagnitude(double db) {
    // -0.04 rounds to negative zero, which is not below 0, so no minus sign is put before 0.0.
    const double rounded = std::round(db * 10.0) / 10.0;
    return (rounded < 0.0 ? kMinus : QString()) + decimal(1, rounded) + QStringLiteral(" dB");
}

QString formatCursorPhase(double degrees) {
    // -0.4 becomes a plain 0° in the same way, while 12.6 becomes +13°.
    const double rounded = std::round(degrees);
    const QString sign = rounded > 0.0 ? QStringLiteral("+") : rounded < 0.0 ? kMinus : QString();
    return sign + wholeNumber(std::abs(rounded)) + QStringLiteral("°");
}

QString formatCursorCoherence(double coherence) { return wholeNumber(coherence * 100.0) + QStringLiteral(" %"); }

QColor coherenceSignalColor(double coherence) {
    const SignalColors& colors = SignalColors::standard();
    // NaN fails both comparisons and gets the poor colour.
    if (coherence >= 0.8) return colors.coherenceGood;
    if (coherence >= 0.5) return colors.coherenceFair;
    return colors.coherencePoor;
}

}  // namespace quorvalen
