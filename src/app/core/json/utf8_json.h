#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace quorvalen {

// Bytes decoded as strict UTF-8, then as JSON. On failure gives nothing and, when asked, says why;
// text receives the decoded characters either way.
std::optional<nlohmann::json> decodeUtf8Json(const QByteArray& bytes, QString* text = nullptr,
                                             QString* error = nullptr);

}  // namespace quorvalen
