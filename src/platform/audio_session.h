#pragma once

// The platform audio session: what the process does with audio (play only, or play and record)
// and how it shares the output with other applications.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace quorvalen::platform {

// Fields left unset are not handed to the platform.
struct AudioSessionConfiguration {
    std::optional<QString> iosCategory;
    std::optional<int> iosCategoryOptions;
    std::optional<QString> iosMode;
    std::optional<QString> androidContentType;
    std::optional<int> androidFlags;
    std::optional<int> androidUsage;
    std::optional<int> androidAudioFocus;

    // The key-value form the platform takes.
    QJsonObject toJson() const;
};

// One session for the whole process: the configuration read back may be another part's.
class AudioSession {
public:
    virtual ~AudioSession() = default;
    virtual QCoro::Task<void> configure(AudioSessionConfiguration configuration) = 0;
    // True when the system activated the session.
    virtual QCoro::Task<bool> setActive() = 0;
    // The configuration last applied, or none before any.
    virtual QCoro::Task<std::optional<AudioSessionConfiguration>> currentConfiguration() = 0;
};

}  // namespace quorvalen::platform
