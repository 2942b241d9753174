/*
 * Keeps each processor's ways as JSON text in the preference store. Reading forgives bad data by
 * returning fewer ways or none, while writing reports a refusal with an exception.
 */
#include "screens/system_view/processor/system_declaration_store.h"

#include <QDebug>

#include "core/json/bounded_json.h"
#include "core/storage/preference_store.h"
#include "screens/ai_alignment/models/model_read_error.h"

namespace quorvalen {

QCoro::Task<QList<AiViaConfig>> SystemDeclarationStore::declarationFor(QString processorId) const {
    QList<AiViaConfig> ways;
    const std::string key = keyFor(processorId).toStdString();
    const std::optional<std::string> text = preferences_.getString(key);
    if (!text) co_return ways;
    nlohmann::json decoded = parseJsonOrDiscarded(*text);
    if (!decoded.is_object()) {
        preferences_.setValueAside(key, "system_declaration_store:");
        co_return ways;
    }
    const auto vias = decoded.find("vias");
    // An object without a list under "vias" counts as empty but stays stored, unlike text that is
    // no object.
    if (vias == decoded.end() || !vias->is_array()) co_return ways;
    for (const nlohmann::json& entry : *vias) {
        if (!entry.is_object()) continue;
        // The try block wraps a single entry, so if the second of three is refused, the first and
        // third are still returned.
        try {
            ways << AiViaConfig::fromJson(entry);
        } catch (const ModelTypeError& error) {
            qWarning().noquote() << QStringLiteral("system_declaration_way_skipped: ") + QString::fromUtf8(error.what());
        }
    }
    co_return ways;
}

QCoro::Task<void> SystemDeclarationStore::remember(QString processorId, QList<AiViaConfig> ways) const {
    // An empty list is stored as an empty array, replacing any earlier ways.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const AiViaConfig& way : ways) list.push_back(way.toJson());
    nlohmann::ordered_json entry;
    entry["vias"] = list;
    const std::string key = keyFor(processorId).toStdString();
    if (!preferences_.setString(key, entry.dump()))
        throw SystemDeclarationWriteError("the preference store did not write " + key);
    co_return;
}

}  // namespace quorvalen
