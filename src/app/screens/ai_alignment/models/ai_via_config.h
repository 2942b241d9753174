#pragma once

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "screens/ai_alignment/models/transducer_catalog.h"

namespace quorvalen {

// The transducers of one way: a class of the catalogue and how many.
struct ViaTransducer {
    QString classId;
    int quantity = 1;

    // "classId" as text, "quantity" 1 when missing; a non-number quantity throws ModelTypeError.
    static ViaTransducer fromJson(const nlohmann::json& json);
    nlohmann::ordered_json toJson() const;
    // The class of the current catalogue, nothing for an unknown id.
    std::optional<TransducerClass> transducerClass() const { return TransducerCatalog::byId(classId); }
    ViaTransducer copyWith(std::optional<QString> newClassId = std::nullopt,
                           std::optional<int> newQuantity = std::nullopt) const {
        return {newClassId.value_or(classId), newQuantity.value_or(quantity)};
    }
    bool operator==(const ViaTransducer&) const = default;
};

// One declared way of a loudspeaker system with the processor outputs (0-based) that drive it.
struct AiViaConfig {
    QString id;
    QString role;
    std::optional<ViaTransducer> transducer;
    QList<int> channels;

    // Keys in the order "id", "role", "transducer" (when set), "channels" (when not empty).
    nlohmann::ordered_json toJson() const;
    // Number entries of "channels" only; a "channels" that is not a list throws ModelTypeError.
    static AiViaConfig fromJson(const nlohmann::json& json);
    // A copy with the given values; the id stays.
    AiViaConfig copyWith(std::optional<QString> role = std::nullopt,
                         std::optional<ViaTransducer> transducer = std::nullopt,
                         std::optional<QList<int>> channels = std::nullopt) const;
    bool operator==(const AiViaConfig&) const = default;
};

// A way as the service receives it when a session is created: without its channels.
struct ViaConfigInput {
    QString id;
    QString role;
    std::optional<ViaTransducer> transducer;

    static ViaConfigInput of(const AiViaConfig& via) { return {via.id, via.role, via.transducer}; }
    nlohmann::ordered_json toJson() const;
};

}  // namespace quorvalen
