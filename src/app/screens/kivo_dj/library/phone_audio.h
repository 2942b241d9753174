#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "core/channels/method_channel.h"
#include "screens/kivo_dj/jingles/jingle_file_picker.h"

namespace quorvalen {

struct PhoneAudioTrack {
    QString location;
    QString fileName;
    QString title;
    std::optional<QString> artist;
    std::chrono::milliseconds duration{0};
    friend bool operator==(const PhoneAudioTrack&, const PhoneAudioTrack&) = default;
};

// The phone's own music over "kivo_dj/storage". Platform errors pass as PlatformCallError; its own
// carry "phone_audio_failed" (no list) and "copy_failed" (no copy). A malformed reply throws
// std::invalid_argument.
class PhoneAudio {
public:
    explicit PhoneAudio(std::shared_ptr<platform::MethodChannels> channels);

    QCoro::Task<QList<PhoneAudioTrack>> list();
    QCoro::Task<bool> requestPermission();
    QCoro::Task<bool> openSettings();
    // One copy per track, in order; on a failure the copies made so far are deleted first.
    QCoro::Task<QList<PickedFile>> copy(QList<PhoneAudioTrack> tracks);

    static PhoneAudioTrack track(const QVariant& entry);

private:
    MethodChannel channel_;
};

}  // namespace quorvalen
