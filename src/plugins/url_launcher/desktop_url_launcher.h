#pragma once

#include "platform/url_launcher.h"

namespace quorvalen::plugins {

// Hands web and mail addresses to QDesktopServices. Addresses come from remote documents too,
// so other schemes (local files, custom handlers) are refused rather than opened.
class DesktopUrlLauncher : public platform::UrlLauncher {
public:
    QCoro::Task<bool> launch(QUrl url, platform::LaunchMode mode) override;

    static bool isLaunchable(const QUrl& url);
};

}  // namespace quorvalen::plugins
