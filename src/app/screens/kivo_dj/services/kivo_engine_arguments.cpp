/*
 * Checks numeric arguments before an engine acts on them. A position is either refused outside its
 * range or clamped into it, while a scratch rate need only be finite.
 */
#include "screens/kivo_dj/services/kivo_engine_arguments.h"

#include <algorithm>
#include <cmath>

#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {

namespace {

QString decimal(double value) { return QString::number(value, 'f', 1); }

}  // namespace

void checkEnginePosition(double value, double minimum, const char* name) {
    // NaN compares false with both bounds, so it needs its own test. With minimum -1, a value of
    // 1.2 throws "must be a number from -1.0 to 1.0".
    if (std::isnan(value) || value < minimum || value > 1)
        throw KivoArgumentError(QLatin1String(name), value,
                                QStringLiteral("must be a number from ") + decimal(minimum) + QStringLiteral(" to ") +
                                    decimal(1));
}

double clampedEnginePosition(double position) {
    // std::clamp would hand NaN back unchanged; infinities pass this test and end at 0 or 1.
    if (std::isnan(position))
        throw KivoArgumentError(QStringLiteral("position"), position, QStringLiteral("is not a number"));
    return std::clamp(position, 0.0, 1.0);
}

void checkScratchRate(double rate) {
    if (!std::isfinite(rate)) throw KivoArgumentError(QStringLiteral("rate"), rate, QStringLiteral("must be finite"));
}

}  // namespace quorvalen
