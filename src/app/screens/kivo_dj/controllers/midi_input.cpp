/*
 * Derives the keys of a controller input from its device: the port it is identified by and the
 * model name that maps are stored under.
 */
#include "screens/kivo_dj/controllers/midi_input.h"

#include <algorithm>

namespace quorvalen {

std::optional<MidiInputRef> MidiInputRef::of(const platform::MidiDevice& device) {
    if (device.outputPorts.isEmpty()) return std::nullopt;
    // Takes the minimum id rather than the first port, so the keys do not depend on the list's
    // order.
    int port = device.outputPorts.first().id;
    for (const auto& output : device.outputPorts) port = std::min(port, output.id);
    return MidiInputRef{device.name, device.id, port};
}

QString midiModelKeyOf(const QString& name) {
    const QString trimmed = name.trimmed();
    const QString lower = trimmed.toLower();
    // These names say nothing about the model, so they are marked: " USB MIDI Device " becomes
    // "generic:USB MIDI Device".
    if (trimmed.isEmpty() || lower == QLatin1String("usb midi device") || lower == QLatin1String("usb audio device") ||
        lower == QLatin1String("midi device"))
        return QStringLiteral("generic:") + trimmed;
    return trimmed;
}

QString MidiInputRef::model() const { return midiModelKeyOf(name); }

QString MidiInputRef::toString() const {
    return QStringLiteral("MidiInputRef(") + stableKey() + QStringLiteral(", ") + id + QLatin1Char(')');
}

}  // namespace quorvalen
