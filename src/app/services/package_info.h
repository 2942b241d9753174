#pragma once

#include <QString>
#include <functional>

namespace quorvalen {

// The installed package's version name and build number, as the build recorded them.
struct PackageInfo {
    QString version;
    QString buildNumber;
};

using PackageInfoSource = std::function<PackageInfo()>;

// The running build's package information; throws std::runtime_error when it cannot be read.
PackageInfo readPackageInfo();

// Replaces where the package information comes from (tests); an empty source restores the build's own.
void setPackageInfoSource(PackageInfoSource source);

}  // namespace quorvalen
