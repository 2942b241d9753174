/*
 * Passes device operations on to the service and turns their outcome into changed() signals and
 * optional error texts. Loads run inside loading(), which brackets them with the loading flag,
 * while selections and routings go straight to the service. The service holds the device lists,
 * selections and routings, so the getters here look them up afresh at each call.
 */
#include "services/audio_device_provider.h"

#include <QDebug>

namespace quorvalen {

namespace {
// Gives a copy of the device, or none when no id is set or the id is not in the list.
std::optional<AudioDevice> deviceWithId(const QList<AudioDevice>& devices, const std::optional<QString>& id) {
    if (!id) return std::nullopt;
    for (const auto& device : devices)
        if (device.id == *id) return device;
    return std::nullopt;
}
}  // namespace

AudioDeviceProvider::AudioDeviceProvider(std::unique_ptr<AudioDeviceService> service, QObject* parent)
    : QObject(parent), service_(std::move(service)) {}

AudioDeviceProvider::~AudioDeviceProvider() = default;

std::optional<QString> AudioDeviceProvider::loading(const std::function<void()>& operation) {
    loading_ = true;
    emit changed();
    std::optional<QString> failure;
    try {
        operation();
        // An operation that returns normally may still have met a list it could not read; the
        // service records that instead of throwing.
        failure = service_->loadFailure();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        qWarning().noquote() << "audio_device_provider: Operation failed: " + *failure;
        emit changed();
    }
    loading_ = false;
    emit changed();
    return failure;
}

std::optional<QString> AudioDeviceProvider::initialize() {
    return loading([this] {
        service_->initialize();
        service_->loadDevices();
        // Reached only when neither call threw. A recorded list failure still counts as
        // initialised and is reported through the result alone.
        initialized_ = true;
    });
}

std::optional<QString> AudioDeviceProvider::refreshDevices() {
    return loading([this] { service_->loadDevices(); });
}

bool AudioDeviceProvider::selectInputDevice(const QString& deviceId) {
    bool selected = false;
    try {
        selected = service_->selectInputDevice(deviceId);
        if (!selected) qWarning().noquote() << "audio_device_provider: Failed to select input device";
    } catch (const std::exception& error) {
        qWarning().noquote() << "audio_device_provider: Failed to select input device: " + QString::fromUtf8(error.what());
    }
    // Sent after a refusal too, so that listeners read the unchanged selection back.
    emit changed();
    return selected;
}

void AudioDeviceProvider::selectInputKeepingSides(const QString& deviceId) {
    const ChannelSide measurementSide =
        measurementRouting() && measurementRouting()->channelSide ? *measurementRouting()->channelSide : ChannelSide::left;
    std::optional<ChannelSide> referenceSide = referenceRouting() ? referenceRouting()->channelSide : std::nullopt;
    // The measurement side wins a clash: with both on the right, the reference moves to the left.
    // A reference without a side also takes the opposite one.
    if (!referenceSide || *referenceSide == measurementSide) referenceSide = otherSide(measurementSide);
    selectInputDevice(deviceId);
    setMeasurementRouting(ChannelRouting::inputDevice(deviceId, measurementSide));
    setReferenceRouting(ChannelRouting::inputDevice(deviceId, *referenceSide));
}

bool AudioDeviceProvider::setMeasurementRouting(const ChannelRouting& routing) {
    const bool ok = service_->setMeasurementRouting(routing);
    if (ok) emit changed();
    return ok;
}

bool AudioDeviceProvider::setReferenceRouting(const ChannelRouting& routing) {
    const bool ok = service_->setReferenceRouting(routing);
    if (ok) emit changed();
    return ok;
}

std::optional<AudioDevice> AudioDeviceProvider::selectedInputDevice() const {
    return deviceWithId(service_->inputDevices(), service_->selectedInputDeviceId());
}

std::optional<AudioDevice> AudioDeviceProvider::selectedOutputDevice() const {
    return deviceWithId(service_->outputDevices(), service_->selectedOutputDeviceId());
}

AudioDevicesFfiService* AudioDeviceProvider::ffiService() const {
    return service_->isFfiInitialized() ? &service_->gatewayService() : nullptr;
}

void AudioDeviceProvider::dispose() {
    // Lets the service be disposed once, however often this is called.
    if (disposed_) return;
    disposed_ = true;
    service_->dispose();
}

}  // namespace quorvalen
