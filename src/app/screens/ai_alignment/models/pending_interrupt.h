#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace quorvalen {

// The alignment service's pending question about a session.
struct PendingInterrupt {
    static constexpr const char* kApproval = "approval";
    static constexpr const char* kVerification = "verification";
    static constexpr const char* kRefusal = "refusal";
    static constexpr const char* kMeasurementRequest = "measurement_request";

    QString id;
    QString kind;
    std::optional<int> stage;
    std::optional<QString> purpose;
    std::optional<QString> expects;
    std::optional<nlohmann::json> proposal;
    std::optional<nlohmann::json> refusal;
    std::optional<nlohmann::json> report;
    QStringList alternatives;

    // Missing texts read as "", missing objects as absent; a non-number stage or a non-list
    // "alternatives" throws ModelTypeError.
    static PendingInterrupt fromJson(const nlohmann::json& json);

    // The ways of the report's "inversion_to_apply"; ModelFormatError when it is not an object
    // with a list of texts under "via_ids".
    QStringList inversionViaIds() const;
    // The refusal's "culprit_via_ids" as texts; ModelTypeError when it is not a list.
    QStringList culpritViaIds() const;
    // False only when the report's "judges" is false.
    bool judges() const;
    bool isRefusedForWeakSignal() const;
};

// The inversion ways of a verification report (empty without "inversion_to_apply").
QStringList inversionViaIdsOf(const std::optional<nlohmann::json>& report);

}  // namespace quorvalen
