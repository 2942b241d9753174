/*
 * Rounds by scaling with a power of ten before formatting.
 */
#include "utils/fixed_decimals.h"

#include <cmath>

namespace quorvalen {

double roundedToDecimals(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    // -0.04 to one decimal rounds to -0.0, which equals 0.0 and so loses its sign.
    return rounded == 0.0 ? 0.0 : rounded;
}

QString fixedDecimals(double value, int decimals) {
    return QString::number(roundedToDecimals(value, decimals), 'f', decimals);
}

}  // namespace quorvalen
