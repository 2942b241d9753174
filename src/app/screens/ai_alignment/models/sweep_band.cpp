/*
 * Formats a band as text, "SweepBand(20–20000 Hz)" for the default limits.
 */
#include "screens/ai_alignment/models/sweep_band.h"

namespace quorvalen {

QString SweepBand::toString() const {
    return "SweepBand(" + QString::number(startHz) + QStringLiteral("–") + QString::number(endHz) + " Hz)";
}

}  // namespace quorvalen
