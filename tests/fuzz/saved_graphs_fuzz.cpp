// The saved-graphs file: what loads saves, and loads again unchanged.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fuzz_support.h"
#include "services/snapshot_storage_service.h"

using namespace quorvalen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    static QTemporaryDir dir;
    QDir folder(dir.path());
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) folder.remove(name);
    SnapshotStorageService store(dir.path());
    {
        QFile file(store.filePath());
        if (!file.open(QIODevice::WriteOnly)) fuzz::fail("cannot write the input file");
        file.write(fuzz::bytesOf(data, size));
    }
    const std::vector<SavedGraphSnapshot> loaded = store.load();
    store.save(loaded);
    const std::vector<SavedGraphSnapshot> again = SnapshotStorageService(dir.path()).load();
    const std::size_t kept = std::min<std::size_t>(loaded.size(), SnapshotStorageService::kMaxStored);
    fuzz::check(again.size() == kept, "graphs lost between a save and the next load");
    for (std::size_t i = 0; i < kept; ++i)
        fuzz::check(again[i].toMap() == loaded[i].toMap(), "a graph that changed between a save and the next load");
    return 0;
}
