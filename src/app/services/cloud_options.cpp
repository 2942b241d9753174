#include "services/cloud_options.h"

#include <QDebug>
#include <QFile>
#include <nlohmann/json.hpp>

#include "core/json/bounded_json.h"

namespace quorvalen {

bool DefaultFirebaseOptions::isPlaceholder(const QString& value) {
    return value.trimmed().isEmpty() || value.contains(QLatin1String(kPlaceholderMarker));
}

bool DefaultFirebaseOptions::isConfigured() const {
    return !isPlaceholder(apiKey) && !isPlaceholder(appId) && !isPlaceholder(messagingSenderId) &&
           !isPlaceholder(projectId);
}

DefaultFirebaseOptions DefaultFirebaseOptions::fromFile(const QString& path) {
    DefaultFirebaseOptions options;
    QFile file(path);
    if (!file.exists()) return options;
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "cloud_options: cannot open" << path;
        return options;
    }
    const QByteArray bytes = file.readAll();
    const auto json = parseJsonOrDiscarded(std::string_view(bytes.constData(), bytes.size()));
    if (json.is_discarded() || !json.is_object()) {
        qWarning().noquote() << "cloud_options: unreadable file" << path;
        return options;
    }
    auto text = [&](const char* key) {
        auto it = json.find(key);
        return it != json.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    options.apiKey = text("apiKey");
    options.appId = text("appId");
    options.messagingSenderId = text("messagingSenderId");
    options.projectId = text("projectId");
    options.authDomain = text("authDomain");
    options.storageBucket = text("storageBucket");
    options.measurementId = text("measurementId");
    return options;
}

}  // namespace quorvalen
