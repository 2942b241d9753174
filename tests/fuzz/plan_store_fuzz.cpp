// What the automatic mode keeps in the preference store: the plan, a channel backup and a
// way-to-channel mapping, the input's three parts (see partsOf and storeValue). What loads saves and
// loads again the same.
#include "fuzz_support.h"
#include "screens/device_control/models/processor_profile.h"
#include "screens/device_control/services/plan_store.h"

using namespace quorvalen;

// Stores the input's three parts under the plan, backup and mapping keys and takes each through a
// load, a save and a second load. Plans and mappings must come back equal, while a backup only has
// to read again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    // Padded to three parts, so the indexes below are valid: "a", "----", "b" on separate lines
    // give "a", "b" and an empty mapping. Parts after the third are ignored.
    const QList<QByteArray> parts = fuzz::partsOf(data, size, 3);
    const QString device = QStringLiteral("fuzz");
    const auto store = fuzz::storeWithValues({{PrefsPlanStore::kKey, parts[0]},
                                              {PrefsPlanStore::kBackupPrefix + device.toStdString(), parts[1]},
                                              {PrefsPlanStore::kMappingPrefix + device.toStdString(), parts[2]}});
    if (!store) return 0;
    PrefsPlanStore plans(*store);

    if (const std::optional<AlignmentPlan> plan = plans.loadPlan()) {
        fuzz::check(plans.savePlan(*plan), "a plan that read could not be saved");
        // Both sides are optionals, so a second load that gives no plan fails here too.
        fuzz::check(plans.loadPlan() == plan, "a plan that changed between a save and the next load");
    }
    const ChannelsByVia mapping = plans.loadMapping(device);
    fuzz::check(plans.saveMapping(device, mapping), "a mapping that read could not be saved");
    fuzz::check(plans.loadMapping(device) == mapping, "a mapping that changed between a save and the next load");

    for (const ProcessorProfile* profile : ProcessorProfile::all()) {
        const std::optional<ProcessorSnapshot> backup = plans.loadBackup(device, *profile);
        if (!backup) continue;
        // Saved under another device name, so that the input's own backup stays as it was for the
        // remaining profiles.
        const QString other = QStringLiteral("again");
        fuzz::check(plans.saveBackup(other, *backup), "a backup that read could not be saved");
        fuzz::check(plans.loadBackup(other, *profile).has_value(), "a saved backup that does not read back");
    }
    return 0;
}
