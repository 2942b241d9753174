#pragma once

#include <QString>

namespace quorvalen {

// The value rounded to that many decimals, halves away from zero.
double roundedToDecimals(double value, int decimals);
// The rounded value written with exactly that many decimals and "." as the decimal mark; never "-0.0".
QString fixedDecimals(double value, int decimals);

}  // namespace quorvalen
