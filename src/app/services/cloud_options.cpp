/*
 * Reads cloud settings and service addresses from JSON files and turns unusable values into empty
 * ones, with a log warning in most cases, so that callers need only check for emptiness. forModule
 * chooses between the deployment file and a local cloud named by an environment variable, and
 * fromFile fills the options from the chosen one. The URL functions read a single key or argument
 * and check its form before returning it.
 */
#include "services/cloud_options.h"

#include <QDebug>
#include <QFile>
#include <QUrl>
#include <nlohmann/json.hpp>

#include "core/http/http_address.h"
#include "core/json/bounded_json.h"

namespace quorvalen {

// The marker counts anywhere in the value, so a partly filled-in template value is still a
// placeholder.
bool DefaultFirebaseOptions::isPlaceholder(const QString& value) {
    return value.trimmed().isEmpty() || value.contains(QLatin1String(kPlaceholderMarker));
}

// These four values are required; the domain, bucket, measurement id and emulator hosts may be
// empty.
bool DefaultFirebaseOptions::isConfigured() const {
    return !isPlaceholder(apiKey) && !isPlaceholder(appId) && !isPlaceholder(messagingSenderId) &&
           !isPlaceholder(projectId);
}

namespace {

// The file's object; empty when it is missing or unreadable.
nlohmann::json readOptionsFile(const QString& path) {
    QFile file(path);
    if (!file.exists()) return nlohmann::json::object();
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "cloud_options: cannot open" << path;
        return nlohmann::json::object();
    }
    const QByteArray bytes = file.readAll();
    // The view points into bytes without copying, so bytes must stay alive during the parse.
    auto json = parseJsonOrDiscarded(std::string_view(bytes.constData(), bytes.size()));
    if (json.is_discarded() || !json.is_object()) {
        qWarning().noquote() << "cloud_options: unreadable file" << path;
        return nlohmann::json::object();
    }
    return json;
}

// A value of another type counts as missing: a sender id written as the number 123 instead of
// "123" gives an empty string.
QString textOf(const nlohmann::json& json, const char* key) {
    auto it = json.find(key);
    return it != json.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

}  // namespace

// A missing or unreadable file does not fail here; it leaves the fields empty, and isConfigured
// then returns false.
DefaultFirebaseOptions DefaultFirebaseOptions::fromFile(const QString& path) {
    DefaultFirebaseOptions options;
    const nlohmann::json json = readOptionsFile(path);
    auto text = [&](const char* key) { return textOf(json, key); };
    options.apiKey = text("apiKey");
    options.appId = text("appId");
    options.messagingSenderId = text("messagingSenderId");
    options.projectId = text("projectId");
    options.authDomain = text("authDomain");
    options.storageBucket = text("storageBucket");
    options.measurementId = text("measurementId");
    options.authEmulatorHost = text("authEmulatorHost");
    options.firestoreEmulatorHost = text("firestoreEmulatorHost");
    return options;
}

DefaultFirebaseOptions DefaultFirebaseOptions::forModule(const QString& deploymentPath) {
    // The file's existence decides, not its content. A broken deployment file gives unconfigured
    // options and does not fall back to the local cloud.
    if (QFile::exists(deploymentPath)) return fromFile(deploymentPath);
    const QString local = qEnvironmentVariable(kLocalCloudVariable);
    if (local.isEmpty()) return {};
    DefaultFirebaseOptions options = fromFile(local);
    // Local options must name an Auth emulator; otherwise they are dropped whole, so the variable
    // cannot select a cloud that has no emulator.
    if (options.authEmulatorHost.trimmed().isEmpty()) {
        qWarning().noquote() << "cloud_options: the local cloud's options name no Auth emulator; ignored:" << local;
        return {};
    }
    qInfo().noquote() << "cloud_options: no deployment options; using the local cloud at" << options.authEmulatorHost;
    return options;
}

namespace {

// An absent key returns empty silently, since the address is optional. A value that is present but
// not a usable https link is logged, and withoutIt tells the reader of the log what is lost.
QString httpsLinkOf(const QString& path, const char* key, const char* withoutIt) {
    const QString url = textOf(readOptionsFile(path), key).trimmed();
    if (url.isEmpty()) return url;
    if (!httpsLink(url)) {
        qWarning().noquote() << "cloud_options:" << key << "is not an https URL with a host;" << withoutIt;
        return QString();
    }
    return url;
}

}  // namespace

QString backendBaseUrlFromFile(const QString& path) {
    return httpsLinkOf(path, "backendBaseUrl", "no default backend");
}

QString localAlignmentServiceUrl(const QString& hostAndPort) {
    if (hostAndPort.trimmed().isEmpty()) return QString();
    // Only loopback addresses pass, which is why plain http is accepted here while the file's
    // links must be https.
    const std::optional<QUrl> url = loopbackHttpUrl(hostAndPort);
    if (!url) {
        qWarning().noquote() << "cloud_options: the local alignment service is not a loopback host and port; no default backend";
        return QString();
    }
    return url->toString(QUrl::FullyEncoded);
}

QString privacyPolicyUrlFromFile(const QString& path) {
    return httpsLinkOf(path, "privacyPolicyUrl", "no privacy-policy page");
}

}  // namespace quorvalen
