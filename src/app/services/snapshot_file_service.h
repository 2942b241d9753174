#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "services/saved_graph_snapshot.h"

namespace quorvalen {

namespace platform {
class FileSelector;
}

// An exchange file that cannot be read as saved graphs; the message says why.
class SnapshotFileFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Saved graphs written to and read from JSON exchange files through the platform's file dialogs.
class SnapshotFileService {
public:
    static constexpr int kFormatVersion = 1;

    explicit SnapshotFileService(std::shared_ptr<platform::FileSelector> files);

    // The saved file's name, or none when cancelled. Throws std::runtime_error when a value cannot
    // be written as JSON or the file cannot be written.
    QCoro::Task<std::optional<QString>> exportSnapshots(QString dialogTitle, std::vector<SavedGraphSnapshot> graphs,
                                                        QString fileName);
    // The file's graphs, or none when cancelled. Throws SnapshotFileFormatError for a file that
    // holds no readable graphs, std::runtime_error when it cannot be read.
    QCoro::Task<std::optional<std::vector<SavedGraphSnapshot>>> importSnapshots();

    // A non-empty list, or SnapshotFileFormatError. Entries without a usable name get
    // "Snapshot <now + i seconds>".
    static std::vector<SavedGraphSnapshot> parseSnapshots(const QString& text,
                                                          const QDateTime& now = QDateTime::currentDateTime());
    // The exchange file's bytes for the graphs; throws std::runtime_error for a value JSON cannot hold.
    static QByteArray encode(const std::vector<SavedGraphSnapshot>& graphs,
                             const QDateTime& createdAt = QDateTime::currentDateTimeUtc());
    static QString normalizeFileName(const QString& name);
    static QString extractFileName(const QString& path, const QString& fallback);
    static QString fallbackName(const QDateTime& at);

private:
    std::shared_ptr<platform::FileSelector> files_;
};

}  // namespace quorvalen
