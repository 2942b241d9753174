/*
 * Keeps the input and output device lists, the selected devices and the two channel routings, and
 * saves the choices to the preferences. initialize() reads the saved choices and starts the
 * gateway; loadDevices() then fills the lists and corrects whatever no longer fits them. Inputs
 * come from the recorder first and from the gateway only when that gives none, while outputs come
 * from the gateway over a placeholder. Routings pass through sanitized() both after a load and
 * when set, except an output bridge set as the reference, which is taken as it is.
 */
#include "services/audio_device_service.h"

#include <QDebug>
#include <array>

#include "core/json/bounded_json.h"
#include "core/storage/preference_store.h"
#include "platform/audio_recorder.h"

namespace quorvalen {

namespace {

void logLine(const QString& text) { qInfo().noquote() << "audio_device_service: " + text; }
void warnLine(const QString& text) { qWarning().noquote() << "audio_device_service: " + text; }
QString what(const std::exception& error) { return QString::fromUtf8(error.what()); }

// The comparison is case-sensitive and matches inside longer words, so the caller lowers the text
// first.
bool containsAny(const QString& text, const auto& words) {
    for (const char* word : words)
        if (text.contains(QLatin1String(word))) return true;
    return false;
}

// Takes the first device marked as default, or the front one when none is marked. An empty id
// counts as no default, so it is never selected or stored.
std::optional<QString> defaultIdOf(const QList<AudioDevice>& devices) {
    if (devices.isEmpty()) return std::nullopt;
    QString id = devices.front().id;
    for (const auto& device : devices)
        if (device.isDefault) {
            id = device.id;
            break;
        }
    if (id.isEmpty()) return std::nullopt;
    return id;
}

bool hasDevice(const QList<AudioDevice>& devices, const QString& id) {
    for (const auto& device : devices)
        if (device.id == id) return true;
    return false;
}

}  // namespace

AudioDevice AudioDeviceService::placeholderOutput() {
    return AudioDevice{QStringLiteral("default_output"), QStringLiteral("System Default Output"), false, true};
}

// The recorder may be null and is checked before use, but the gateway is always created, so it can
// be called without a null check. The preferences are not owned: they may be null, and otherwise
// must outlive the service.
AudioDeviceService::AudioDeviceService(std::shared_ptr<platform::AudioRecorderFactory> recorders,
                                       PreferenceStore* preferences, std::unique_ptr<AudioDevicesFfiService> gateway)
    : recorder_(recorders ? recorders->createRecorder() : nullptr),
      gateway_(gateway ? std::move(gateway) : std::make_unique<AudioDevicesFfiService>()),
      preferences_(preferences) {}

AudioDeviceService::~AudioDeviceService() = default;

// Without preferences nothing is saved. A failed write is only logged, and the choice in memory
// stands.
void AudioDeviceService::store(const char* key, const std::string& value) {
    if (preferences_ && !preferences_->setString(key, value)) warnLine(QStringLiteral("Failed to store %1").arg(key));
}

// Text that does not parse is treated as no routing, which the next load with an input device
// replaces by a default one.
std::optional<ChannelRouting> AudioDeviceService::readRouting(const char* key, const char* label) {
    if (!preferences_) return std::nullopt;
    const auto text = preferences_->getString(key);
    if (!text) return std::nullopt;
    try {
        return ChannelRouting::fromMap(parseJson(*text));
    } catch (const std::exception& error) {
        warnLine(QStringLiteral("Failed to load %1 routing: ").arg(label) + what(error));
        return std::nullopt;
    }
}

// Must run before loadDevices(), which checks the ids and routings read here against the real
// devices. A gateway that fails to start is not an error for the caller: the recorder can still
// list the inputs, and the outputs keep their placeholder.
void AudioDeviceService::initialize() {
    if (preferences_) {
        if (auto id = preferences_->getString(kSelectedInputKey)) selectedInputId_ = QString::fromStdString(*id);
        if (auto id = preferences_->getString(kSelectedOutputKey)) selectedOutputId_ = QString::fromStdString(*id);
    }
    measurementRouting_ = readRouting(kMeasurementRoutingKey, "measurement");
    referenceRouting_ = readRouting(kReferenceRoutingKey, "reference");
    requestPermissions();
    try {
        gateway_->initialize();
        ffiInitialized_ = true;
    } catch (const std::exception& error) {
        warnLine("FFI service initialization failed: " + what(error));
        ffiInitialized_ = false;
    }
}

bool AudioDeviceService::requestPermissions() {
    if (!recorder_) return false;
    try {
        return recorder_->hasPermission();
    } catch (const std::exception& error) {
        warnLine("Recorder permission check failed: " + what(error));
        return false;
    }
}

bool AudioDeviceService::gatewayUsable() const { return ffiInitialized_ && gateway_->isInitialized(); }

void AudioDeviceService::loadDevices() {
    // Cleared first, so that a failure from an earlier load is not reported again.
    loadFailure_.reset();
    // Without a recorder or its permission the load ends here, with the lists, selections and
    // routings as they were.
    if (!requestPermissions()) return;
    loadInputDevices();
    loadOutputDevices();
    // The selections are settled before the routings, because the routings fall back to the
    // selected input.
    validateSelection(selectedInputId_, inputDevices_, kSelectedInputKey);
    validateSelection(selectedOutputId_, outputDevices_, kSelectedOutputKey);
    sanitizeRoutings();
}

QList<AudioDevice> AudioDeviceService::markDefault(QList<AudioDevice> devices, bool input) {
    if (devices.isEmpty()) return devices;
    const auto name = input ? gateway_->getDefaultInputDevice() : gateway_->getDefaultOutputDevice();
    for (qsizetype i = 0; i < devices.size(); ++i) {
        // The gateway's default may match a device's name or its id. Without such a name the first
        // device is marked; with a name that matches nothing none is, and defaultIdOf then falls
        // back to the front device.
        const bool isDefault = (name && !name->isEmpty()) ? (devices[i].name == *name || devices[i].id == *name) : i == 0;
        devices[i] = devices[i].copyWith(isDefault);
    }
    return devices;
}

void AudioDeviceService::loadInputDevices() {
    inputDevices_.clear();
    std::optional<QString> failure;
    try {
        if (recorder_)
            for (const auto& device : recorder_->listInputDevices())
                inputDevices_.append(AudioDevice{device.id,
                                                 device.label.isEmpty() ? QStringLiteral("Unknown Device") : device.label,
                                                 true, false});
    } catch (const std::exception& error) {
        // Drops a list cut short by the exception, so that the gateway is asked for a whole one.
        inputDevices_.clear();
        failure = what(error);
        warnLine("Failed to load input devices: " + what(error));
    }
    if (inputDevices_.isEmpty() && gatewayUsable()) {
        try {
            inputDevices_ = markDefault(gateway_->getInputDevices(), true);
            // Devices from the gateway make up for the recorder's error. An empty gateway list
            // does not, and the error is kept.
            if (!inputDevices_.isEmpty()) failure.reset();
        } catch (const std::exception& error) {
            failure = what(error);
            warnLine("Failed to load input devices via FFI: " + what(error));
        }
    }
    // Keeps the first failure of a load, so an input error is not overwritten by an output error.
    if (failure && !loadFailure_) loadFailure_ = failure;
    logLine(QStringLiteral("Loaded %1 input devices").arg(inputDevices_.size()));
}

void AudioDeviceService::loadOutputDevices() {
    // The list is never empty: the placeholder stays when the gateway is unusable, throws or lists
    // nothing.
    outputDevices_ = {placeholderOutput()};
    if (gatewayUsable()) {
        try {
            auto devices = gateway_->getOutputDevices();
            if (!devices.isEmpty()) outputDevices_ = markDefault(std::move(devices), false);
        } catch (const std::exception& error) {
            if (!loadFailure_) loadFailure_ = what(error);
            warnLine("Failed to load output devices via FFI: " + what(error));
        }
    }
    logLine(QStringLiteral("Loaded %1 output devices").arg(outputDevices_.size()));
}

// Replaces a selection missing from the list by the default and saves it. With an empty list the
// selection is cleared in memory only, so the saved id survives and is read again at the next
// initialize().
void AudioDeviceService::validateSelection(std::optional<QString>& selection, const QList<AudioDevice>& devices,
                                           const char* key) {
    const auto defaultId = defaultIdOf(devices);
    if (selection && !hasDevice(devices, *selection)) {
        selection = defaultId;
        if (selection) store(key, selection->toStdString());
    }
    if (!selection && !devices.isEmpty() && defaultId) {
        selection = defaultId;
        store(key, selection->toStdString());
    }
}

std::optional<QString> AudioDeviceService::fallbackInputId() const {
    if (selectedInputId_) return selectedInputId_;
    if (!inputDevices_.isEmpty()) return inputDevices_.front().id;
    return std::nullopt;
}

// Keeps the side when only the device has gone: a routing to the right of a missing device becomes
// the right of the fallback device. An output bridge passes unchanged where it is allowed;
// elsewhere it becomes the fallback device on the default side, as a missing routing does.
ChannelRouting AudioDeviceService::sanitized(const std::optional<ChannelRouting>& routing, const QString& fallbackId,
                                             ChannelSide defaultSide, bool bridgeAllowed) const {
    if (routing && routing->sourceType == ChannelSourceType::outputBridge && bridgeAllowed) return *routing;
    if (!routing || routing->sourceType == ChannelSourceType::outputBridge)
        return ChannelRouting::inputDevice(fallbackId, defaultSide);
    const QString id = routing->deviceId && hasDevice(inputDevices_, *routing->deviceId) ? *routing->deviceId : fallbackId;
    return ChannelRouting::inputDevice(id, routing->channelSide.value_or(defaultSide));
}

void AudioDeviceService::sanitizeRoutings() {
    const auto fallback = fallbackInputId();
    // With no input to route to, both routings are cleared in memory, but the saved ones are left
    // alone.
    if (!fallback) {
        measurementRouting_.reset();
        referenceRouting_.reset();
        return;
    }
    const auto apply = [&](std::optional<ChannelRouting>& current, ChannelSide side, bool bridge, const char* key) {
        const ChannelRouting next = sanitized(current, *fallback, side, bridge);
        // Compares the contents, so that a load which changes nothing writes nothing.
        const bool changed = !current || current->toMap() != next.toMap();
        current = next;
        if (changed) store(key, next.toJsonText());
    };
    apply(measurementRouting_, ChannelSide::left, false, kMeasurementRoutingKey);
    apply(referenceRouting_, ChannelSide::right, true, kReferenceRoutingKey);
}

bool AudioDeviceService::selectInputDevice(const QString& deviceId) {
    const AudioDevice* device = nullptr;
    for (const auto& candidate : inputDevices_)
        if (candidate.id == deviceId) {
            device = &candidate;
            break;
        }
    if (!device) return false;
    // The gateway is addressed by name, the selection by id. A refusal by the gateway is only
    // logged, and the device is still selected and saved.
    if (ffiInitialized_ && !gateway_->setInputDevice(device->name))
        warnLine("Failed to set input device via FFI: " + device->name);
    selectedInputId_ = deviceId;
    store(kSelectedInputKey, deviceId.toStdString());
    return true;
}

bool AudioDeviceService::setMeasurementRouting(const ChannelRouting& routing) {
    if (inputDevices_.isEmpty()) return false;
    // The fallback can be dereferenced because the list was just found not to be empty. An output
    // bridge is not allowed here and becomes an input routing.
    measurementRouting_ = sanitized(routing, *fallbackInputId(), ChannelSide::left, false);
    store(kMeasurementRoutingKey, measurementRouting_->toJsonText());
    return true;
}

bool AudioDeviceService::setReferenceRouting(const ChannelRouting& routing) {
    // A bridge needs no input device, so it is accepted even while the input list is empty.
    if (routing.sourceType == ChannelSourceType::outputBridge) {
        referenceRouting_ = routing;
        store(kReferenceRoutingKey, routing.toJsonText());
        return true;
    }
    if (inputDevices_.isEmpty()) return false;
    referenceRouting_ = sanitized(routing, *fallbackInputId(), ChannelSide::right, true);
    store(kReferenceRoutingKey, referenceRouting_->toJsonText());
    return true;
}

bool AudioDeviceService::looksLikeInternalInput(const QString& id, const QString& name) {
    QString text = id.toLower() + ' ' + name.toLower();
    // Separators become spaces, so "Built-in Mic" is compared as "built in mic" and matches "built
    // in".
    text.replace('_', ' ').replace('-', ' ');
    text = text.trimmed();
    if (text.isEmpty()) return true;
    static constexpr std::array external{"usb",       "external", "interface", "scarlett", "focusrite",
                                         "behringer", "presonus", "steinberg", "motu",     "audient",
                                         "tascam",    "roland",   "apollo",    "rme"};
    // External words are tested first and win: "USB Microphone" holds "microphone" but is not
    // internal because of "usb". A name that matches neither list is not internal either.
    if (containsAny(text, external)) return false;
    static constexpr std::array internal{"default_input", "default input", "ios default input", "built-in",
                                         "built in",      "builtin",       "internal",          "iphone",
                                         "ipad",          "microphone",    "microfone",         "mic"};
    return containsAny(text, internal);
}

void AudioDeviceService::dispose() {
    if (recorder_) {
        // An exception from the recorder is caught so that the gateway is still disposed.
        try {
            recorder_->dispose();
        } catch (const std::exception& error) {
            warnLine("Failed to dispose the recorder: " + what(error));
        }
    }
    if (ffiInitialized_) gateway_->dispose();
    // Clearing the flag keeps a second call from disposing the gateway again and makes
    // gatewayUsable() false.
    ffiInitialized_ = false;
}

}  // namespace quorvalen
