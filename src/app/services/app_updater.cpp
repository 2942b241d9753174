/*
 * Hands a store link to the URL launcher and returns its answer, turning a missing link, a missing
 * launcher and any exception into false, so callers need no error handling.
 */
#include "services/app_updater.h"

#include <QDebug>
#include <exception>

#include "platform/url_launcher.h"

namespace quorvalen {

QCoro::Task<bool> AppUpdater::update(std::optional<QUrl> storeLink) const {
    if (!storeLink) co_return false;
    // The coroutine keeps its own share, so the launcher lives through the await even if this
    // object goes.
    const std::shared_ptr<platform::UrlLauncher> launcher = launcher_;
    if (!launcher) {
        qWarning().noquote() << "app_updater: store link did not open: no URL launcher on this platform";
        co_return false;
    }
    try {
        auto launching = launcher->launch(*storeLink, platform::LaunchMode::externalApplication);
        co_return co_await std::move(launching);
    } catch (const std::exception& error) {
        qWarning().noquote() << "app_updater: store link did not open: " + QString::fromUtf8(error.what());
    } catch (...) {
        qWarning().noquote() << "app_updater: store link did not open: unknown error";
    }
    co_return false;
}

}  // namespace quorvalen
