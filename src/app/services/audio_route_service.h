#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace quorvalen {

struct OutputReading;

enum class AudioOutputRoute { speaker, wired, bluetooth, other, unknown };

// Declared in this order on purpose: callers compare positions.
enum class OutputKind { bluetoothMusic, bluetoothCall, bluetoothLe, cable, usbInterface, speaker, other, unknown };

QString toString(AudioOutputRoute route);
QString toString(OutputKind kind);
// The kind's own name ("cable"), without the type's.
QString outputKindName(OutputKind kind);

enum class AudioSessionDeviceType {
    builtInSpeaker,
    builtInEarpiece,
    wiredHeadphones,
    wiredHeadset,
    analogLine,
    digitalLine,
    usbAudio,
    hdmi,
    hdmiArc,
    dock,
    airPlay,
    bluetoothA2dp,
    bluetoothLe,
    bluetoothSco,
    other,
};

// One device of the platform's audio session.
struct AudioSessionDevice {
    AudioSessionDeviceType type = AudioSessionDeviceType::other;
    QString name;
    bool isOutput = true;
    int channelCount = 2;
};

// The output that is sounding.
struct ActiveAudioOutput {
    OutputKind kind = OutputKind::unknown;
    std::optional<QString> name;
    int channelCount = 2;
    std::optional<QString> readError;

    static ActiveAudioOutput unknown() { return {}; }
    // "ActiveAudioOutput(OutputKind.cable, Line Out, 2 ch)"
    QString toString() const;
    friend bool operator==(const ActiveAudioOutput&, const ActiveAudioOutput&) = default;
};

size_t qHash(const ActiveAudioOutput& output, size_t seed = 0);

// Where the application's sound goes: the coarse route of the system output, and the output that
// is sounding as a value every watcher receives (the DJ engine's published output, else the
// system's reading).
class AudioRouteService {
public:
    // The platform's current output devices; may throw.
    using OutputDevicesReader = std::function<QList<AudioSessionDevice>()>;
    // Calls the handler on every change of the device set until the returned function is called.
    using DevicesChangedSource = std::function<std::function<void()>(std::function<void()> onChange)>;

    AudioRouteService(OutputDevicesReader outputDevices, DevicesChangedSource devicesChanged);
    ~AudioRouteService();
    AudioRouteService(const AudioRouteService&) = delete;
    AudioRouteService& operator=(const AudioRouteService&) = delete;

    // The process-wide instance; on this platform the audio session has no native side, so
    // its readings are the unknown ones.
    static AudioRouteService& shared();

    AudioOutputRoute currentOutputRoute() const;
    static AudioOutputRoute classifyOutputs(const QList<AudioSessionDeviceType>& types);

    // Ends the watch when destroyed.
    class Watch {
    public:
        virtual ~Watch() = default;
    };
    // The listener receives the current output at once and then every change.
    std::unique_ptr<Watch> watchActiveOutput(std::function<void(const ActiveAudioOutput&)> listener);
    void publishFromEngine(std::optional<ActiveAudioOutput> output);
    // The DJ engine's output reading as an active output (kind, name, channels; no error). Defined
    // with the engine's snapshot model.
    static ActiveAudioOutput fromEngine(const OutputReading& reading);

    // The system's reading: the first output device, or the unknown output.
    ActiveAudioOutput systemReading() const;

private:
    struct Hub;
    class HubWatch;
    OutputDevicesReader outputDevices_;
    DevicesChangedSource devicesChanged_;
    std::shared_ptr<Hub> hub_;
};

}  // namespace quorvalen
