/*
 * Renders an audio device as one line of text.
 */
#include "models/audio_device.h"

namespace quorvalen {

QString AudioDevice::toString() const {
    // The multi-argument arg() fills the markers in one pass, so a "%1" inside a device name stays
    // as it is.
    return QStringLiteral("AudioDevice(id: %1, name: %2, isInput: %3, isDefault: %4)")
        .arg(id, name, isInput ? "true" : "false", isDefault ? "true" : "false");
}

}  // namespace quorvalen
