#pragma once

#include <QString>
#include <optional>

#include "platform/midi_devices.h"

namespace quorvalen {

// One controller input: a wired device and its lowest output port.
struct MidiInputRef {
    QString name;
    QString id;
    int port = 0;

    // Null when the device has no output port.
    static std::optional<MidiInputRef> of(const platform::MidiDevice& device);

    // Survives unplugging; two identical devices share it.
    QString stableKey() const { return name + QLatin1Char('#') + QString::number(port); }
    // Names one attached device while the platform keeps its id.
    QString sessionInput() const { return id + QLatin1Char('#') + QString::number(port); }
    // The key controller maps are stored under.
    QString model() const;
    QString toString() const;

    friend bool operator==(const MidiInputRef&, const MidiInputRef&) = default;
};

// One entry of a published input list.
struct MidiInputInfo {
    MidiInputRef input;
    bool enabled = true;
    bool open = false;
    friend bool operator==(const MidiInputInfo&, const MidiInputInfo&) = default;
};

// The model key of a device name: generic names get a "generic:" prefix.
QString midiModelKeyOf(const QString& name);

}  // namespace quorvalen
