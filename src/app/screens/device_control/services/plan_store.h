#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "screens/device_control/models/alignment_plan.h"
#include "screens/device_control/models/processor_snapshot.h"

namespace quorvalen {

class PreferenceStore;

// A backup object read against a profile, with the defaults of a missing or null key; none when
// "channels" is not a list, an "index" is missing or does not fit an integer, or a value has the
// wrong kind.
std::optional<ProcessorSnapshot> snapshotFromJson(const nlohmann::json& backup, const ProcessorProfile& profile);

// What the automatic mode keeps across runs, each a JSON text under its own preference: the last
// alignment plan ("dc_plan"), and per processor id ("unknown" without one) the channel backup
// ("dc_backup_" + id) and the way-to-channel mapping ("dc_map_" + id). Loads never fail: an absent
// or unreadable value reads as none (an empty mapping); a text that is not a JSON object is moved aside
// (PreferenceStore::setValueAside). Saves return false when the store could not write.
class PrefsPlanStore {
public:
    static constexpr const char* kKey = "dc_plan";
    static constexpr const char* kBackupPrefix = "dc_backup_";
    static constexpr const char* kMappingPrefix = "dc_map_";

    explicit PrefsPlanStore(PreferenceStore& preferences) : preferences_(preferences) {}

    bool savePlan(const AlignmentPlan& plan);
    std::optional<AlignmentPlan> loadPlan() const;

    bool saveBackup(const QString& deviceId, const ProcessorSnapshot& snapshot);
    std::optional<ProcessorSnapshot> loadBackup(const QString& deviceId, const ProcessorProfile& profile) const;

    bool saveMapping(const QString& deviceId, const ChannelsByVia& mapping);
    ChannelsByVia loadMapping(const QString& deviceId) const;

private:
    // The decoded value under key: a JSON text, or a value stored as it is by earlier builds.
    std::optional<nlohmann::json> read(const std::string& key) const;

    PreferenceStore& preferences_;
};

}  // namespace quorvalen
