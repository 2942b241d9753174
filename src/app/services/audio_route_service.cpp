/*
 * Reports which audio output is in use, as a coarse route computed on request or as a detailed
 * value pushed to watchers. A value published by the engine takes precedence over the system's
 * device list. Watches register in a shared Hub; a device change or an engine publication makes
 * the Hub fire, and each watch then works out the current value and tells its listener only if it
 * differs from the last one.
 */
#include "services/audio_route_service.h"

#include <QDebug>
#include <QHashFunctions>
#include <algorithm>
#include <map>

namespace quorvalen {

namespace {

// Both tables are indexed by the enum's integer value, so their order and length must follow the
// enumerators.
constexpr const char* kRouteNames[] = {"speaker", "wired", "bluetooth", "other", "unknown"};
constexpr const char* kKindNames[] = {"bluetoothMusic", "bluetoothCall", "bluetoothLe", "cable",
                                      "usbInterface",   "speaker",       "other",       "unknown"};

// Finer than classifyOutputs and not always parallel to it: airPlay is other here but wired there,
// and usbAudio has its own kind here.
OutputKind kindOf(AudioSessionDeviceType type) {
    using T = AudioSessionDeviceType;
    switch (type) {
        case T::bluetoothA2dp: return OutputKind::bluetoothMusic;
        case T::bluetoothSco: return OutputKind::bluetoothCall;
        case T::bluetoothLe: return OutputKind::bluetoothLe;
        case T::wiredHeadphones:
        case T::wiredHeadset:
        case T::analogLine:
        case T::digitalLine:
        case T::hdmi:
        case T::hdmiArc:
        case T::dock: return OutputKind::cable;
        case T::usbAudio: return OutputKind::usbInterface;
        case T::builtInSpeaker:
        case T::builtInEarpiece: return OutputKind::speaker;
        case T::airPlay:
        case T::other: break;
    }
    return OutputKind::other;
}

QList<AudioSessionDevice> outputsOnly(QList<AudioSessionDevice> devices) {
    devices.removeIf([](const AudioSessionDevice& d) { return !d.isOutput; });
    return devices;
}

}  // namespace

QString toString(AudioOutputRoute route) { return QString("AudioOutputRoute.") + kRouteNames[int(route)]; }
QString toString(OutputKind kind) { return QString("OutputKind.") + kKindNames[int(kind)]; }

QString outputKindName(OutputKind kind) { return QString::fromLatin1(kKindNames[int(kind)]); }

QString ActiveAudioOutput::toString() const {
    return QStringLiteral("ActiveAudioOutput(%1, %2, %3 ch)")
        .arg(quorvalen::toString(kind), name.value_or(QStringLiteral("null")))
        .arg(channelCount);
}

size_t qHash(const ActiveAudioOutput& o, size_t seed) {
    // has_value() is hashed too, so that an absent text and an empty one contribute differently.
    return qHashMulti(seed, int(o.kind), o.name.value_or(QString()), o.name.has_value(), o.channelCount,
                      o.readError.value_or(QString()), o.readError.has_value());
}

// Shared by the service and its watches, so a watch can still unregister after the service is
// gone. devicesSubscription holds the function that ends the device subscription, which exists
// only while there are watches.
struct AudioRouteService::Hub {
    std::optional<ActiveAudioOutput> engineOutput;
    std::map<int, std::function<void()>> listeners;  // the change signal's subscribers
    int nextId = 0;
    int listenerCount = 0;
    std::function<void()> devicesSubscription;

    void fire() {
        const auto snapshot = listeners;  // a listener may end its watch while being told
        // The lookup skips watches destroyed earlier in this pass, whose callbacks would use a
        // dead object. Watches added during the pass are not in the snapshot, but they report
        // their first value on construction.
        for (const auto& [id, listener] : snapshot)
            if (listeners.count(id)) listener();
    }
};

// Registers on construction and unregisters on destruction. The Hub's callback captures this, so
// the object must stay at one address. emitStep reads service_ through a plain reference, so the
// service must outlive any watch that can still be told.
class AudioRouteService::HubWatch : public AudioRouteService::Watch {
public:
    HubWatch(AudioRouteService& service, std::function<void(const ActiveAudioOutput&)> listener)
        : service_(service), hub_(service.hub_), listener_(std::move(listener)) {
        // Only the first watch subscribes to device changes; later ones share that subscription.
        if (hub_->listenerCount++ == 0 && service_.devicesChanged_) {
            // Weak, so that a source keeping the callback does not keep the Hub alive, and a late
            // event does nothing.
            std::weak_ptr<Hub> weak = hub_;
            hub_->devicesSubscription = service_.devicesChanged_([weak] {
                if (auto hub = weak.lock()) hub->fire();
            });
        }
        id_ = hub_->nextId++;
        hub_->listeners[id_] = [this] { emitStep(); };
        emitStep();
    }
    ~HubWatch() override {
        hub_->listeners.erase(id_);
        // The last watch ends the subscription. The field is emptied before the call, so the next
        // first watch starts from a clear state.
        if (--hub_->listenerCount == 0 && hub_->devicesSubscription) std::exchange(hub_->devicesSubscription, nullptr)();
    }

private:
    void emitStep() {
        const ActiveAudioOutput value = hub_->engineOutput ? *hub_->engineOutput : service_.systemReading();
        if (last_ && *last_ == value) return;
        // Stored before the listener runs, so a change fired from inside the listener is compared
        // with this value and not reported twice.
        last_ = value;
        listener_(value);
    }

