#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace quorvalen {

// The text, trimmed, when it parses as an https URL with a non-empty host.
std::optional<QUrl> httpsLink(const QString& text);

// "http://host:port" for a "host:port" whose host is loopback (localhost, 127.0.0.0/8, ::1) with a
// port and nothing else; plain http is taken only there.
std::optional<QUrl> loopbackHttpUrl(const QString& hostAndPort);

// Throws HttpUnusableAddress unless the URL is valid, http or https, and has a host.
void requireUsableAddress(const QUrl& url);

}  // namespace quorvalen
