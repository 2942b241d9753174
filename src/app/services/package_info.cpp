/*
 * Returns what an installed source function gives, or without one the version and build number set
 * by two macros at compile time.
 */
#include "services/package_info.h"

#ifndef QUORVALEN_VERSION
#define QUORVALEN_VERSION ""
#endif
#ifndef QUORVALEN_BUILD_NUMBER
#define QUORVALEN_BUILD_NUMBER ""
#endif

namespace quorvalen {

namespace {

// Returned by reference, so the setter replaces the stored function itself.
PackageInfoSource& source() {
    static PackageInfoSource installed;
    return installed;
}

}  // namespace

PackageInfo readPackageInfo() {
    if (source()) return source()();
    return PackageInfo{QStringLiteral(QUORVALEN_VERSION), QStringLiteral(QUORVALEN_BUILD_NUMBER)};
}

void setPackageInfoSource(PackageInfoSource replacement) { source() = std::move(replacement); }

}  // namespace quorvalen