    AudioRouteService& service_;
    std::shared_ptr<Hub> hub_;
    std::function<void(const ActiveAudioOutput&)> listener_;
    std::optional<ActiveAudioOutput> last_;
    int id_ = 0;
};

AudioRouteService::AudioRouteService(OutputDevicesReader outputDevices, DevicesChangedSource devicesChanged)
    : outputDevices_(std::move(outputDevices)), devicesChanged_(std::move(devicesChanged)),
      hub_(std::make_shared<Hub>()) {}

AudioRouteService::~AudioRouteService() = default;

AudioRouteService& AudioRouteService::shared() {
    // No native audio session here: no output devices, and one change event at subscription.
    static AudioRouteService instance([] { return outputsOnly({}); },
                                      [](std::function<void()> onChange) {
                                          // Fires while the first watch is still subscribing,
                                          // before its listener is registered, so it reaches no
                                          // one; that watch gets its first value from its own
                                          // emitStep.
                                          onChange();
                                          return std::function<void()>([] {});
                                      });
    return instance;
}

// Looks at all outputs, in order of precedence: Bluetooth, then wired, then built-in. A built-in
// speaker with bluetoothA2dp gives bluetooth; a built-in speaker with a device of type other gives
// other, because speaker requires every output to be built in.
AudioOutputRoute AudioRouteService::classifyOutputs(const QList<AudioSessionDeviceType>& types) {
    using T = AudioSessionDeviceType;
    if (types.isEmpty()) return AudioOutputRoute::unknown;
    const auto any = [&](std::initializer_list<T> set) {
        return std::any_of(types.begin(), types.end(), [&](T t) { return std::find(set.begin(), set.end(), t) != set.end(); });
    };
    if (any({T::bluetoothA2dp, T::bluetoothLe, T::bluetoothSco})) return AudioOutputRoute::bluetooth;
    if (any({T::wiredHeadphones, T::wiredHeadset, T::analogLine, T::digitalLine, T::usbAudio, T::hdmi, T::hdmiArc,
             T::dock, T::airPlay}))
        return AudioOutputRoute::wired;
    if (std::all_of(types.begin(), types.end(), [](T t) { return t == T::builtInSpeaker || t == T::builtInEarpiece; }))
        return AudioOutputRoute::speaker;
    return AudioOutputRoute::other;
}

AudioOutputRoute AudioRouteService::currentOutputRoute() const {
    try {
        QList<AudioSessionDeviceType> types;
        for (const auto& device : outputsOnly(outputDevices_ ? outputDevices_() : QList<AudioSessionDevice>{}))
            types.append(device.type);
        return classifyOutputs(types);
    } catch (const std::exception&) {
        // A failing reader looks the same as an empty list here; systemReading keeps the error
        // text.
        return AudioOutputRoute::unknown;
    }
}

ActiveAudioOutput AudioRouteService::systemReading() const {
    try {
        const auto devices = outputsOnly(outputDevices_ ? outputDevices_() : QList<AudioSessionDevice>{});
        if (devices.isEmpty()) return ActiveAudioOutput::unknown();
        // The first output stands for the active one; the rest are ignored, unlike in
        // classifyOutputs.
        const auto& first = devices.front();
        return ActiveAudioOutput{kindOf(first.type), first.name, first.channelCount, std::nullopt};
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        qWarning().noquote() << "audio_route_service: a leitura da saída em uso falhou: " + text;
        // The failure travels to watchers as a value with its text in readError, not as an
        // exception.
        return ActiveAudioOutput{OutputKind::unknown, std::nullopt, 2, text};
    }
}

// The listener is called once with the current value before this returns; destroying the returned
// watch ends the reports.
std::unique_ptr<AudioRouteService::Watch> AudioRouteService::watchActiveOutput(
    std::function<void(const ActiveAudioOutput&)> listener) {
    return std::make_unique<HubWatch>(*this, std::move(listener));
}

// Passing none hands control back to the system reading. Watches whose value stays the same remain
// silent.
void AudioRouteService::publishFromEngine(std::optional<ActiveAudioOutput> output) {
    hub_->engineOutput = std::move(output);
    hub_->fire();
}

}  // namespace quorvalen
