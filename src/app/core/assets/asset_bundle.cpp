/*
 * Looks an asset up by trying candidate paths in order and caching the bytes of the first that
 * opens. A miss is not cached, so the next call searches again.
 */
#include "core/assets/asset_bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>

namespace quorvalen {

AssetBundle::AssetBundle(QStringList roots) : roots_(std::move(roots)) {}

QStringList AssetBundle::defaultRoots() {
    return {QDir(QCoreApplication::applicationDirPath()).filePath("data")};
}

std::optional<QByteArray> AssetBundle::load(const QString& key) const {
    if (key.isEmpty() || key.contains("..")) return std::nullopt;
    if (auto it = cache_.constFind(key); it != cache_.constEnd()) return *it;
    // With the root "data", key "a/b.txt" gives ":/a/b.txt" and then "data/a/b.txt"; the first hit
    // wins, so a compiled-in resource hides a file on disk.
    QStringList candidates{":/" + key};
    for (const QString& root : roots_) candidates << QDir(root).filePath(key);
    for (const QString& path : candidates) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray bytes = file.readAll();
            cache_.insert(key, bytes);
            return bytes;
        }
    }
    return std::nullopt;
}

std::optional<QString> AssetBundle::loadText(const QString& key) const {
    auto bytes = load(key);
    if (!bytes) return std::nullopt;
    return QString::fromUtf8(*bytes);
}

}  // namespace quorvalen
