#pragma once

#include <QCoro/QCoroTask>
#include <QUrl>
#include <memory>
#include <optional>

namespace quorvalen {

namespace platform {
class UrlLauncher;
}

// Opens a store link outside the application.
class AppUpdater {
public:
    // Without a launcher every attempt fails.
    explicit AppUpdater(std::shared_ptr<platform::UrlLauncher> launcher) : launcher_(std::move(launcher)) {}

    static bool canUpdate(const std::optional<QUrl>& storeLink) { return storeLink.has_value(); }
    // The launcher's answer; false without a link, and false (logged) when the launcher fails.
    QCoro::Task<bool> update(std::optional<QUrl> storeLink) const;

private:
    std::shared_ptr<platform::UrlLauncher> launcher_;
};

}  // namespace quorvalen
