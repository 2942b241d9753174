/*
 * Turns the alignment plan, channel backups and way-to-channel mappings into JSON text in the
 * preference store and back. Each save dumps an object under its key; each load goes through
 * read(), which decodes the text, and then checks the shape of what came back. Numbers of a backup
 * or mapping pass through numberOr or truncatedInt, so a wrong kind or an index out of range gives
 * none or an empty mapping instead of a converted value.
 */
#include "screens/device_control/services/plan_store.h"

#include <cmath>
#include <limits>

#include "core/json/bounded_json.h"
#include "core/json/json_fields.h"
#include "core/storage/preference_store.h"
#include "screens/device_control/models/processor_snapshot_json.h"

namespace quorvalen {

using nlohmann::json;

namespace {

std::string backupKey(const QString& id) { return PrefsPlanStore::kBackupPrefix + id.toStdString(); }
std::string mappingKey(const QString& id) { return PrefsPlanStore::kMappingPrefix + id.toStdString(); }

// A JSON number truncated to an int; none for another kind or a value outside the int range.
std::optional<int> truncatedInt(const json& value) {
    if (!value.is_number()) return std::nullopt;
    if (value.is_number_integer()) {
        // Unsigned values are compared before any signed read: 18446744073709551615 taken as int64
        // would become -1 and pass the check below.
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            if (u > std::uint64_t(std::numeric_limits<int>::max())) return std::nullopt;
            return int(u);
        }
        const auto i = value.get<std::int64_t>();
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return std::nullopt;
        return int(i);
    }
    // Truncation goes toward zero and comes before the range check: 3.9 gives 3, -3.9 gives -3,
    // and 2147483647.9 still fits as 2147483647.
    const double d = std::trunc(value.get<double>());
    if (!std::isfinite(d) || d < double(std::numeric_limits<int>::min()) ||
        d > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(d);
}

// The value under key, or the fallback when absent or null; false for another kind.
bool numberOr(const json& object, const char* key, double fallback, double& out) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        out = fallback;
        return true;
    }
    // Here out keeps its old value, so callers must give up on false.
    if (!it->is_number()) return false;
    out = it->get<double>();
    return true;
}

// The slope whose label is the value as text; OFF when absent or null.
Slope slopeOr(const json& object, const char* key) {
    const std::optional<QString> label = jsonText(jsonField(object, key));
    return label ? Slope(*label) : Slope();
}

// Anything but a JSON true counts as false, so a flag of the wrong kind does not reject the
// backup.
bool isTrue(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

std::optional<ProcessorSnapshot> snapshotFromJson(const json& backup, const ProcessorProfile& profile) {
    if (!backup.is_object()) return std::nullopt;
    double master = 0;
    if (!numberOr(backup, "master_gain_db", 0.0, master)) return std::nullopt;
    std::vector<ChannelState> channels;
    const auto list = backup.find("channels");
    // A backup without the key yields a snapshot with no channels, but a null under it is refused
    // because null is not an array.
    if (list != backup.end()) {
        if (!list->is_array()) return std::nullopt;
        for (const json& entry : *list) {
            // Entries that are not objects are skipped, while an object without a usable index
            // rejects the whole backup, since its settings could not be assigned to a channel.
            if (!entry.is_object()) continue;
            const auto index = entry.find("index");
            if (index == entry.end()) return std::nullopt;
            const std::optional<int> at = truncatedInt(*index);
            if (!at) return std::nullopt;
            ChannelState c;
            c.index = *at;
            c.muted = isTrue(entry, "muted");
            c.polarityInverted = isTrue(entry, "polarity_inverted");
            c.hpfSlope = slopeOr(entry, "hpf_slope");
            c.lpfSlope = slopeOr(entry, "lpf_slope");
            if (!numberOr(entry, "gain_db", 0.0, c.gainDb) || !numberOr(entry, "hpf_hz", 20.0, c.hpfFreqHz) ||
                !numberOr(entry, "lpf_hz", 20000.0, c.lpfFreqHz) || !numberOr(entry, "delay_ms", 0.0, c.delayMs))
                return std::nullopt;
            channels.push_back(std::move(c));
        }
    }
    return ProcessorSnapshot(profile, master, std::move(channels));
}

std::optional<json> PrefsPlanStore::read(const std::string& key) const {
    const std::optional<json> stored = preferences_.getJson(key);
    if (!stored) return std::nullopt;
    // A value stored as JSON rather than as text is returned whatever its kind, so callers still
    // have to check for an object.
    if (!stored->is_string()) return stored;
    json decoded = parseJsonOrDiscarded(stored->get<std::string>());
    if (!decoded.is_object()) {
        preferences_.setValueAside(key, "plan_store:");
        return std::nullopt;
    }
    return decoded;
}

bool PrefsPlanStore::savePlan(const AlignmentPlan& plan) { return preferences_.setString(kKey, plan.toJson().dump()); }

std::optional<AlignmentPlan> PrefsPlanStore::loadPlan() const {
    const std::optional<json> value = read(kKey);
    if (!value || !value->is_object()) return std::nullopt;
    return AlignmentPlan::fromJson(*value);
}

bool PrefsPlanStore::saveBackup(const QString& deviceId, const ProcessorSnapshot& snapshot) {
    return preferences_.setString(backupKey(deviceId), processorSnapshotToJson(snapshot).dump());
}

std::optional<ProcessorSnapshot> PrefsPlanStore::loadBackup(const QString& deviceId,
                                                            const ProcessorProfile& profile) const {
    const std::optional<json> value = read(backupKey(deviceId));
    // The object check is left to snapshotFromJson.
    if (!value) return std::nullopt;
    return snapshotFromJson(*value, profile);
}

bool PrefsPlanStore::saveMapping(const QString& deviceId, const ChannelsByVia& mapping) {
    // Starting from an object matters for an empty mapping: it dumps as {}, while a default json
    // would dump as null and be set aside on loading.
    json object = json::object();
    for (const auto& [via, channels] : mapping) object[via.toStdString()] = channels;
    return preferences_.setString(mappingKey(deviceId), object.dump());
}

ChannelsByVia PrefsPlanStore::loadMapping(const QString& deviceId) const {
    const std::optional<json> value = read(mappingKey(deviceId));
    if (!value || !value->is_object()) return {};
    ChannelsByVia mapping;
    for (const auto& [via, list] : value->items()) {
        // The way is entered before its list is checked, so a null list keeps the way with no
        // channels. Any other non-list, or one bad channel, drops the whole mapping:
        // {"a":[1,2.7],"b":null} loads a with 1 and 2 and b empty.
        std::vector<int>& channels = mapping[QString::fromStdString(via)];
        if (list.is_null()) continue;
        if (!list.is_array()) return {};
        for (const json& element : list) {
            const std::optional<int> channel = truncatedInt(element);
            if (!channel) return {};
            channels.push_back(*channel);
        }
    }
    return mapping;
}

}  // namespace quorvalen
