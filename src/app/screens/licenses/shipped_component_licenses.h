#pragma once

#include <memory>

namespace quorvalen {

class AssetBundle;
class LicenseRegistry;

// The asset folder of the licence texts of the components the application itself ships.
inline constexpr const char* kShippedLicensesAssetPrefix = "licenses/";

// Registers one lazily run source with the licences of the third-party components the application
// links or ships (Qt, FFmpeg, PortAudio, QCoro, QtKeychain, JSON for Modern C++, LAME), read from the
// asset bundle. A component added to the build gets its entry here.
void registerShippedComponentLicenses(LicenseRegistry& registry, std::shared_ptr<const AssetBundle> assets);

}  // namespace quorvalen
