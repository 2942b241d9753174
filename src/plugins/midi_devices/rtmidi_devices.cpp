/*
 * Lists MIDI inputs, opens the ones asked for and delivers their messages to listeners. A probe
 * per back-end stays open for listing ports, while each connected device gets a client of its own.
 * RtMidi's thread pushes messages into the connection's ring and writes to a shared eventfd; the
 * socket notifier then runs drain on the UI thread, which empties the rings and calls the
 * listeners. Setup changes are found by a timer that compares the current list with the last one.
 * Apart from the rings and the eventfd, the state belongs to the UI thread.
 */
#include "midi_devices/rtmidi_devices.h"

#include <RtMidi.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QPointer>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdint>
#include <string>
#include <vector>

#include "kivo_dj_engine/spsc_queue.h"

namespace quorvalen::plugins {
namespace {

// One short message; longer ones (system exclusive) are not asked for.
struct ShortMidiMessage {
    // Number of valid entries in bytes, 1 to 3 once received; a note-on uses 3, a program change
    // 2.
    std::uint8_t size = 0;
    std::uint8_t bytes[3] = {};
};

// RtMidi reports errors to this callback instead of throwing once one is set.
struct ErrorRecord {
    bool happened = false;
    std::string text;
};

// Keeps the text of the latest error. The record must outlive the callback, so clients that live
// on are switched to ignoreError once opened.
void recordError(RtMidiError::Type, const std::string& text, void* record) {
    auto* errors = static_cast<ErrorRecord*>(record);
    errors->happened = true;
    errors->text = text;
}

// Swallows errors after opening; with no callback set, RtMidi would throw or print them.
void ignoreError(RtMidiError::Type, const std::string&, void*) {}

RtMidi::Api apiOf(RtMidiDevices::Backend backend) {
    return backend == RtMidiDevices::Backend::alsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

QString prefixOf(RtMidiDevices::Backend backend) {
    return backend == RtMidiDevices::Backend::alsa ? QStringLiteral("alsa:") : QStringLiteral("jack:");
}

// ALSA port names end with the client and port numbers, which change when a device is plugged again.
QString displayNameOf(RtMidiDevices::Backend backend, const QString& portName) {
    if (backend != RtMidiDevices::Backend::alsa) return portName;
    // "Pad Controller MIDI 1 28:0" is shown as "Pad Controller MIDI 1"; only the trailing pair of
    // numbers goes. The device id keeps the full port name.
    static const QRegularExpression numbers(QStringLiteral("\\s+\\d+:\\d+$"));
    return QString(portName).remove(numbers);
}

// A client for one back-end, or null when that system does not answer.
std::unique_ptr<RtMidiIn> openClient(RtMidiDevices::Backend backend, ErrorRecord& errors) {
    // The constructor can throw before the callback is set, while later errors land in the record,
    // so both ways of failing are checked.
    try {
        auto client = std::make_unique<RtMidiIn>(apiOf(backend), "Quorvalen");
        client->setErrorCallback(recordError, &errors);
        // JACK connects to its server on the first query.
        client->getPortCount();
        if (errors.happened) return nullptr;
        return client;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

QStringList portNamesOf(RtMidiIn& client) {
    QStringList names;
    const unsigned count = client.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        const QString name = QString::fromStdString(client.getPortName(i));
        if (!name.isEmpty()) names << name;
    }
    return names;
}

}  // namespace

// The record is declared before the client, so it still exists while the client is being
// destroyed.
struct RtMidiDevices::Probe {
    ErrorRecord errors;
    std::unique_ptr<RtMidiIn> client;
};

// One opened device with its queue. Its address is handed to RtMidi as callback data, so it is
// held by pointer and must not move while the client exists.
struct RtMidiDevices::Connection {
    platform::MidiDevice device;
    // Borrowed from RtMidiDevices, which closes it after the connections are gone.
    int wakeFd = -1;
    // Filled on the receiving thread, emptied on the UI thread; a full one drops the newest message.
    kivo_engine::SpscQueue<ShortMidiMessage, 1024> ring;
    // Declared last: destroying it stops its deliveries before the ring goes.
    std::unique_ptr<RtMidiIn> client;

    // On RtMidi's receiving thread (JACK's real-time thread for JACK): no locks, no allocation.
    static void received(double, std::vector<unsigned char>* message, void* self) {
        auto* connection = static_cast<Connection*>(self);
        // Empty messages and those over three bytes are dropped whole, since a cut message would
        // be misread.
        if (!message || message->empty() || message->size() > sizeof(ShortMidiMessage::bytes)) return;
        ShortMidiMessage item;
        item.size = std::uint8_t(message->size());
        for (std::size_t i = 0; i < message->size(); ++i) item.bytes[i] = (*message)[i];
        // When the ring is full no wake-up is needed: the messages already in it have signalled
        // their own.
        if (!connection->ring.push(item)) return;
        const std::uint64_t one = 1;
        // The eventfd adds up its writes, so several messages before the UI thread runs merge into
        // one wake-up, and drain must therefore empty the rings completely.
        [[maybe_unused]] const ssize_t written = ::write(connection->wakeFd, &one, sizeof one);
    }
};

// The timer is only prepared here and starts with the first setup listener. The timer and notifier
// are children of context_, which also serves as the sign of life for the cancel functions.
RtMidiDevices::RtMidiDevices(QList<Backend> backends, std::chrono::milliseconds rescanInterval)
    : backends_(std::move(backends)), context_(std::make_unique<QObject>()) {
    rescanTimer_ = new QTimer(context_.get());
    rescanTimer_->setInterval(rescanInterval);
    QObject::connect(rescanTimer_, &QTimer::timeout, context_.get(), [this] { checkSetup(); });
    // Non-blocking, so neither the receiving thread nor the UI thread can hang on it.
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ >= 0) {
        wakeNotifier_ = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, context_.get());
        QObject::connect(wakeNotifier_, &QSocketNotifier::activated, context_.get(), [this] { drain(); });
    }
}

// The order matters: connections go first so that no receiving thread writes to the descriptor any
// more, then the context with its notifier, and the descriptor is closed last.
RtMidiDevices::~RtMidiDevices() {
    connections_.clear();
    probes_.clear();
    context_.reset();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

// Opens the back-ends that have no probe yet. One that failed is tried again at the next listing,
// so a JACK server started later is picked up then.
void RtMidiDevices::openProbes() {
    for (Backend backend : backends_) {
        if (probes_.count(backend)) continue;
        auto probe = std::make_unique<Probe>();
        probe->client = openClient(backend, probe->errors);
        if (!probe->client) continue;
        probe->client->setErrorCallback(ignoreError, nullptr);
        probes_[backend] = std::move(probe);
    }
}

// Asks each open probe for its ports. The id joins prefix and full port name, such as "alsa:" plus
// "Pad 28:0", and connectDevice takes it apart the same way.
QList<platform::MidiDevice> RtMidiDevices::listed() const {
    QList<platform::MidiDevice> devices;
    for (const auto& [backend, probe] : probes_)
        for (const QString& port : portNamesOf(*probe->client))
            devices.append({prefixOf(backend) + port, displayNameOf(backend, port), platform::MidiDeviceKind::serial,
                            {}, {platform::MidiPort{0}}});
    return devices;
}

QCoro::Task<QList<platform::MidiDevice>> RtMidiDevices::devices() {
    openProbes();
    if (probes_.empty())
        throw platform::MidiPlatformError(QStringLiteral("channel-error"),
                                          QStringLiteral("No MIDI system: neither the ALSA sequencer nor a JACK server answers"));
    // Remembered as the baseline for checkSetup, so listeners hear only of changes after this
    // listing.
    lastListed_ = listed();
    co_return lastListed_;
}

// Opens a client for the device and adds it to the map only when every step has succeeded; a throw
// on the way destroys the half-built connection. A device already connected is left as it is.
QCoro::Task<void> RtMidiDevices::connectDevice(platform::MidiDevice device) {
    if (connections_.count(device.id)) co_return;
    std::optional<Backend> backend;
    for (Backend candidate : backends_)
        if (device.id.startsWith(prefixOf(candidate))) backend = candidate;
    if (!backend) throw platform::MidiPlatformError(QStringLiteral("unknown-device"), "Not a MIDI device here: " + device.id);
    const QString port = device.id.mid(prefixOf(*backend).size());
    ErrorRecord errors;
    auto connection = std::make_unique<Connection>();
    connection->device = device;
    connection->wakeFd = wakeFd_;
    connection->client = openClient(*backend, errors);
    if (!connection->client)
        throw platform::MidiPlatformError(QStringLiteral("open-failed"), QString::fromStdString(errors.text));
    const int index = int(portNamesOf(*connection->client).indexOf(port));
    if (index < 0) throw platform::MidiPlatformError(QStringLiteral("device-gone"), "The MIDI device went away: " + device.id);
    // Leaves out system exclusive, timing and active sensing messages, which would fill the ring
    // or not fit its three bytes.
    connection->client->ignoreTypes(true, true, true);
    // Set before the port opens, so that the first messages already go to the ring.
    connection->client->setCallback(&Connection::received, connection.get());
    connection->client->openPort(unsigned(index), "Quorvalen in");
    if (errors.happened)
        throw platform::MidiPlatformError(QStringLiteral("open-failed"), QString::fromStdString(errors.text));
    // The record above is a local variable, so the client must stop pointing to it before this
    // function returns.
    connection->client->setErrorCallback(ignoreError, nullptr);
    connections_[device.id] = std::move(connection);
}

void RtMidiDevices::disconnectDevice(const platform::MidiDevice& device) { connections_.erase(device.id); }

// Adds a listener, starts the rescan timer and returns the function that cancels it. The last
// cancel stops the timer.
std::function<void()> RtMidiDevices::listenSetupChanges(std::function<void()> listener) {
    const int id = nextListener_++;
    setupListeners_[id] = std::move(listener);
    rescanTimer_->start();
    QPointer<QObject> context(context_.get());
    return [this, context, id] {
        // The context pointer turns null when the object is destroyed, so a late cancel returns
        // before it touches this.
        if (!context) return;
        setupListeners_.erase(id);
        if (setupListeners_.empty()) rescanTimer_->stop();
    };
}

std::function<void()> RtMidiDevices::listenPackets(std::function<void(const platform::MidiPacket&)> listener) {
    const int id = nextListener_++;
    packetListeners_[id] = std::move(listener);
    QPointer<QObject> context(context_.get());
    return [this, context, id] {
        if (context) packetListeners_.erase(id);
    };
}

// Compares the ports now present with the last list and informs listeners on a difference. Until
// devices has opened a probe, both lists are empty and nothing is reported.
void RtMidiDevices::checkSetup() {
    QList<platform::MidiDevice> now = listed();
    if (now == lastListed_) return;
    lastListed_ = std::move(now);
    // The copy lets a listener cancel itself or add others during the call without breaking the
    // loop.
    const auto listeners = setupListeners_;
    for (const auto& [id, listener] : listeners) listener();
}

// Moves waiting messages from all rings to the packet listeners. Order is kept within a device,
// but packets are grouped by device rather than sorted by arrival.
void RtMidiDevices::drain() {
    std::uint64_t count = 0;
    // Resets the counter before the rings are emptied. The other way round, a message pushed in
    // between would lose its wake-up and wait for the next one.
    [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &count, sizeof count);
    QList<platform::MidiPacket> packets;
    for (const auto& [id, connection] : connections_) {
        ShortMidiMessage message;
        while (connection->ring.pop(message))
            packets.append({QByteArray(reinterpret_cast<const char*>(message.bytes), message.size), connection->device});
    }
    // Delivery starts after the walk over connections_, so a listener may connect or disconnect
    // devices.
    for (const auto& packet : packets) {
        // Copied anew for each packet, so a listener cancelled during one packet no longer gets
        // the next.
        const auto listeners = packetListeners_;
        for (const auto& [id, listener] : listeners) listener(packet);
    }
}

}  // namespace quorvalen::plugins
