#pragma once

#include "platform/permissions.h"

namespace quorvalen::plugins {

// A desktop application asks no one: the microphone and storage are granted to it, and it has
// no settings page of its own to open.
class DesktopPermissions : public platform::Permissions {
public:
    QCoro::Task<platform::PermissionStatus> status(platform::Permission permission) override;
    QCoro::Task<platform::PermissionStatus> request(platform::Permission permission) override;
    QCoro::Task<bool> openAppSettings() override;
};

}  // namespace quorvalen::plugins
