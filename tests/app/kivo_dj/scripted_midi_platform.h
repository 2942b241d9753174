/*
 * Stands in for MIDI hardware: a test fills the public fields, and the overridden calls answer
 * from them when they run. Connecting opens nothing: it logs, then waits or throws as scripted.
 * Listeners register through the two listen calls, which hand back a function that unregisters
 * them; changeSetup and send then call them directly, before returning to the test.
 */
#pragma once

#include <QSet>
#include <QStringList>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>

#include "core/async/shared_completion.h"
#include "screens/kivo_dj/controllers/midi_platform.h"

namespace quorvalen::testing {

// A MIDI platform whose devices, failures and packets the test scripts. Logs connects and
// disconnects as "connect <id>" and "disconnect <id>".
class ScriptedMidiPlatform final : public MidiPlatform {
public:
    std::optional<MidiUnavailable> reason;
    QList<platform::MidiDevice> list;
    // Thrown by the next listings while set.
    std::exception_ptr listError;
    // Devices whose connect throws.
    QSet<QString> failingConnects;
    // While set, connects wait for it.
    std::optional<SharedCompletion<void>> connectGate;
    QStringList log;
    int listings = 0;

    static platform::MidiDevice wired(const QString& id, const QString& name, QList<int> outputs = {0}) {
        platform::MidiDevice device{id, name, platform::MidiDeviceKind::serial, {}, {}};
        for (int port : outputs) device.outputPorts.append(platform::MidiPort{port});
        return device;
    }

    QCoro::Task<std::optional<MidiUnavailable>> unavailableReason() override { co_return std::optional<MidiUnavailable>(reason); }
    QCoro::Task<QList<platform::MidiDevice>> devices() override {
        // Counted before the throw, so failed listings count too.
        ++listings;
        if (listError) std::rethrow_exception(listError);
        co_return QList<platform::MidiDevice>(list);
    }
    std::function<void()> listenSetupChanges(std::function<void()> listener) override {
        // Both listener maps draw from one counter, so ids rise in order of registration and the
        // maps, sorted by id, call the oldest listener first.
        const int id = next_++;
        changes_[id] = std::move(listener);
        // Holds this, so it must not be called once the platform is gone; a second call finds no
        // id and does nothing.
        return [this, id] { changes_.erase(id); };
    }
    std::function<void()> listenPackets(std::function<void(const platform::MidiPacket&)> listener) override {
        const int id = next_++;
        packets_[id] = std::move(listener);
        return [this, id] { packets_.erase(id); };
    }
    QCoro::Task<void> connect(platform::MidiDevice device) override {
        // Logged before the gate and the failure, so an entry means a connect was asked for, not
        // that it succeeded.
        log << "connect " + device.id;
        if (connectGate) co_await connectGate->future();
        if (failingConnects.contains(device.id)) throw std::runtime_error("cannot open " + device.id.toStdString());
    }
    void disconnect(const platform::MidiDevice& device) override { log << "disconnect " + device.id; }

    void changeSetup() {
        // The copy lets a listener unregister itself or others during the round; one removed
        // midway is still called this time.
        const auto listeners = changes_;
        for (const auto& [id, listener] : listeners) listener();
    }
    void send(const QString& deviceId, std::initializer_list<int> bytes) {
        QByteArray packet;
        for (int value : bytes) packet.append(char(value));
        send(deviceId, packet);
    }
    void send(const QString& deviceId, const QByteArray& bytes) {
        platform::MidiPacket packet;
        for (const auto& device : list)
            if (device.id == deviceId) packet.device = device;
        // Set after the search, so an id missing from the list still sends a packet, with nothing
        // but the id filled in on its device.
        packet.device.id = deviceId;
        packet.bytes = bytes;
        const auto listeners = packets_;
        for (const auto& [id, listener] : listeners) listener(packet);
    }
    bool listening() const { return !changes_.empty() || !packets_.empty(); }

private:
    int next_ = 0;
    std::map<int, std::function<void()>> changes_;
    std::map<int, std::function<void(const platform::MidiPacket&)>> packets_;
};

}  // namespace quorvalen::testing
