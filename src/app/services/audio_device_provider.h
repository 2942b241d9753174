#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "services/audio_device_service.h"

namespace quorvalen {

// The app-wide device catalogue and channel routing; notifies changed() whenever its state may
// have changed. Initialised by the first screen that needs audio.
class AudioDeviceProvider : public QObject {
    Q_OBJECT
public:
    explicit AudioDeviceProvider(std::unique_ptr<AudioDeviceService> service, QObject* parent = nullptr);
    ~AudioDeviceProvider() override;

    // Service start-up and the first device load; a failure leaves isInitialized false, and a
    // later call runs the whole sequence again. Both give the error when a step failed or a device list could not
    // be read (the lists then hold what could be loaded), none otherwise; they never throw.
    std::optional<QString> initialize();
    std::optional<QString> refreshDevices();
    bool selectInputDevice(const QString& deviceId);
    // Moves both routings to the device, keeping their channel sides apart.
    void selectInputKeepingSides(const QString& deviceId);
    bool setMeasurementRouting(const ChannelRouting& routing);
    bool setReferenceRouting(const ChannelRouting& routing);
    void dispose();

    const QList<AudioDevice>& inputDevices() const { return service_->inputDevices(); }
    const QList<AudioDevice>& outputDevices() const { return service_->outputDevices(); }
    std::optional<AudioDevice> selectedInputDevice() const;
    std::optional<AudioDevice> selectedOutputDevice() const;
    const std::optional<QString>& selectedInputDeviceId() const { return service_->selectedInputDeviceId(); }
    const std::optional<ChannelRouting>& measurementRouting() const { return service_->measurementRouting(); }
    const std::optional<ChannelRouting>& referenceRouting() const { return service_->referenceRouting(); }
    bool isInitialized() const { return initialized_; }
    bool isLoading() const { return loading_; }
    // The gateway service while the gateway is active, else nullptr.
    AudioDevicesFfiService* ffiService() const;
    AudioDeviceService& service() { return *service_; }

signals:
    void changed();

private:
    std::optional<QString> loading(const std::function<void()>& operation);

    std::unique_ptr<AudioDeviceService> service_;
    bool initialized_ = false;
    bool loading_ = false;
    bool disposed_ = false;
};

}  // namespace quorvalen
