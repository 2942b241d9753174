// A saved processor configuration file: it reads, lists, and a configuration whose state read saves
// again and reads back with its state.
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include "fuzz_support.h"
#include "screens/device_control/services/saved_configuration_store.h"

using namespace quorvalen;

// Reads the input both directly and through a store's listing, which must agree, then saves a
// configuration that has a state through a second store in a separate folder. The name and profile
// must survive, and the state must be present again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const QString folder = fuzz::folderWithInput(QStringLiteral("saved.json"), data, size);
    // A fixed time makes a replayed input run with the same clock.
    const QDateTime clock = QDateTime::fromSecsSinceEpoch(1'780'000'000);
    const SavedConfigurationStore store([folder] { return folder; }, [clock] { return clock; });
    const std::optional<SavedConfiguration> read = SavedConfigurationStore::read(folder + "/saved.json");
    const std::vector<SavedConfiguration> listed = store.list();
    // The folder holds only saved.json, so the listing has one entry or none.
    fuzz::check(listed.size() == (read ? 1u : 0u), "the listing and the file's reading disagree");
    if (!read || !read->snapshot) return 0;

    static QTemporaryDir again;
    // Removes the temporary folder itself, so each save starts without files from earlier inputs
    // and without its target folder.
    QDir(again.path()).removeRecursively();
    const SavedConfigurationStore writer([] { return again.path() + "/saved"; }, [clock] { return clock; });
    try {
        const SavedConfiguration saved = writer.save(QStringLiteral("reading"), std::nullopt, read->name, *read->snapshot);
        fuzz::check(saved.snapshot.has_value(), "a saved state that does not read back");
        fuzz::check(saved.name == read->name && saved.profile == read->profile, "a configuration that changed on saving");
    } catch (const SavedConfigurationError&) {
        fuzz::fail("a configuration that read could not be saved again");
    }
    return 0;
}
