/*
 * Pairs the build number of the installed package with the fixed platform key, or gives nothing
 * when either cannot be had.
 */
#include "services/app_build.h"

#include <QDebug>
#include <exception>

#include "services/package_info.h"

namespace quorvalen {

std::optional<AppBuild> AppBuild::readInstalled() {
    PackageInfo info;
    try {
        info = readPackageInfo();
    } catch (const std::exception& error) {
        qWarning().noquote() << "app_update_gate: installed build unreadable: " + QString::fromUtf8(error.what());
        return std::nullopt;
    }
    // Empty text fails the conversion just as "1.2" does, while spaces around a number do no harm.
    const QString text = info.buildNumber.trimmed();
    bool ok = false;
    const long long number = text.toLongLong(&ok);
    if (!ok) {
        qWarning().noquote() << "app_update_gate: build number \"" + info.buildNumber + "\" is not an integer";
        return std::nullopt;
    }
    return AppBuild{kDesktopPlatform, number};
}

}  // namespace quorvalen
