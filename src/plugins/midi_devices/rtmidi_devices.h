#pragma once

#include <QList>
#include <QObject>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "platform/midi_devices.h"

class QSocketNotifier;
class QTimer;

namespace quorvalen::plugins {

// The system's MIDI sources over RtMidi: every readable port of the ALSA sequencer and of a running
// JACK server is one device ("alsa:<port>", "jack:<port>"). Port lists are compared every rescan
// interval while someone listens for setup changes. Messages reach the UI thread through one
// lock-free ring per connection and a wake-up descriptor. With neither system answering, listing
// fails with the "channel-error" code (no MIDI on this machine).
class RtMidiDevices final : public platform::MidiDevices {
public:
    enum class Backend { alsa, jack };

    explicit RtMidiDevices(QList<Backend> backends = {Backend::alsa, Backend::jack},
                           std::chrono::milliseconds rescanInterval = std::chrono::seconds(1));
    ~RtMidiDevices() override;

    QCoro::Task<QList<platform::MidiDevice>> devices() override;
    QCoro::Task<void> connectDevice(platform::MidiDevice device) override;
    void disconnectDevice(const platform::MidiDevice& device) override;
    std::function<void()> listenSetupChanges(std::function<void()> listener) override;
    std::function<void()> listenPackets(std::function<void(const platform::MidiPacket&)> listener) override;

private:
    struct Probe;
    struct Connection;

    void openProbes();
    QList<platform::MidiDevice> listed() const;
    void checkSetup();
    void drain();

    QList<Backend> backends_;
    // Destroyed after the connections and probes: queued work dies with it.
    std::unique_ptr<QObject> context_;
    QTimer* rescanTimer_ = nullptr;
    QSocketNotifier* wakeNotifier_ = nullptr;
    int wakeFd_ = -1;
    std::map<Backend, std::unique_ptr<Probe>> probes_;
    std::map<QString, std::unique_ptr<Connection>> connections_;
    QList<platform::MidiDevice> lastListed_;
    int nextListener_ = 0;
    std::map<int, std::function<void()>> setupListeners_;
    std::map<int, std::function<void(const platform::MidiPacket&)>> packetListeners_;
};

}  // namespace quorvalen::plugins
