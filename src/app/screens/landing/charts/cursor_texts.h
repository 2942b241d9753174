#pragma once

#include <QColor>
#include <QString>

namespace quorvalen {

// The read-out card's number texts; decimals follow the current application locale.
// Below 1000 Hz whole hertz, else kHz with 2 decimals below 10 kHz and 1 from there.
QString formatCursorFrequency(double hertz);
// One decimal, the minus sign U+2212 below zero, never a plus sign.
QString formatCursorMagnitude(double db);
// Whole degrees with a sign on both sides of zero.
QString formatCursorPhase(double degrees);
// Whole percent followed by " %".
QString formatCursorCoherence(double coherence);
// Green from 0.8, amber from 0.5, red below.
QColor coherenceSignalColor(double coherence);
// The absolute value with exactly that many decimals in the locale's notation.
QString decimal(int fractionDigits, double value);

}  // namespace quorvalen
