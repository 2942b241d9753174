#pragma once

#include <QCoro/QCoroTask>

namespace quorvalen::platform {

enum class Permission { microphone, storage };

enum class PermissionStatus { granted, denied, permanentlyDenied, restricted };

// The platform's permission facility.
class Permissions {
public:
    virtual ~Permissions() = default;
    // The current state, without asking the user.
    virtual QCoro::Task<PermissionStatus> status(Permission permission) = 0;
    // Asks the user where the platform asks; gives the resulting state.
    virtual QCoro::Task<PermissionStatus> request(Permission permission) = 0;
    // Opens the system's settings page of the application; false when there is none or it did not open.
    virtual QCoro::Task<bool> openAppSettings() = 0;
};

}  // namespace quorvalen::platform
