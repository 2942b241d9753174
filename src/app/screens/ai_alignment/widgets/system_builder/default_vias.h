#pragma once

#include <QList>

#include "screens/ai_alignment/models/ai_via_config.h"

namespace quorvalen {

// The declared ways a system of 2 to 5 ways starts with: each with its role's default transducer class,
// quantity 1 and no outputs. Any other count gives none.
QList<AiViaConfig> defaultViasFor(int wayCount);

}  // namespace quorvalen
