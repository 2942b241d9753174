/*
 * Reports every permission as granted without asking the user, lets a request give the same result
 * as a status query, and answers false for opening settings.
 */
#include "permissions/desktop_permissions.h"

namespace quorvalen::plugins {

QCoro::Task<platform::PermissionStatus> DesktopPermissions::status(platform::Permission) {
    co_return platform::PermissionStatus::granted;
}

QCoro::Task<platform::PermissionStatus> DesktopPermissions::request(platform::Permission permission) {
    co_return co_await status(permission);
}

QCoro::Task<bool> DesktopPermissions::openAppSettings() {
    co_return false;
}

}  // namespace quorvalen::plugins
