#pragma once

#include <QString>

namespace quorvalen {

// Result of a verified write.
enum class WriteOutcome { ok, mismatch, failed };

// "WriteOutcome.ok" and so on.
QString writeOutcomeText(WriteOutcome outcome);

}  // namespace quorvalen
