#pragma once

#include <memory>

namespace quorvalen {

class AssetBundle;
class LicenseRegistry;

// The asset folder of the DJ engine's third-party licence texts.
inline constexpr const char* kKivoDjThirdPartyAssetPrefix = "packages/kivo_dj_engine/src/third_party/";

// Registers one lazily run source with the licences of the DJ engine's components (miniaudio,
// Signalsmith Stretch, Signalsmith Linear, KISS FFT), read from the asset bundle.
void registerKivoDjEngineLicenses(LicenseRegistry& registry, std::shared_ptr<const AssetBundle> assets);

}  // namespace quorvalen
