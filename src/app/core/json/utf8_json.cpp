/*
 * Turns a body into JSON in two steps, with a separate message for a failure in each.
 */
#include "core/json/utf8_json.h"

#include <QStringDecoder>

#include "core/json/bounded_json.h"

namespace quorvalen {

std::optional<nlohmann::json> decodeUtf8Json(const QByteArray& bytes, QString* text, QString* error) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens in this conversion to QString, so hasError() has an answer only
    // afterwards.
    const QString decoded = decoder(bytes);
    if (text) *text = decoded;
    if (decoder.hasError()) {
        if (error) *error = "the body is not UTF-8";
        return std::nullopt;
    }
    auto json = parseJsonOrDiscarded(decoded.toStdString());
    if (json.is_discarded()) {
        if (error) *error = "the body is not JSON";
        return std::nullopt;
    }
    return json;
}

}  // namespace quorvalen
