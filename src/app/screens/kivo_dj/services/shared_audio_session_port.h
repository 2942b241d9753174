#pragma once

#include <QCoro/QCoroTask>
#include <optional>

#include "platform/audio_session.h"

namespace quorvalen {

// The process-wide session of a platform without a native one: it keeps the configuration it was
// handed and activation always succeeds.
class DesktopAudioSession final : public platform::AudioSession {
public:
    static DesktopAudioSession& shared();

    QCoro::Task<void> configure(platform::AudioSessionConfiguration configuration) override;
    QCoro::Task<bool> setActive() override;
    QCoro::Task<std::optional<platform::AudioSessionConfiguration>> currentConfiguration() override;

private:
    std::optional<platform::AudioSessionConfiguration> current_;
};

// The desk's handle on the platform session; holds no state of its own.
class SharedAudioSessionPort {
public:
    explicit SharedAudioSessionPort(platform::AudioSession& session = DesktopAudioSession::shared())
        : session_(&session) {}

    QCoro::Task<void> configure(platform::AudioSessionConfiguration configuration) const {
        return session_->configure(std::move(configuration));
    }
    QCoro::Task<bool> setActive() const { return session_->setActive(); }
    QCoro::Task<std::optional<platform::AudioSessionConfiguration>> currentConfiguration() const {
        return session_->currentConfiguration();
    }

private:
    platform::AudioSession* session_;
};

}  // namespace quorvalen
