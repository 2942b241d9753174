/*
 * Renders a routing choice as one line of text with its wire value.
 */
#include "screens/device_control/models/routing_choice.h"

namespace quorvalen {

QString RoutingChoice::toString() const {
    return QStringLiteral("RoutingChoice(%1 %2 = %3)").arg(inputSourceName(source), label).arg(wire);
}

}  // namespace quorvalen
