/*
 * Turns a write outcome into its qualified name.
 */
#include "screens/device_control/models/write_outcome.h"

namespace quorvalen {

QString writeOutcomeText(WriteOutcome outcome) {
    switch (outcome) {
        case WriteOutcome::ok: return QStringLiteral("WriteOutcome.ok");
        case WriteOutcome::mismatch: return QStringLiteral("WriteOutcome.mismatch");
        case WriteOutcome::failed: return QStringLiteral("WriteOutcome.failed");
    }
    // Reached only by a value outside the enumerators, which gives a null string.
    return {};
}

}  // namespace quorvalen
