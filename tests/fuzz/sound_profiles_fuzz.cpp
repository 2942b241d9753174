// The latest sound profile as kept in the preference store (the input is the stored value, see
// storeValue): a profile that reads saves and reads again the same; one that does not is dropped.
#include "fuzz_support.h"
#include "run_task.h"
#include "screens/sound_profile/services/sound_profile_storage_service.h"

using namespace quorvalen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    fuzz::application();
    const auto store = fuzz::storeWithValue(SoundProfileStorageService::kLatestKey, data, size);
    if (!store) return 0;
    SoundProfileStorageService profiles(store);
    const std::optional<SoundProfile> latest = quorvalen::testing::runTask(profiles.loadLatestProfile());
    if (!latest) return 0;
    quorvalen::testing::runTask(profiles.saveProfile(*latest));
    quorvalen::testing::runTask(profiles.setActiveProfile(*latest));
    fuzz::check(quorvalen::testing::runTask(profiles.loadLatestProfile()) == latest,
                "a profile that changed between a save and the next load");
    return 0;
}
