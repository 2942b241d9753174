#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace quorvalen {

// The application's assets by key ("assets/audio/pink_noise.wav"): first the compiled-in resources
// (":/" + key), then each folder of the search list. Loaded bytes are cached.
class AssetBundle {
public:
    explicit AssetBundle(QStringList roots = {});

    // The folder "data" beside the running module or executable; used in production.
    static QStringList defaultRoots();

    std::optional<QByteArray> load(const QString& key) const;
    std::optional<QString> loadText(const QString& key) const;

private:
    QStringList roots_;
    mutable QHash<QString, QByteArray> cache_;
};

}  // namespace quorvalen
