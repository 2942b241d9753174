// The saved-graphs file: what loads saves, and loads again unchanged.
#include "fuzz_support.h"
#include "services/snapshot_storage_service.h"

using namespace quorvalen;

// Loads the input, saves the result and loads it through a new service on the same folder, so that
// the comparison does not rest on the first one's memory.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const QString dir = fuzz::folderWithInput(QString::fromLatin1(SnapshotStorageService::kFileName), data, size);
    SnapshotStorageService store(dir);
    const std::vector<SavedGraphSnapshot> loaded = store.load();
    store.save(loaded);
    const std::vector<SavedGraphSnapshot> again = SnapshotStorageService(dir).load();
    // Graphs past kMaxStored may be dropped by the save; the loop below expects the first ones to
    // remain, in their order.
    const std::size_t kept = std::min<std::size_t>(loaded.size(), SnapshotStorageService::kMaxStored);
    fuzz::check(again.size() == kept, "graphs lost between a save and the next load");
    for (std::size_t i = 0; i < kept; ++i)
        fuzz::check(again[i].toMap() == loaded[i].toMap(), "a graph that changed between a save and the next load");
    return 0;
}
