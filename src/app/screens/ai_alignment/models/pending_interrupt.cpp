/*
 * Parses the service's pending question once and then answers queries from the stored JSON
 * objects. The proposal, refusal and report are kept unparsed, so a malformed inversion or culprit
 * list shows up only when its query is called, not in fromJson.
 */
#include "screens/ai_alignment/models/pending_interrupt.h"

#include "core/json/json_fields.h"
#include "screens/ai_alignment/models/model_json.h"
#include "screens/ai_alignment/models/model_read_error.h"

namespace quorvalen {

using namespace model_json;

PendingInterrupt PendingInterrupt::fromJson(const nlohmann::json& json) {
    PendingInterrupt interrupt;
    interrupt.id = text(json, "id");
    interrupt.kind = text(json, "kind");
    interrupt.stage = optionalInt(json, "stage");
    interrupt.purpose = optionalText(json, "purpose");
    interrupt.expects = optionalText(json, "expects");
    interrupt.proposal = optionalObject(json, "proposal");
    interrupt.refusal = optionalObject(json, "refusal");
    interrupt.report = optionalObject(json, "report");
    // Entries that are not texts are skipped here, unlike in the inversion list, where one of them
    // rejects the whole report.
    for (const nlohmann::json& entry : list(json, "alternatives"))
        if (entry.is_string()) interrupt.alternatives << QString::fromStdString(entry.get<std::string>());
    return interrupt;
}

QStringList inversionViaIdsOf(const std::optional<nlohmann::json>& report) {
    if (!report) return {};
    const nlohmann::json& inversion = jsonField(*report, "inversion_to_apply");
    // No inversion is a valid answer and gives an empty list; once the key holds a value, its
    // shape must be right.
    if (inversion.is_null()) return {};
    const nlohmann::json& ids = jsonField(inversion, "via_ids");
    if (!inversion.is_object() || !ids.is_array()) throw ModelFormatError("Invalid vias in final inversion request");
    QStringList result;
    for (const nlohmann::json& id : ids) {
        // Throwing instead of skipping keeps a partial list of ways from passing for the full
        // request.
        if (!id.is_string()) throw ModelFormatError("Invalid vias in final inversion request");
        result << QString::fromStdString(id.get<std::string>());
    }
    return result;
}

QStringList PendingInterrupt::inversionViaIds() const { return inversionViaIdsOf(report); }

QStringList PendingInterrupt::culpritViaIds() const {
    if (!refusal) return {};
    QStringList result;
    // An entry without a text form becomes "null", so the result keeps the length and order of the
    // service's list.
    for (const nlohmann::json& entry : list(*refusal, "culprit_via_ids")) result << jsonText(entry).value_or("null");
    return result;
}

bool PendingInterrupt::judges() const {
    if (!report) return true;
    const nlohmann::json& value = jsonField(*report, "judges");
    // A missing report, a missing key or a value that is not a boolean all count as judging.
    return !(value.is_boolean() && !value.get<bool>());
}

bool PendingInterrupt::isRefusedForWeakSignal() const {
    return kind == kRefusal && refusal && text(*refusal, "cause") == "weak_signal";
}

}  // namespace quorvalen
