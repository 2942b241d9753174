#include "screens/licenses/kivo_dj_engine_licenses.h"

#include <QDebug>
#include <QStringList>

#include "core/assets/asset_bundle.h"
#include "providers/license_registry.h"

namespace quorvalen {

namespace {

struct Component {
    const char* name;
    QStringList files;
};

const QList<Component>& components() {
    static const QList<Component> list{
        {"miniaudio", {"miniaudio/LICENSE"}},
        {"Signalsmith Stretch", {"signalsmith-stretch/LICENSE.txt"}},
        {"Signalsmith Linear", {"signalsmith-linear/LICENSE.txt"}},
        {"KISS FFT", {"kissfft/COPYING", "kissfft/LICENSES/BSD-3-Clause"}},
    };
    return list;
}

}  // namespace

void registerKivoDjEngineLicenses(LicenseRegistry& registry, std::shared_ptr<const AssetBundle> assets) {
    registry.addSource([assets]() -> std::optional<std::vector<LicenseEntry>> {
        std::vector<LicenseEntry> entries;
        for (const Component& component : components()) {
            QStringList texts;
            for (const QString& file : component.files) {
                const QString key = QString::fromLatin1(kKivoDjThirdPartyAssetPrefix) + file;
                const auto text = assets->loadText(key);
                if (!text) {
                    qWarning().noquote() << "licenses: missing asset" << key;
                    return std::nullopt;
                }
                texts << *text;
            }
            entries.push_back({QString::fromLatin1(component.name), texts.join('\n')});
        }
        return entries;
    });
}

}  // namespace quorvalen
