#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace quorvalen {

class AssetBundle;
class LicenseRegistry;

// One third-party component and the licence files that make up its text, in order.
struct LicensedComponent {
    QString name;
    QStringList files;
};

// Registers one lazily run source that yields an entry per component, in the order given: the
// component's files read from the asset bundle under the prefix, joined by a line break. A missing
// file fails the collection (and is logged), not start-up.
void registerLicenseFiles(LicenseRegistry& registry, std::shared_ptr<const AssetBundle> assets, QString prefix,
                          QList<LicensedComponent> components);

}  // namespace quorvalen
