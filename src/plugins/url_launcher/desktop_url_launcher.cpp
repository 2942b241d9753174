/*
 * Opens an address with the system's handler once isLaunchable() accepts it; a refused one is
 * answered with false and logged by its scheme alone.
 */
#include "url_launcher/desktop_url_launcher.h"

#include <QDesktopServices>

namespace quorvalen::plugins {

bool DesktopUrlLauncher::isLaunchable(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !url.host().isEmpty();
}

// Both modes open outside the application: the desktop has no in-application browser.
QCoro::Task<bool> DesktopUrlLauncher::launch(QUrl url, platform::LaunchMode) {
    if (!isLaunchable(url)) {
        qWarning("url_launcher: refused address with scheme \"%s\"", qUtf8Printable(url.scheme()));
        co_return false;
    }
    co_return QDesktopServices::openUrl(url);
}

}  // namespace quorvalen::plugins
