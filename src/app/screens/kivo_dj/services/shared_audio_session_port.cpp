/*
 * Supplies the in-memory audio session and the JSON form of a session configuration. The desktop
 * session does no audio work: configure() stores, currentConfiguration() reads back, and its tasks
 * finish without waiting for anything.
 */
#include "screens/kivo_dj/services/shared_audio_session_port.h"
#include "utils/copy_of.h"

namespace quorvalen {

namespace platform {

// Unset fields are left out instead of written as null, so a reader can tell them from set ones.
QJsonObject AudioSessionConfiguration::toJson() const {
    QJsonObject json;
    if (iosCategory) json.insert(QStringLiteral("iosCategory"), *iosCategory);
    if (iosCategoryOptions) json.insert(QStringLiteral("iosCategoryOptions"), *iosCategoryOptions);
    if (iosMode) json.insert(QStringLiteral("iosMode"), *iosMode);
    if (androidContentType) json.insert(QStringLiteral("androidContentType"), *androidContentType);
    if (androidFlags) json.insert(QStringLiteral("androidFlags"), *androidFlags);
    if (androidUsage) json.insert(QStringLiteral("androidUsage"), *androidUsage);
    if (androidAudioFocus) json.insert(QStringLiteral("androidAudioFocus"), *androidAudioFocus);
    return json;
}

}  // namespace platform

DesktopAudioSession& DesktopAudioSession::shared() {
    // Built on first use, and one object for the whole process.
    static DesktopAudioSession session;
    return session;
}

QCoro::Task<void> DesktopAudioSession::configure(platform::AudioSessionConfiguration configuration) {
    // Replaces the earlier configuration as a whole; fields are not merged.
    current_ = std::move(configuration);
    co_return;
}

QCoro::Task<bool> DesktopAudioSession::setActive() { co_return true; }

QCoro::Task<std::optional<platform::AudioSessionConfiguration>> DesktopAudioSession::currentConfiguration() {
    co_return copyOf(current_);
}

}  // namespace quorvalen
