/*
 * Asks the platform for its media output and system level over a method channel, and supplies an
 * audio route service with the session's output devices. Failed calls and answers of the wrong
 * kind are thrown as errors, while optional details fall back to defaults. The route service gets
 * one function that lists devices and one that subscribes to changes, the latter joining session
 * events with the requests made by reread. Those requests live in a shared object that
 * subscriptions refer to weakly, so ending one late does no harm.
 */
#include "screens/device_control/input_row/phone_sound.h"

#include <QDebug>
#include <QVariantMap>

namespace quorvalen {

namespace {
// Gives an empty string for a reply, which the callers take as success; the other outcomes name
// the method that failed.
QString failureOf(const MethodChannel::Result& result, const QString& method) {
    switch (result.outcome) {
        case MethodChannel::Outcome::reply: break;
        case MethodChannel::Outcome::platformError:
            return method + QStringLiteral(": ") + result.errorCode + QLatin1Char(' ') + result.errorMessage;
        case MethodChannel::Outcome::noHandler: return method + QStringLiteral(": no handler");
        case MethodChannel::Outcome::timedOut: return method + QStringLiteral(": no answer");
    }
    return {};
}
}  // namespace

// The accepted values of "type" in a media output answer; a name outside this list makes the read
// fail.
const QStringList& PhoneSoundChannel::mediaDeviceTypeNames() {
    static const QStringList names{
        "unknown",      "builtInEarpiece", "builtInSpeaker", "wiredHeadset", "wiredHeadphones", "headsetMic",
        "lineAnalog",   "lineDigital",     "bluetoothSco",   "bluetoothA2dp", "hdmi",           "hdmiArc",
        "usbAudio",     "dock",            "fm",             "builtInMic",    "fmTuner",        "tvTuner",
        "telephony",    "auxLine",         "ip",             "bus",           "hearingAid",     "airPlay",
        "bluetoothLe",  "avb",             "displayPort",    "carAudio",      "fireWire",       "pci",
        "thunderbolt",  "virtual",         "builtInSpeakerSafe", "remoteSubmix"};
    return names;
}

PhoneSoundChannel::PhoneSoundChannel(std::shared_ptr<platform::MethodChannels> channels)
    : channel_(QString::fromLatin1(kName), std::move(channels)) {}

QCoro::Task<std::optional<AndroidMediaOutput>> PhoneSoundChannel::readMediaOutput() const {
    auto calling = channel_.invoke(QStringLiteral("readMediaOutput"));
    const MethodChannel::Result result = co_await std::move(calling);
    if (const QString failure = failureOf(result, QStringLiteral("readMediaOutput")); !failure.isEmpty())
        throw PhoneSoundChannelError(failure.toStdString());
    // A null answer is a valid "no output" and differs from an answer of another type, which
    // throws.
    if (result.value.isNull() || !result.value.isValid()) co_return std::nullopt;
    if (result.value.typeId() != QMetaType::QVariantMap)
        throw PhoneSoundChannelError("readMediaOutput: the answer is no map");
    const QVariantMap map = result.value.toMap();
    const QVariant type = map.value(QStringLiteral("type"));
    if (type.typeId() != QMetaType::QString || !mediaDeviceTypeNames().contains(type.toString()))
        throw PhoneSoundChannelError("readMediaOutput: missing or unknown \"type\"");
    // Starts with no name and 2 channels. Either detail replaces its default only if it has the
    // right type: channels sent as the string "6" leaves 2.
    AndroidMediaOutput output{type.toString(), std::nullopt, 2};
    const QVariant name = map.value(QStringLiteral("name"));
    if (name.typeId() == QMetaType::QString) output.name = name.toString();
    const QVariant channels = map.value(QStringLiteral("channels"));
    if (channels.typeId() == QMetaType::Int || channels.typeId() == QMetaType::LongLong) output.channels = channels.toInt();
    co_return output;
}

QCoro::Task<int> PhoneSoundChannel::sdkLevel() const {
    auto calling = channel_.invoke(QStringLiteral("sdkLevel"));
    const MethodChannel::Result result = co_await std::move(calling);
    if (const QString failure = failureOf(result, QStringLiteral("sdkLevel")); !failure.isEmpty())
        throw PhoneSoundChannelError(failure.toStdString());
    // Integers are accepted in both widths. A null answer has neither type, so it throws as well.
    if (result.value.typeId() != QMetaType::Int && result.value.typeId() != QMetaType::LongLong)
        throw PhoneSoundChannelError("sdkLevel: no integer");
    co_return result.value.toInt();
}

ChangeSource merged(QList<ChangeSource> sources) {
    return [sources](std::function<void()> onChange) {
        // Shared because std::function may be copied, and all copies of the ending function must
        // work on the same list. A new list is made per subscription, so subscribers end
        // independently.
        auto ends = std::make_shared<QList<std::function<void()>>>();
        for (const ChangeSource& source : sources)
            if (source) ends->append(source(onChange));
        return std::function<void()>([ends] {
            // Empties the list before calling anything, so ending twice, or again from within an
            // ending, does nothing more.
            for (const auto& end : std::exchange(*ends, {}))
                if (end) end();
        });
    };
}

// The re-read requests: a broadcast of empty events until disposed.
struct PhoneSound::Requests {
    std::map<int, std::function<void()>> listeners;
    // Ids are not handed out again, so a late ending cannot remove a newer listener.
    int nextId = 0;
    bool closed = false;

