/*
 * Wraps the gateway library's C calls in Qt and standard types, turning status codes and JSON text
 * into lists, optionals and booleans. initialize must succeed first: until then, and again after
 * dispose, the other gateway calls are skipped and a fixed fallback value is returned. Text
 * queries share one path: a zeroed buffer goes to the gateway, is cut at its first NUL and, for
 * lists and formats, parsed as JSON. Capture reuses one sample buffer between reads, and the last
 * seen playback and duplex loss counts are kept so that a loss is logged only when its count
 * changes.
 */
#include "ffi/audio_devices_ffi_service.h"

#include <QCoreApplication>
#include <QDebug>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/json/bounded_json.h"

namespace quorvalen {

namespace {

const char* kTag = "audio_devices_ffi: ";

void logLine(const QString& text) { qInfo().noquote() << kTag + text; }
void warnLine(const QString& text) { qWarning().noquote() << kTag + text; }

// A text buffer for one gateway call, zeroed so an untouched buffer reads as empty.
std::vector<char> textBuffer() { return std::vector<char>(AudioDevicesBindings::kTextBufferBytes, '\0'); }

// Cuts the text at the first NUL; a buffer filled to its last byte is taken whole, so the search
// never runs past the end.
std::string textOf(const std::vector<char>& buffer) {
    const auto end = std::find(buffer.begin(), buffer.end(), '\0');
    return std::string(buffer.begin(), end);
}

// A number that no int holds is a type error, as a value of another type is.
int intMember(const nlohmann::json& member, const char* key) {
    // Reading as double first lets the range be checked before the cast, since casting a double
    // that does not fit an int is undefined. A fraction is dropped: 44100.7 gives 44100.
    const double value = member.at(key).get<double>();
    // The limits sit one outside the int range on both sides because the cast truncates toward
    // zero: 2147483647.5 still fits as 2147483647, while 2147483648 is refused.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        throw std::runtime_error(std::string("input format \"") + key + "\" is out of range");
    return static_cast<int>(value);
}

// A missing or null format arrives here as a non-object and means unknown. Inside an object both
// members are required, as at() throws when one is absent.
std::optional<InputFormat> formatFrom(const nlohmann::json& member) {
    if (!member.is_object()) return std::nullopt;
    return InputFormat{intMember(member, "channels"), intMember(member, "sampleRate")};
}

}  // namespace

// An empty loader is replaced here, so initialize can call loader_ without checking it. The
// application folder is looked up when the library is opened, not when the service is built.
AudioDevicesFfiService::AudioDevicesFfiService(Loader loader) : loader_(std::move(loader)) {
    if (!loader_)
        loader_ = [] { return AudioDevicesBindings::openFrom(QCoreApplication::applicationDirPath()); };
}

AudioDevicesFfiService::~AudioDevicesFfiService() = default;

// Calling it again after success does nothing. After a failure or a dispose it runs the loader
// anew and replaces the old bindings.
void AudioDevicesFfiService::initialize() {
    if (initialized_) return;
    try {
        bindings_ = loader_();
        if (!bindings_) throw GatewayLibraryError("no gateway library");
        const int code = bindings_->ad_init();
        if (code != 0)
            throw GatewayLibraryError("Failed to initialize audio devices context: " + std::to_string(code));
        // Set only once the context has started. If ad_init fails, bindings_ stays filled but
        // usable() is still false, so hasBindings() alone does not mean that calls will go
        // through.
        initialized_ = true;
    } catch (const std::exception& error) {
        warnLine("Failed to initialize FFI service: " + QString::fromUtf8(error.what()));
        throw;
    }
}

// Works in two levels: text that cannot be read as a JSON array gives an empty list, while a bad
// entry inside a good array is logged and skipped. Entries keep the gateway's order.
QList<AudioDevice> AudioDevicesFfiService::parseDeviceList(const std::string& text, bool isInput) {
    if (text.empty() || text == "[]") return {};
    nlohmann::json list;
    try {
        // Bytes that are not UTF-8 become U+FFFD, as the gateway writes names, so one odd name cannot
        // make the whole text unreadable.
        list = parseJson(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdString());
        if (!list.is_array()) throw std::runtime_error("device list is not a JSON array");
    } catch (const std::exception& error) {
        warnLine("Error parsing devices JSON: " + QString::fromUtf8(error.what()));
        return {};
    }
    QList<AudioDevice> devices;
    for (const auto& element : list) {
        try {
            if (!element.is_object()) throw std::runtime_error("device entry is not an object");
            // Absent and null both count as not given, but a value of another type makes get
            // throw, which drops the whole entry.
            auto member = [&](const char* key) -> std::optional<QString> {
                const auto it = element.find(key);
                if (it == element.end() || it->is_null()) return std::nullopt;
                return QString::fromStdString(it->get<std::string>());
            };
            const auto id = member("id");
            const auto name = member("name");
            bool isDefault = false;
            if (auto it = element.find("isDefault"); it != element.end() && !it->is_null()) isDefault = it->get<bool>();
            // The name stands in for a missing id, so {"name":"Mic"} gives id "Mic" and name
            // "Mic". With neither, the id is empty and the name is "Unknown Device".
            devices.append(AudioDevice{id ? *id : name ? *name : QString(), name ? *name : QStringLiteral("Unknown Device"),
                                       isInput, isDefault});
        } catch (const std::exception& error) {
            // One bad entry costs only that entry.
            warnLine("Error parsing devices JSON: " + QString::fromUtf8(error.what()));
        }
    }
    return devices;
}

// A refused call, an exception and a machine without inputs all give the same empty list; only the
// log tells the first two apart from the last.
QList<AudioDevice> AudioDevicesFfiService::getInputDevices() {
    if (!usable()) return {};
    try {
        auto buffer = textBuffer();
        const int code = bindings_->ad_get_input_devices(buffer.data());
        if (code != 0) {
            warnLine(QStringLiteral("Failed to get input devices: %1").arg(code));
            return {};
        }
        return parseDeviceList(textOf(buffer), true);
    } catch (const std::exception& error) {
        warnLine("Error getting input devices: " + QString::fromUtf8(error.what()));
        return {};
    }
}

// Follows the same steps as getInputDevices but also logs each stage, including the raw JSON, so
// an empty output list can be traced to the step that caused it.
QList<AudioDevice> AudioDevicesFfiService::getOutputDevices() {
    if (!usable()) {
        logLine(QStringLiteral("FFI service not initialized - isInitialized: %1, bindings: %2")
                    .arg(initialized_ ? "true" : "false", bindings_ ? "true" : "false"));
        return {};
    }
    try {
        auto buffer = textBuffer();
        const int code = bindings_->ad_get_output_devices(buffer.data());
        logLine(QStringLiteral("ad_get_output_devices returned: %1").arg(code));
        if (code != 0) {
            warnLine(QStringLiteral("Failed to get output devices: %1").arg(code));
            return {};
        }
        const std::string text = textOf(buffer);
        logLine(QStringLiteral("Received JSON string (length: %1): %2").arg(text.size()).arg(QString::fromStdString(text)));
        auto devices = parseDeviceList(text, false);
        logLine(QStringLiteral("Parsed %1 output devices").arg(devices.size()));
        return devices;
    } catch (const std::exception& error) {
        warnLine("Error getting output devices: " + QString::fromUtf8(error.what()));
        return {};
    }
}

// Serves both directions. A non-zero code gives no device without a log line, and an empty name is
// treated the same way, so a returned name is never empty.
std::optional<QString> AudioDevicesFfiService::defaultDevice(bool input) {
    if (!usable()) return std::nullopt;
    try {
        auto buffer = textBuffer();
        const int code = input ? bindings_->ad_get_default_input(buffer.data())
                               : bindings_->ad_get_default_output(buffer.data());
        if (code != 0) return std::nullopt;
        const QString name = QString::fromStdString(textOf(buffer));
        if (name.isEmpty()) return std::nullopt;
        return name;
    } catch (const std::exception& error) {
        warnLine(QStringLiteral("Error getting default %1 device: ").arg(input ? "input" : "output") +
                 QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

std::optional<QString> AudioDevicesFfiService::getDefaultInputDevice() { return defaultDevice(true); }
std::optional<QString> AudioDevicesFfiService::getDefaultOutputDevice() { return defaultDevice(false); }

// Serves both directions and returns true only when the gateway answers 0. The UTF-8 copy is held
// in a local so that its pointer stays valid during the call.
bool AudioDevicesFfiService::selectDevice(bool input, const QString& name) {
    if (!usable()) return false;
    try {
        const QByteArray utf8 = name.toUtf8();  // NUL-terminated by QByteArray
        const int code = input ? bindings_->ad_set_input_device(utf8.constData())
                               : bindings_->ad_set_output_device(utf8.constData());
        return code == 0;
    } catch (const std::exception& error) {
        warnLine(QStringLiteral("Error setting %1 device: ").arg(input ? "input" : "output") +
                 QString::fromUtf8(error.what()));
        return false;
    }
}

bool AudioDevicesFfiService::setInputDevice(const QString& name) { return selectDevice(true, name); }
bool AudioDevicesFfiService::setOutputDevice(const QString& name) { return selectDevice(false, name); }

// The -4 comes from this service when the gateway is not usable; otherwise the gateway's own code
// is passed on unchanged.
int AudioDevicesFfiService::startExclusiveCapture(int sampleRate) {
    if (!usable()) return -4;
    return bindings_->ad_capture_start_exclusive(sampleRate);
}

// Drains the gateway in blocks until one comes back short. Reads of 9600, 9600 and 300 frames give
// 19500 frames, or 78000 bytes at two channels of two bytes each.
QByteArray AudioDevicesFfiService::readCapturePcm16() {
    if (!usable()) return {};
    constexpr int channels = AudioDevicesBindings::kCaptureChannels;
    constexpr int frames = AudioDevicesBindings::kCaptureReadFrames;
    // Allocated on the first read and again after stopCapture or dispose has emptied it. It holds
    // 9600 frames of 2 channels, 19200 samples, which is the room given to each gateway read.
    if (captureBuffer_.empty() || captureBufferChannels_ != channels) {
        captureBuffer_.assign(std::size_t(frames) * channels, 0);
        captureBufferChannels_ = channels;
    }
    QByteArray bytes;
    int count = 0;
    do {
        count = bindings_->ad_capture_read_pcm16(captureBuffer_.data());
        // Zero and negative counts both end the drain; whatever was read before is still returned.
        if (count < 1) break;
        // Bounds the copy to the buffer even if the reported count is larger.
        const int n = std::min(count, frames);
        bytes.append(reinterpret_cast<const char*>(captureBuffer_.data()), qsizetype(n) * channels * 2);
    } while (count == frames);
    // The generator plays beside the capture; its misses are logged as they are read.
    pcmPlaybackMissedPeriods();
    return bytes;
}

int AudioDevicesFfiService::captureDroppedBlocks() {
    if (!usable()) return 0;
    return bindings_->ad_capture_dropped_blocks();
}

// The buffer is released as well as emptied, so no capture memory is held between sessions; the
// next read allocates it again.
void AudioDevicesFfiService::stopCapture() {
    if (!usable()) return;
    bindings_->ad_capture_stop();
    captureBuffer_.clear();
    captureBuffer_.shrink_to_fit();
    captureBufferChannels_ = 0;
}

// A non-zero code means no formats, but malformed text throws out of parseInputFormats to the
// caller.
std::optional<InputFormats> AudioDevicesFfiService::selectedInputFormats() {
    if (!usable()) return std::nullopt;
    auto buffer = textBuffer();
    if (bindings_->ad_get_input_format(buffer.data()) != 0) return std::nullopt;
    return parseInputFormats(textOf(buffer));
}

InputFormats AudioDevicesFfiService::parseInputFormats(const std::string& text) {
    const auto decoded = parseJson(text);
    if (!decoded.is_object()) throw std::runtime_error("input format is not a JSON object");
    InputFormats formats;
    // The null default makes an absent key look like a null one, and both end as unknown.
    // {"shared":{"channels":2,"sampleRate":48000}} gives a shared format of 2 and 48000 and no
    // exclusive one.
    formats.shared = formatFrom(decoded.value("shared", nlohmann::json()));
    formats.exclusive = formatFrom(decoded.value("exclusive", nlohmann::json()));
    return formats;
}

// The gateway takes the pointer first and the frame count second, the reverse of this method. The
// samples are not copied here, so the caller's buffer itself is handed over.
int AudioDevicesFfiService::startPcm16StereoPlayback(int frames, const std::int16_t* pcm) {
    if (!usable()) return -1;
    try {
        return bindings_->ad_playback_start_pcm16_stereo(pcm, frames);
    } catch (const std::exception& error) {
        warnLine("Error starting native PCM playback: " + QString::fromUtf8(error.what()));
        return -1;
    }
}

// The gain is held between 0 and 1 before it reaches the gateway: 1.5 is sent as 1.0 and -0.2 as
// 0.0.
bool AudioDevicesFfiService::setPcmPlaybackVolume(double volume) {
    if (!usable()) return false;
    try {
        return bindings_->ad_playback_set_volume(std::clamp(volume, 0.0, 1.0)) == 0;
    } catch (const std::exception& error) {
        warnLine("Error setting native PCM playback volume: " + QString::fromUtf8(error.what()));
        return false;
    }
}

// Without a usable gateway this reports true, so a caller that waits for true before releasing its
// samples is not kept waiting.
bool AudioDevicesFfiService::stopPcmPlayback() {
    if (!usable()) return true;
    try {
        return bindings_->ad_playback_stop() == 0;
    } catch (const std::exception& error) {
        warnLine("Error stopping native PCM playback: " + QString::fromUtf8(error.what()));
        return false;
    }
}

int AudioDevicesFfiService::pcmPlaybackMissedPeriods() {
    if (!usable()) return 0;
    int missed = 0;
    try {
        missed = bindings_->ad_playback_missed_periods();
    } catch (const std::exception&) {
        return 0;  // an older gateway counts nothing
    }
    // The count runs from the loading of the gateway, so the last seen value is kept across
    // playbacks; resetting it would log old misses again.
    if (missed != playbackMissed_) {
        playbackMissed_ = missed;
        warnLine(QStringLiteral("The PCM playback missed %1 output periods since the gateway was loaded").arg(missed));
    }
    return missed;
}

int AudioDevicesFfiService::startDuplex(int sampleRate, int periodFrames) {
    if (!usable()) return -1;
    try {
        const int code = bindings_->ad_duplex_start(sampleRate, periodFrames);
        // The lost-sample count is taken per stream, so the remembered value starts over with it.
        // The reset happens whatever code the start returned.
        duplexLost_ = 0;
        if (code != 0) warnLine(QStringLiteral("Failed to start the duplex stream: %1").arg(code));
        return code;
    } catch (const std::exception& error) {
        warnLine("Error starting the duplex stream: " + QString::fromUtf8(error.what()));
        return -1;
    }
}

// The right ring is read first and its count sets the request for the other two. With n at 1024
// and 480 samples on the right, only 480 are asked of the left and the reference.
int AudioDevicesFfiService::readDuplex(float* left, float* right, float* reference, int n) {
    if (!usable() || n <= 0) return 0;
    try {
        // The device thread publishes each period to the sent-noise ring, then the left, then the right
        // one: whatever the right ring holds, the other two hold too.
        const int count = bindings_->ad_duplex_read_input_right(right, n);
        if (count <= 0) return 0;
        const int leftCount = bindings_->ad_duplex_read_input(left, count);
        const int referenceCount = bindings_->ad_duplex_read_reference(reference, count);
        if (leftCount != count || referenceCount != count)
            warnLine(QStringLiteral("Duplex rings out of step: %1 / %2 / %3").arg(count).arg(leftCount).arg(referenceCount));
        noteDuplexLoss();
        // The smallest count is returned so that the caller uses only samples present in all three
        // buffers.
        return std::min({count, leftCount, referenceCount});
    } catch (const std::exception& error) {
        warnLine("Error reading the duplex stream: " + QString::fromUtf8(error.what()));
        return 0;
    }
}

// Called after a duplex read. It compares for any difference, and a failure here leaves the
// samples just read untouched.
void AudioDevicesFfiService::noteDuplexLoss() {
    int lost = 0;
    try {
        lost = bindings_->ad_duplex_lost_samples();
    } catch (const std::exception&) {
        return;  // an older gateway counts nothing
    }
    if (lost == duplexLost_) return;
    duplexLost_ = lost;
    warnLine(QStringLiteral("The duplex stream lost %1 samples unread since it started").arg(lost));
}

bool AudioDevicesFfiService::setDuplexVolume(double volume) {
    if (!usable()) return false;
    try {
        return bindings_->ad_duplex_set_volume(std::clamp(volume, 0.0, 1.0)) == 0;
    } catch (const std::exception& error) {
        warnLine("Error setting the duplex volume: " + QString::fromUtf8(error.what()));
        return false;
    }
}

// As with playback, an unusable gateway counts as stopped; false means the gateway refused or the
// call threw.
bool AudioDevicesFfiService::stopDuplex() {
    if (!usable()) return true;
    try {
        return bindings_->ad_duplex_stop() == 0;
    } catch (const std::exception& error) {
        warnLine("Error stopping the duplex stream: " + QString::fromUtf8(error.what()));
        return false;
    }
}

// Safe to call twice, as the second call finds the service unusable and returns early. The
// bindings object is kept, and initialize can start the service again.
void AudioDevicesFfiService::dispose() {
    captureBuffer_.clear();
    captureBufferChannels_ = 0;
    if (!usable()) return;
    try {
        bindings_->ad_uninit();
    } catch (const std::exception& error) {
        warnLine("Error disposing FFI service: " + QString::fromUtf8(error.what()));
    }
    // Reached even when ad_uninit throws, so later calls are turned away by usable() in either
    // case.
    initialized_ = false;
}

}  // namespace quorvalen
