#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

#include "core/channels/method_channel.h"

namespace quorvalen {

// Why the application last ended, as the platform reports it.
class KivoExitReasons {
public:
    static constexpr const char* kChannel = "kivo_dj/exit_reasons";
    // The platform's code for an exit the user asked for.
    static constexpr int kUserRequested = 10;

    // Active only on Android unless told otherwise.
    explicit KivoExitReasons(std::shared_ptr<platform::MethodChannels> channels, std::optional<bool> active = std::nullopt);

    // The code, or none; inactive, it answers none without the channel. An unanswered or failed call
    // also gives none.
    QCoro::Task<std::optional<int>> lastReason() const;

private:
    MethodChannel channel_;
    bool active_;
};

using KivoLastReason = std::function<QCoro::Task<std::optional<int>>()>;

}  // namespace quorvalen