    void fire() {
        // Listeners may subscribe or end while being called, so the loop runs over a copy. The
        // count check skips one ended during this round: if listener 0 ends listener 1, the latter
        // is not called. New ones wait for the next round.
        const auto snapshot = listeners;
        for (const auto& [id, listener] : snapshot)
            if (listeners.count(id)) listener();
    }
    static ChangeSource sourceOf(const std::shared_ptr<Requests>& requests) {
        // The source and its ending functions hold the requests weakly, so a leftover subscription
        // doesn't keep them alive and may be ended after they are gone.
        std::weak_ptr<Requests> weak = requests;
        return [weak](std::function<void()> onChange) {
            auto self = weak.lock();
            // A late subscriber still gets a callable ending, so it needs no special case.
            if (!self || self->closed) return std::function<void()>([] {});
            const int id = self->nextId++;
            self->listeners[id] = std::move(onChange);
            return std::function<void()>([weak, id] {
                if (auto held = weak.lock()) held->listeners.erase(id);
            });
        };
    }
};

PhoneSound::PhoneSound(std::shared_ptr<platform::MethodChannels> channels, std::optional<Session> session)
    : channel_(std::move(channels)), session_(std::move(session)), requests_(std::make_shared<Requests>()) {
    // The change source is made afresh each time the route service subscribes.
    routes_ = std::make_unique<AudioRouteService>(
        [this] { return sessionOutputDevices(); },
        [this](std::function<void()> onChange) {
            // Session changes and re-read requests reach the route service through the same
            // callback, so it handles both alike.
            return merged({sessionDevicesChanged(), Requests::sourceOf(requests_)})(std::move(onChange));
        });
}

PhoneSound::~PhoneSound() { dispose(); }

std::unique_ptr<AudioRouteService::Watch> PhoneSound::watch(std::function<void(const ActiveAudioOutput&)> listener) {
    return routes_->watchActiveOutput(std::move(listener));
}

void PhoneSound::reread() {
    if (!requests_->closed) requests_->fire();
}

// May be called repeatedly, and the destructor calls it too. Endings still held afterwards erase
// an id that is no longer there, which has no effect.
void PhoneSound::dispose() {
    requests_->closed = true;
    requests_->listeners.clear();
}

QList<AudioSessionDevice> PhoneSound::sessionOutputDevices() const {
    // Throws instead of returning an empty list, so a missing session is not mistaken for one
    // without outputs.
    if (!session_ || !session_->devices) throw std::runtime_error("no audio session on this platform");
    QList<AudioSessionDevice> outputs = session_->devices();
    outputs.removeIf([](const AudioSessionDevice& device) { return !device.isOutput; });
    return outputs;
}

ChangeSource PhoneSound::sessionDevicesChanged() const {
    if (!session_ || !session_->devicesChanged) {
        // Returns a working source that reports nothing, logging when it is subscribed to. Merged
        // with the requests, it leaves reread as the trigger.
        return [](std::function<void()>) {
            qInfo().noquote() << "PhoneSound: no device-change events: no audio session on this platform";
            return std::function<void()>([] {});
        };
    }
    return session_->devicesChanged;
}

QCoro::Task<int> PhoneSound::sdkLevel() {
    // Only a successful answer is kept: if the channel throws, nothing is stored and the next call
    // asks again.
    if (sdkLevel_) co_return *sdkLevel_;
    auto asking = channel_.sdkLevel();
    const int level = co_await std::move(asking);
    sdkLevel_ = level;
    co_return level;
}

QCoro::Task<std::optional<AndroidMediaOutput>> PhoneSound::readAndroidMediaOutput() {
    auto asking = sdkLevel();
    const int level = co_await std::move(asking);
    // Up to level 32 the channel is not asked for the output; 33 is the first level that is. The
    // caller gets the same empty result as for a null answer.
    if (level <= 32) co_return std::nullopt;
    auto reading = channel_.readMediaOutput();
    co_return co_await std::move(reading);
}

}  // namespace quorvalen
