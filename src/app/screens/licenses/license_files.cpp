/*
 * Turns a list of components and their file names into licence entries, with the reading put off
 * until the registry runs the source. The closure is the whole link between registration and
 * reading.
 */
#include "screens/licenses/license_files.h"

#include <QDebug>
#include <optional>
#include <vector>

#include "core/assets/asset_bundle.h"
#include "providers/license_registry.h"

namespace quorvalen {

void registerLicenseFiles(LicenseRegistry& registry, std::shared_ptr<const AssetBundle> assets, QString prefix,
                          QList<LicensedComponent> components) {
    // Captured by value because the closure outlives this call; the shared pointer keeps the
    // bundle alive.
    registry.addSource([assets, prefix, components]() -> std::optional<std::vector<LicenseEntry>> {
        std::vector<LicenseEntry> entries;
        for (const LicensedComponent& component : components) {
            QStringList texts;
            for (const QString& file : component.files) {
                const QString key = prefix + file;
                const auto text = assets->loadText(key);
                if (!text) {
                    qWarning().noquote() << "licenses: missing asset" << key;
                    // Entries already gathered are dropped: a gap in the third component discards
                    // the first two.
                    return std::nullopt;
                }
                texts << *text;
            }
            entries.push_back({component.name, texts.join('\n')});
        }
        return entries;
    });
}

}  // namespace quorvalen
