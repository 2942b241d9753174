/*
 * Keeps the set of connected controllers in step with what the platform reports and passes their
 * packets on as events. Starting subscribes to packets and setup changes and then scans; a scan
 * connects or disconnects devices and publishes the resulting list, which is also what incoming
 * packets are matched against. The work is done in coroutines, so the service may be stopped,
 * restarted or destroyed during a wait. After a wait the code therefore checks the QPointer first
 * and then the generation before it touches members.
 */
#include "screens/kivo_dj/controllers/midi_input_service.h"

#include <QPointer>

#include "core/async/detach.h"

namespace quorvalen {

MidiInputService::MidiInputService(QSet<QString> disabledInputs, ErrorCallback onError, MidiPlatform& platform)
    : platform_(platform), onError_(std::move(onError)), disabled_(std::move(disabledInputs)) {}

MidiInputService::~MidiInputService() { cancelSubscriptions(); }

QCoro::Task<void> MidiInputService::start() {
    if (running_) co_return;
    running_ = true;
    // A new number per run: after a stop and restart running_ is true again, and the number alone
    // tells an old coroutine that its run is over.
    const int generation = ++generation_;
    QPointer<MidiInputService> self(this);
    const std::optional<MidiUnavailable> reason = co_await platform_.unavailableReason();
    if (!self || !current(generation)) co_return;
    unavailable_ = reason;
    if (reason) co_return;
    try {
        // Subscribing comes before the first scan, so a device plugged in during that scan still
        // triggers another one.
        packetSubscription_ = platform_.listenPackets([this](const platform::MidiPacket& packet) { route(packet); });
        setupSubscription_ = platform_.listenSetupChanges([this] { detach(rescanAfterChange(), "midi_input_scan"); });
    } catch (...) {
        if (!MidiPlatform::isNoImplementation(std::current_exception())) throw;
        giveUp();
        co_return;
    }
    co_await scan();
}

// Detached: the service may be gone when the scan resumes, so every step after a wait checks it.
QCoro::Task<void> MidiInputService::rescanAfterChange() {
    QPointer<MidiInputService> self(this);
    try {
        co_await scan();
    } catch (...) {
        if (self && onError_) onError_(std::current_exception());
    }
}

QCoro::Task<void> MidiInputService::scan() {
    // Scans never overlap: a second call leaves a request and returns at once, and the running
    // scan makes another pass. Several requests during one pass cost a single extra pass.
    if (scanning_) {
        rescanRequested_ = true;
        co_return;
    }
    scanning_ = true;
    QPointer<MidiInputService> self(this);
    try {
        do {
            rescanRequested_ = false;
            // The generation is read anew for each pass. If the service was restarted meanwhile,
            // the old pass ends early and the requested one runs for the new generation.
            co_await scanPass(generation_);
            if (!self) co_return;
        } while (rescanRequested_ && running_);
    } catch (...) {
        if (!self) co_return;
        scanning_ = false;
        throw;
    }
    scanning_ = false;
}

// One pass: list the devices, drop those that are gone, connect or disconnect the rest by their
// enabled state, then announce the result. It ends without publishing a list when its generation
// is no longer current.
QCoro::Task<void> MidiInputService::scanPass(int generation) {
    QPointer<MidiInputService> self(this);
    QList<platform::MidiDevice> devices;
    try {
        devices = co_await platform_.devices();
    } catch (...) {
        if (!self || !current(generation)) co_return;
        if (!MidiPlatform::isNoImplementation(std::current_exception())) throw;
        giveUp();
        co_return;
    }
    if (!self || !current(generation)) co_return;
    QList<platform::MidiDevice> candidates;
    QSet<QString> candidateIds;
    // Requiring an output port here is what allows MidiInputRef::of to be dereferenced below.
    for (const auto& device : devices)
        if (device.kind == platform::MidiDeviceKind::serial && !device.outputPorts.isEmpty()) {
            candidates.append(device);
            candidateIds.insert(device.id);
        }
    for (auto it = connected_.begin(); it != connected_.end();) {
        if (candidateIds.contains(it->first)) {
            ++it;
            continue;
        }
        // Copied before erase destroys the map entry, since disconnect still needs the device.
        const platform::MidiDevice gone = it->second;
        it = connected_.erase(it);
        platform_.disconnect(gone);
    }
    QList<MidiInputInfo> inputs;
    for (const auto& device : candidates) {
        const MidiInputRef input = *MidiInputRef::of(device);
        const bool enabled = !disabled_.contains(input.stableKey());
        const bool isConnected = connected_.count(device.id) > 0;
        if (enabled && !isConnected) {
            try {
                co_await platform_.connect(device);
                // Neither the service nor its platform may be touched once the service is gone.
                if (!self) co_return;
                // Stopped while connecting: the device was not yet in connected_, so stop() could
                // not disconnect it and this pass must.
                if (!current(generation)) {
                    platform_.disconnect(device);
                    co_return;
                }
                connected_[device.id] = device;
            } catch (...) {
                if (!self || !current(generation)) co_return;
                if (MidiPlatform::isNoImplementation(std::current_exception())) throw;
                // One device failing to connect does not end the pass; it is listed as enabled but
                // not open, and a later scan tries it again.
                if (onError_) onError_(std::current_exception());
            }
        } else if (!enabled && isConnected) {
            connected_.erase(device.id);
            platform_.disconnect(device);
        }
        inputs.append({input, enabled, enabled && connected_.count(device.id) > 0});
    }
    QSet<QString> stillOpen;
    for (const auto& info : inputs)
        if (info.open) stillOpen.insert(info.input.sessionInput());
    // Inputs that were open and no longer are get released before the new list goes out. The
    // session key includes the device id, so a device returning under another id counts as a
    // different input.
    for (const auto& info : published_)
        if (info.open && !stillOpen.contains(info.input.sessionInput())) emit released(info.input.sessionInput());
    publish(inputs);
}

void MidiInputService::publish(QList<MidiInputInfo> inputs) {
    // An unchanged list is not announced again, so a rescan that finds nothing new stays silent.
    if (inputs == published_) return;
    published_ = std::move(inputs);
    if (!closed_) emit inputsChanged(published_);
}

void MidiInputService::cancelSubscriptions() {
    // The member is emptied before the cancel function runs, so a repeated call, as from stop()
    // and then the destructor, does nothing.
    if (auto cancel = std::exchange(packetSubscription_, {})) cancel();
    if (auto cancel = std::exchange(setupSubscription_, {})) cancel();
}

void MidiInputService::giveUp() {
    unavailable_ = MidiUnavailable::noImplementation;
    cancelSubscriptions();
    publish({});
}

// Matches by device id against the published list, so packets from a device that is not yet
// published as open are dropped.
void MidiInputService::route(const platform::MidiPacket& packet) {
    for (const auto& info : published_) {
        if (info.input.id != packet.device.id || !info.open) continue;
        if (!info.enabled || disabled_.contains(info.input.stableKey())) return;
        if (auto event = decoder_.decode(packet.bytes, info.input); event && !closed_) emit eventReceived(*event);
        return;
    }
}

QCoro::Task<void> MidiInputService::stop() {
    running_ = false;
    // Makes every pending wait of this run see a stale generation and return.
    ++generation_;
    cancelSubscriptions();
    const auto devices = std::exchange(connected_, {});
    for (const auto& [id, device] : devices) platform_.disconnect(device);
    if (!closed_)
        for (const auto& info : published_) emit released(info.input.sessionInput());
    publish({});
    co_return;
}

QCoro::Task<void> MidiInputService::dispose() {
    co_await stop();
    // Set after stop(), so that its released signals and the final empty list still go out.
    closed_ = true;
}

}  // namespace quorvalen
