#pragma once

#include <QList>
#include <QStringList>

#include "screens/ai_alignment/models/ai_via_config.h"

namespace quorvalen {

// The declared ways a system of 2 to 5 ways starts with: each with its role's default transducer class,
// quantity 1 and no outputs. Any other count gives none.
QList<AiViaConfig> defaultViasFor(int wayCount);

// Same length and, way by way, the same id, role, transducer class and quantity, and equal channel
// lists in the same order.
bool sameVias(const QList<AiViaConfig>& a, const QList<AiViaConfig>& b);
// The same channel set for each way id among the ways that have channels; roles, transducers,
// channel order and ways without channels do not count.
bool sameDeclaredChannels(const QList<AiViaConfig>& a, const QList<AiViaConfig>& b);
// The ids of the ways without a channel, in list order.
QStringList viasWithoutChannels(const QList<AiViaConfig>& vias);

}  // namespace quorvalen
