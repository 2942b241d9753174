#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/channels/method_channel.h"
#include "services/audio_route_service.h"

namespace quorvalen {

namespace platform {
class MethodChannels;
}

// A call of the phone-sound channel that failed or gave an answer of the wrong form.
class PhoneSoundChannelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The output the platform's media router names (the answer of "readMediaOutput").
struct AndroidMediaOutput {
    QString type;  // one of mediaDeviceTypeNames()
    std::optional<QString> name;
    int channels = 2;
    friend bool operator==(const AndroidMediaOutput&, const AndroidMediaOutput&) = default;
};

// The client side of the channel "quorvalen/phone_sound"; its native side lies outside the application.
class PhoneSoundChannel {
public:
    static constexpr const char* kName = "quorvalen/phone_sound";
    static const QStringList& mediaDeviceTypeNames();

    explicit PhoneSoundChannel(std::shared_ptr<platform::MethodChannels> channels);
    // None when the handler answers nothing; PhoneSoundChannelError when the call fails or "type"
    // is missing or unknown.
    QCoro::Task<std::optional<AndroidMediaOutput>> readMediaOutput() const;
    // PhoneSoundChannelError when the call fails or gives no integer.
    QCoro::Task<int> sdkLevel() const;

private:
    MethodChannel channel_;
};

// A source of device-change events, subscribed by calling it with a handler; the returned function
// ends the subscription.
using ChangeSource = AudioRouteService::DevicesChangedSource;

// One source that forwards the events of every given source to each of its listeners; ending a
// listener's subscription ends its subscriptions to the given sources, one after the other.
ChangeSource merged(QList<ChangeSource> sources);

// Where the device's sound plays: the audio route service over the audio session's output devices,
// fed with the session's device changes and the probe's own re-read requests.
class PhoneSound {
public:
    // The platform's audio session as the probe sees it. Without one (no plug-in here) the device
    // reading fails, and so yields the unknown output, and no device change is ever reported.
    struct Session {
        std::function<QList<AudioSessionDevice>()> devices;
        ChangeSource devicesChanged;
    };

    explicit PhoneSound(std::shared_ptr<platform::MethodChannels> channels, std::optional<Session> session = std::nullopt);
    ~PhoneSound();
    PhoneSound(const PhoneSound&) = delete;
    PhoneSound& operator=(const PhoneSound&) = delete;

    // The current output at once, then every change (equal successive outputs are not repeated).
    std::unique_ptr<AudioRouteService::Watch> watch(std::function<void(const ActiveAudioOutput&)> listener);
    // Makes the route service read the output again.
    void reread();
    // Ends the re-read requests; later ones do nothing.
    void dispose();

    // The session's devices that are outputs; throws when there is no session.
    QList<AudioSessionDevice> sessionOutputDevices() const;
    // One empty event per device change of the session; without a session it logs and reports none.
    ChangeSource sessionDevicesChanged() const;

    // Asked once, then kept.
    QCoro::Task<int> sdkLevel();
    // The media router's output above SDK level 32, else none without asking.
    QCoro::Task<std::optional<AndroidMediaOutput>> readAndroidMediaOutput();

    AudioRouteService& routes() { return *routes_; }

private:
    struct Requests;
    PhoneSoundChannel channel_;
    std::optional<Session> session_;
    std::shared_ptr<Requests> requests_;
    std::optional<int> sdkLevel_;
    std::unique_ptr<AudioRouteService> routes_;
};

}  // namespace quorvalen
