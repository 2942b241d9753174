// A saved-graphs file the user loads in the lab: the file read through the open dialog, the graphs it
// gives kept (the first 50, hidden) and stored. Every graph read has a name that reads back as it is;
// what is kept is stored and read back unchanged; what was read saves to a file and reads from it again
// the same.
#include "fuzz_support.h"
#include "platform/file_selector.h"
#include "run_task.h"
#include "screens/landing/snapshot_actions.h"
#include "services/snapshot_file_service.h"
#include "services/snapshot_storage_service.h"

using namespace quorvalen;

namespace {

// The open dialog with the input's file chosen.
class ChosenFile : public platform::FileSelector {
public:
    explicit ChosenFile(QString path) : path_(std::move(path)) {}
    QCoro::Task<std::optional<platform::SelectedFile>> openFile(platform::OpenFileRequest) override {
        co_return platform::SelectedFile{path_, QStringLiteral("graphs.json")};
    }
    QCoro::Task<platform::SaveFileResult> saveFile(platform::SaveFileRequest) override {
        co_return platform::SaveFileResult{};
    }

private:
    QString path_;
};

bool sameGraphs(const std::vector<SavedGraphSnapshot>& a, const std::vector<SavedGraphSnapshot>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].toMap() != b[i].toMap()) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    fuzz::application();
    const QString dir = fuzz::folderWithInput(QStringLiteral("graphs.json"), data, size);
    SnapshotFileService files(std::make_shared<ChosenFile>(dir + QStringLiteral("/graphs.json")));
    std::optional<std::vector<SavedGraphSnapshot>> read;
    try {
        read = quorvalen::testing::runTask(files.importSnapshots());
    } catch (const SnapshotFileFormatError&) {
        return 0;  // said to the user as an invalid file
    }
    fuzz::check(read && !read->empty(), "a chosen file that gave no graphs and no refusal");
    for (const SavedGraphSnapshot& graph : *read) {
        const QString& name = graph.name();
        fuzz::check(!name.trimmed().isEmpty() && name.size() <= SavedGraphSnapshot::kMaxNameLength,
                    "a graph without a name it can be shown by");
        fuzz::check(SavedGraphSnapshot::normalizeName(name) == name && QString::fromUtf8(name.toUtf8()) == name,
                    "a name that would not read back as it is shown");
    }

    const std::vector<SavedGraphSnapshot> kept = SnapshotActions::keptOfImport(*read);
    fuzz::check(kept.size() == std::min<std::size_t>(read->size(), SnapshotActions::kMaxSnapshots),
                "more or fewer graphs kept than the limit allows");
    fuzz::check(visibleSavedGraphSnapshotCount(kept) == 0, "a loaded graph that shows at once");
    SnapshotStorageService store(dir);
    store.load();
    store.save(kept);
    fuzz::check(sameGraphs(SnapshotStorageService(dir).load(), kept), "loaded graphs that changed once stored");

    QByteArray saved;
    try {
        saved = SnapshotFileService::encode(*read);
    } catch (const std::runtime_error&) {
        fuzz::fail("a loaded graph that cannot be saved to a file");
    }
    fuzz::check(sameGraphs(SnapshotFileService::parseSnapshots(QString::fromUtf8(saved)), *read),
                "graphs that changed between saving to a file and loading it");
    return 0;
}
