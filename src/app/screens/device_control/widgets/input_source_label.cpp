/*
 * Maps an input source to its fixed short label; a value outside the four listed cases falls
 * through to an empty string.
 */
#include "screens/device_control/widgets/input_source_label.h"

namespace quorvalen {

QString inputSourceLabel(InputSource source) {
    switch (source) {
        case InputSource::custom: return QStringLiteral("Custom");
        case InputSource::rca: return QStringLiteral("RCA");
        case InputSource::bluetooth: return QStringLiteral("Bluetooth");
        case InputSource::optical: return QStringLiteral("OPT");
    }
    return {};
}

}  // namespace quorvalen
