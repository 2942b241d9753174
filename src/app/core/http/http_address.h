#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace quorvalen {

// The text, trimmed, when it parses as an https URL with a non-empty host.
std::optional<QUrl> httpsLink(const QString& text);

// Throws HttpUnusableAddress unless the URL is valid, http or https, and has a host.
void requireUsableAddress(const QUrl& url);

}  // namespace quorvalen
