/*
 * Converts the jingle catalog to and from its JSON document. Decoding checks the schema, the
 * version, the two containers, the records and then the button assignment, and stops at the first
 * fault. Encoding writes the same keys that decoding looks for.
 */
#include "screens/kivo_dj/jingles/jingle_index.h"

namespace quorvalen {

JingleIndex decodeJingleIndex(const nlohmann::json& document) {
    // The contains test must come before the lookups, since indexing a const document with an
    // absent key is undefined in nlohmann::json.
    if (!document.is_object() || !document.contains("schema") || !document["schema"].is_number() ||
        document["schema"] != 1)
        throw JingleFormatError(QStringLiteral("Unknown jingle index schema"));
    JingleIndex index;
    // An absent version and a null one both leave appVersion unset.
    if (const auto version = document.find("appVersion"); version != document.end() && !version->is_null()) {
        if (!version->is_string()) throw JingleFormatError(QStringLiteral("Invalid jingle asset version"));
        index.appVersion = QString::fromStdString(version->get<std::string>());
    }
    const auto jingles = document.find("jingles");
    const auto buttons = document.find("buttons");
    if (jingles == document.end() || !jingles->is_array() || buttons == document.end() || !buttons->is_object())
        throw JingleFormatError(QStringLiteral("Invalid jingle catalog"));
    QList<JingleRecord> records;
    for (const auto& element : *jingles) {
        if (!element.is_object()) throw JingleFormatError(QStringLiteral("Invalid jingle record"));
        records.append(JingleRecord::fromJson(element));
    }
    // Origin app and a built-in id must go together: a user record under a built-in id is refused
    // just like an app record without one.
    for (const JingleRecord& record : records)
        if ((record.origin() == JingleOrigin::app) != isBuiltInJingleId(record.id()))
            throw JingleFormatError(QStringLiteral("Invalid built-in jingle identity"));
    const JingleButtons assignment = JingleButtons::fromJson(*buttons);
    // The snapshot's own refusal is rethrown as JingleFormatError, so that callers meet one error
    // type for a bad catalog.
    try {
        index.snapshot = JingleSnapshot(std::move(records), assignment);
    } catch (const std::invalid_argument& error) {
        throw JingleFormatError(QStringLiteral("Invalid jingle catalog: ") + QString::fromUtf8(error.what()));
    }
    return index;
}

QByteArray encodeJingleIndex(const JingleSnapshot& snapshot, const std::optional<QString>& appVersion) {
    // ordered_json keeps keys as inserted, where the plain json type would sort them.
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    document["schema"] = 1;
    if (appVersion) document["appVersion"] = appVersion->toStdString();
    nlohmann::ordered_json jingles = nlohmann::ordered_json::array();
    for (const JingleRecord& record : snapshot.jingles()) jingles.push_back(record.toJson());
    document["jingles"] = std::move(jingles);
    document["buttons"] = snapshot.buttons().toJson();
    const std::string text = document.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

}  // namespace quorvalen
