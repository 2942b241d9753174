#pragma once

#include <QString>
#include <optional>

namespace quorvalen {

// The installed build: platform key and build number.
struct AppBuild {
    // The desktop build always reports itself as "windows".
    static constexpr const char* kDesktopPlatform = "windows";

    QString platform;
    long long buildNumber = 0;

    // From the package information; none (logged) when it cannot be read or the build number is
    // not an integer.
    static std::optional<AppBuild> readInstalled();
};

}  // namespace quorvalen
