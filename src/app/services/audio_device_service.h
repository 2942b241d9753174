#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "ffi/audio_devices_ffi_service.h"
#include "models/audio_device.h"
#include "models/channel_routing.h"

namespace quorvalen {

class PreferenceStore;
namespace platform {
class AudioRecorder;
class AudioRecorderFactory;
}  // namespace platform

// The audio device catalogue: inputs from the recorder plug-in (else the gateway), outputs from
// the gateway (else one placeholder), the remembered selections and channel routings.
class AudioDeviceService {
public:
    static constexpr const char* kSelectedInputKey = "selected_input_device_id";
    static constexpr const char* kSelectedOutputKey = "selected_output_device_id";
    static constexpr const char* kMeasurementRoutingKey = "measurement_channel_routing";
    static constexpr const char* kReferenceRoutingKey = "reference_channel_routing";

    static AudioDevice placeholderOutput();

    // Either may be absent: without a recorder plug-in no permission is granted; preferences
    // are then kept in memory only.
    AudioDeviceService(std::shared_ptr<platform::AudioRecorderFactory> recorders, PreferenceStore* preferences,
                       std::unique_ptr<AudioDevicesFfiService> gateway = nullptr);
    ~AudioDeviceService();
    AudioDeviceService(const AudioDeviceService&) = delete;
    AudioDeviceService& operator=(const AudioDeviceService&) = delete;

    void initialize();
    bool requestPermissions();
    void loadDevices();
    bool selectInputDevice(const QString& deviceId);
    bool setMeasurementRouting(const ChannelRouting& routing);
    bool setReferenceRouting(const ChannelRouting& routing);
    void dispose();

    static bool looksLikeInternalInput(const QString& id, const QString& name);

    bool isFfiInitialized() const { return ffiInitialized_; }
    // Why the last device load left a list without what the system has: the error of the listing that failed
    // (inputs that stayed empty, or the gateway's outputs); none when every list loaded.
    const std::optional<QString>& loadFailure() const { return loadFailure_; }
    AudioDevicesFfiService& gatewayService() { return *gateway_; }
    const QList<AudioDevice>& inputDevices() const { return inputDevices_; }
    const QList<AudioDevice>& outputDevices() const { return outputDevices_; }
    const std::optional<QString>& selectedInputDeviceId() const { return selectedInputId_; }
    const std::optional<QString>& selectedOutputDeviceId() const { return selectedOutputId_; }
    const std::optional<ChannelRouting>& measurementRouting() const { return measurementRouting_; }
    const std::optional<ChannelRouting>& referenceRouting() const { return referenceRouting_; }

private:
    bool gatewayUsable() const;
    void loadInputDevices();
    void loadOutputDevices();
    QList<AudioDevice> markDefault(QList<AudioDevice> devices, bool input);
    void validateSelection(std::optional<QString>& selection, const QList<AudioDevice>& devices, const char* key);
    void sanitizeRoutings();
    std::optional<QString> fallbackInputId() const;
    ChannelRouting sanitized(const std::optional<ChannelRouting>& routing, const QString& fallbackId,
                             ChannelSide defaultSide, bool bridgeAllowed) const;
    std::optional<ChannelRouting> readRouting(const char* key, const char* label);
    void store(const char* key, const std::string& value);

    std::unique_ptr<platform::AudioRecorder> recorder_;
    std::unique_ptr<AudioDevicesFfiService> gateway_;
    PreferenceStore* preferences_;
    bool ffiInitialized_ = false;
    QList<AudioDevice> inputDevices_;
    QList<AudioDevice> outputDevices_;
    std::optional<QString> selectedInputId_;
    std::optional<QString> selectedOutputId_;
    std::optional<ChannelRouting> measurementRouting_;
    std::optional<ChannelRouting> referenceRouting_;
    std::optional<QString> loadFailure_;
};

}  // namespace quorvalen
