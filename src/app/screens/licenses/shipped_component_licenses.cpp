/*
 * Holds the table of components and licence files for the application's own third-party parts and
 * hands it to registerLicenseFiles(), which does the reading and joining.
 */
#include "screens/licenses/shipped_component_licenses.h"

#include "screens/licenses/license_files.h"

namespace quorvalen {

void registerShippedComponentLicenses(LicenseRegistry& registry, std::shared_ptr<const AssetBundle> assets) {
    // File names are relative to the prefix, so "qcoro/LICENSE" is looked up as
    // "licenses/qcoro/LICENSE". Qt's two files become one entry with the LGPL text first, and the
    // order of the rows is the order of the entries.
    registerLicenseFiles(registry, std::move(assets), QString::fromLatin1(kShippedLicensesAssetPrefix),
                         {
                             {QStringLiteral("Qt"), {QStringLiteral("qt/LICENSE.LGPL3"), QStringLiteral("qt/LICENSE.GPL3")}},
                             {QStringLiteral("FFmpeg"), {QStringLiteral("ffmpeg/COPYING.LGPLv2.1")}},
                             {QStringLiteral("PortAudio"), {QStringLiteral("portaudio/LICENSE.txt")}},
                             {QStringLiteral("QCoro"), {QStringLiteral("qcoro/LICENSE")}},
                             {QStringLiteral("QtKeychain"), {QStringLiteral("qtkeychain/COPYING")}},
                             {QStringLiteral("JSON for Modern C++"), {QStringLiteral("nlohmann-json/LICENSE.MIT")}},
                             {QStringLiteral("LAME"), {QStringLiteral("lame/COPYING")}},
                             {QStringLiteral("PulseAudio"), {QStringLiteral("pulseaudio/LGPL")}},
                         });
}

}  // namespace quorvalen
