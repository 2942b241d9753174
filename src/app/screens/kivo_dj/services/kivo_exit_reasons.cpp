#include "screens/kivo_dj/services/kivo_exit_reasons.h"

namespace quorvalen {

namespace {

bool onAndroid() {
#ifdef Q_OS_ANDROID
    return true;
#else
    return false;
#endif
}

}  // namespace

KivoExitReasons::KivoExitReasons(std::shared_ptr<platform::MethodChannels> channels, std::optional<bool> active)
    : channel_(QString::fromLatin1(kChannel), std::move(channels)), active_(active.value_or(onAndroid())) {}

QCoro::Task<std::optional<int>> KivoExitReasons::lastReason() const {
    if (!active_) co_return std::nullopt;
    const MethodChannel::Result result = co_await channel_.invoke(QStringLiteral("lastReason"));
    bool isInt = false;
    const int code = result.value.toInt(&isInt);
    if (result.outcome != MethodChannel::Outcome::reply || result.value.isNull() || !isInt) co_return std::nullopt;
    co_return code;
}

}  // namespace quorvalen
