/*
 * Adapts the optional MIDI plug-in to the interface the input service uses and sorts its errors.
 * Without a plug-in, unavailableReason answers normally while the other operations throw an error
 * that isNoImplementation recognises, so callers handle both cases alike.
 */
#include "screens/kivo_dj/controllers/midi_platform.h"

namespace quorvalen {

bool MidiPlatform::isNoImplementation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::MidiMissingPluginError&) {
        return true;
    } catch (const platform::MidiNotImplementedError&) {
        return true;
    } catch (const platform::MidiPlatformError& platformError) {
        // Other platform error codes are real failures of an existing implementation and give
        // false.
        return platformError.code() == QLatin1String("channel-error");
    } catch (...) {
        return false;
    }
}

// Checked access to the plug-in. From a coroutine the error reaches the caller at its co_await;
// from the listen functions and disconnect it is thrown directly.
platform::MidiDevices& PackageMidiPlatform::plugin() const {
    if (!devices_) throw platform::MidiMissingPluginError();
    return *devices_;
}

QCoro::Task<std::optional<MidiUnavailable>> PackageMidiPlatform::unavailableReason() {
    if (!devices_) co_return MidiUnavailable::noImplementation;
    co_return std::nullopt;
}

QCoro::Task<QList<platform::MidiDevice>> PackageMidiPlatform::devices() { co_return co_await plugin().devices(); }

std::function<void()> PackageMidiPlatform::listenSetupChanges(std::function<void()> listener) {
    return plugin().listenSetupChanges(std::move(listener));
}

std::function<void()> PackageMidiPlatform::listenPackets(std::function<void(const platform::MidiPacket&)> listener) {
    return plugin().listenPackets(std::move(listener));
}

// The device is taken by value so that the coroutine owns it while suspended.
QCoro::Task<void> PackageMidiPlatform::connect(platform::MidiDevice device) {
    co_await plugin().connectDevice(std::move(device));
}

void PackageMidiPlatform::disconnect(const platform::MidiDevice& device) { plugin().disconnectDevice(device); }

}  // namespace quorvalen
