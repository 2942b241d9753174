/*
 * Asks the platform over a method channel for the last exit code, and turns an inactive reader, a
 * failed call or a reply that is not a number into no value.
 */
#include "screens/kivo_dj/services/kivo_exit_reasons.h"

#include "screens/kivo_dj/services/kivo_dj_library.h"

namespace quorvalen {

KivoExitReasons::KivoExitReasons(std::shared_ptr<platform::MethodChannels> channels, std::optional<bool> active)
    : channel_(QString::fromLatin1(kChannel), std::move(channels)), active_(active.value_or(kivoOnAndroid())) {}

QCoro::Task<std::optional<int>> KivoExitReasons::lastReason() const {
    if (!active_) co_return std::nullopt;
    auto asking = channel_.invoke(QStringLiteral("lastReason"));
    const MethodChannel::Result result = co_await std::move(asking);
    bool isInt = false;
    // toInt gives 0 on failure, so the flag, not the number, tells an unusable reply from a real
    // code 0.
    const int code = result.value.toInt(&isInt);
    if (result.outcome != MethodChannel::Outcome::reply || result.value.isNull() || !isInt) co_return std::nullopt;
    co_return code;
}

}  // namespace quorvalen
