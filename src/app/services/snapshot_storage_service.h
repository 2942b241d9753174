#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

#include "services/saved_graph_snapshot.h"

namespace quorvalen {

// The saved graphs in "saved_snapshots.json" of the documents folder. Saves run one at a time in
// call order, each through a temporary file and a rename, so the file always holds one whole
// list: the latest saved.
class SnapshotStorageService {
public:
    static constexpr const char* kFileName = "saved_snapshots.json";
    static constexpr int kMaxStored = 50;
    static constexpr int kFormatVersion = 1;

    // Writes the bytes to the path in place of the old file; false when it did not.
    using FileWriter = std::function<bool(const QString& path, const QByteArray& bytes)>;

    explicit SnapshotStorageService(QString documentsDirectory, FileWriter writer = {});

    // The stored graphs, malformed entries skipped; empty when the file is missing or unreadable, and a
    // file that opens but does not read is renamed aside (setFileAside).
    std::vector<SavedGraphSnapshot> load();
    // Writes the first 50. Before this service has loaded, the stored graphs are kept ahead of the
    // given ones, so a graph added early cannot replace them. An unreadable file is first renamed
    // aside. Failures are logged, never reported.
    void save(const std::vector<SavedGraphSnapshot>& graphs);

    QString filePath() const;
    // The file's JSON text for a list, as save writes it.
    static QByteArray encode(const std::vector<SavedGraphSnapshot>& graphs);

private:
    enum class FileState { missing, readable, unreadable };
    struct ReadResult {
        FileState state = FileState::missing;
        bool opened = false;  // unreadable with opened: the bytes are damaged
        std::vector<SavedGraphSnapshot> graphs;
    };
    ReadResult read() const;

    QString documentsDirectory_;
    FileWriter writer_;
    bool loaded_ = false;
};

}  // namespace quorvalen
