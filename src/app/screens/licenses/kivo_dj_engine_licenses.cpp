/*
 * Passes the license files of the bundled audio libraries to registerLicenseFiles, as a table of
 * library names and file paths under one shared asset prefix.
 */
#include "screens/licenses/kivo_dj_engine_licenses.h"

#include "screens/licenses/license_files.h"

namespace quorvalen {

// A library may list several files, as KISS FFT does with its COPYING and the license text beside
// it.
void registerKivoDjEngineLicenses(LicenseRegistry& registry, std::shared_ptr<const AssetBundle> assets) {
    registerLicenseFiles(registry, std::move(assets), QString::fromLatin1(kKivoDjThirdPartyAssetPrefix),
                         {
                             {QStringLiteral("miniaudio"), {QStringLiteral("miniaudio/LICENSE")}},
                             {QStringLiteral("Signalsmith Stretch"), {QStringLiteral("signalsmith-stretch/LICENSE.txt")}},
                             {QStringLiteral("Signalsmith Linear"), {QStringLiteral("signalsmith-linear/LICENSE.txt")}},
                             {QStringLiteral("KISS FFT"),
                              {QStringLiteral("kissfft/COPYING"), QStringLiteral("kissfft/LICENSES/BSD-3-Clause")}},
                         });
}

}  // namespace quorvalen
