/*
 * Checks addresses before use: two functions parse text and give nullopt on a misfit, the third
 * throws.
 */
#include "core/http/http_address.h"

#include <QHostAddress>

#include "core/http/http_errors.h"

namespace quorvalen {

std::optional<QUrl> httpsLink(const QString& text) {
    // StrictMode refuses malformed text that QUrl's default tolerant parsing would try to repair.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty()) return std::nullopt;
    return url;
}

std::optional<QUrl> loopbackHttpUrl(const QString& hostAndPort) {
    const QString given = hostAndPort.trimmed();
    if (given.isEmpty()) return std::nullopt;
    const QUrl url(QStringLiteral("http://") + given);
    const QHostAddress address(url.host());
    // "localhost:8080" passes; "localhost" fails because port() is -1, and "localhost:8080/"
    // because its path is "/".
    const bool loopback = url.host() == QLatin1String("localhost") || (!address.isNull() && address.isLoopback());
    if (!url.isValid() || !loopback || url.port() <= 0 || !url.path().isEmpty() || !url.userInfo().isEmpty() ||
        url.hasQuery() || url.hasFragment())
        return std::nullopt;
    return url;
}

void requireUsableAddress(const QUrl& url) {
    const QString scheme = url.scheme();
    // The message omits user info and query, where credentials may stand.
    if (!url.isValid() || (scheme != "https" && scheme != "http") || url.host().isEmpty())
        throw HttpUnusableAddress("not an http address with a host: \"" + url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toStdString() + "\"");
}

}  // namespace quorvalen
