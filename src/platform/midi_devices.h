#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <stdexcept>

namespace quorvalen::platform {

enum class MidiDeviceKind { serial, bluetoothLe, virtualDevice, ownVirtual, network, unknown };

struct MidiPort {
    int id = 0;
    friend bool operator==(const MidiPort&, const MidiPort&) = default;
};

// One MIDI device as the system lists it. Output ports carry what the device sends to the system.
struct MidiDevice {
    QString id;
    QString name;
    MidiDeviceKind kind = MidiDeviceKind::unknown;
    QList<MidiPort> inputPorts;
    QList<MidiPort> outputPorts;
    friend bool operator==(const MidiDevice&, const MidiDevice&) = default;
};

// The raw bytes of one received message and the device they came from.
struct MidiPacket {
    QByteArray bytes;
    MidiDevice device;
};

// No plug-in answers the MIDI channel on this platform.
class MidiMissingPluginError : public std::runtime_error {
public:
    MidiMissingPluginError() : std::runtime_error("No implementation found for the MIDI devices channel") {}
};

// The plug-in does not implement the operation.
class MidiNotImplementedError : public std::runtime_error {
public:
    explicit MidiNotImplementedError(const QString& operation)
        : std::runtime_error(("MIDI operation not implemented: " + operation).toStdString()) {}
};

// An error the plug-in reported, with its code.
class MidiPlatformError : public std::runtime_error {
public:
    MidiPlatformError(QString code, const QString& message)
        : std::runtime_error(message.toStdString()), code_(std::move(code)) {}
    const QString& code() const { return code_; }

private:
    QString code_;
};

// The system's MIDI facility. Listeners are called on the UI thread; each listen gives the
// function that removes that listener. Any call may throw one of the errors above.
class MidiDevices {
public:
    virtual ~MidiDevices() = default;

    virtual QCoro::Task<QList<MidiDevice>> devices() = 0;
    virtual QCoro::Task<void> connectDevice(MidiDevice device) = 0;
    virtual void disconnectDevice(const MidiDevice& device) = 0;
    // Fires whenever devices come or go.
    virtual std::function<void()> listenSetupChanges(std::function<void()> listener) = 0;
    // Every message a connected device sends.
    virtual std::function<void()> listenPackets(std::function<void(const MidiPacket&)> listener) = 0;
};

}  // namespace quorvalen::platform
