/*
 * Loads and saves the graph list kept in the documents folder. read() sorts the file into missing,
 * readable or unreadable, and both load() and save() decide by that state what may be overwritten
 * or moved aside. The loaded_ flag links the two: until it is set, save() merges the stored graphs
 * with the new ones, afterwards it takes the caller's list as the whole.
 */
#include "services/snapshot_storage_service.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <ctime>

#include "core/json/bounded_json.h"
#include "core/storage/atomic_file.h"
#include "core/storage/set_aside.h"

namespace quorvalen {

namespace {

constexpr const char* kStorageTag = "snapshot_storage:";

// UTC with microseconds and a trailing "Z".
std::string utcNowIso() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    // The remainder keeps only the part below one second: 12.345678 s since the epoch leaves
    // 345678.
    const auto micros = duration_cast<microseconds>(now.time_since_epoch()).count() % 1000000;
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<long long>(micros));
    return text;
}

}  // namespace

SnapshotStorageService::SnapshotStorageService(QString documentsDirectory, FileWriter writer)
    : documentsDirectory_(std::move(documentsDirectory)), writer_(std::move(writer)) {
    // An empty writer means the default, so save() can call writer_ without checking it.
    if (!writer_) writer_ = [](const QString& path, const QByteArray& bytes) { return writeFileAtomically(path, bytes); };
}

QString SnapshotStorageService::filePath() const { return documentsDirectory_ + QLatin1Char('/') + kFileName; }

SnapshotStorageService::ReadResult SnapshotStorageService::read() const {
    ReadResult result;
    QFile file(filePath());
    if (!file.exists()) return result;
    // The state is set to unreadable up front, so each early return below reports damage unless a
    // later step proves otherwise.
    result.state = FileState::unreadable;
    if (!file.open(QIODevice::ReadOnly)) return result;
    result.opened = true;
    const QByteArray bytes = file.readAll();
    // A blank file has no content to preserve, so it counts as missing and is not moved aside.
    if (bytes.trimmed().isEmpty()) {
        result.state = FileState::missing;
        return result;
    }
    const auto root = parseJsonOrDiscarded(std::string_view(bytes.constData(), bytes.size()));
    if (root.is_discarded() || !root.is_object()) return result;
    const auto list = root.find("snapshots");
    if (list == root.end() || !list->is_array()) return result;
    result.state = FileState::readable;
    for (const auto& entry : *list) {
        if (!entry.is_object()) continue;
        try {
            // One malformed entry is logged and dropped, and the rest of the list is still
            // returned.
            result.graphs.push_back(SavedGraphSnapshot::fromMap(entry));
        } catch (const std::exception& error) {
            qWarning().noquote() << kStorageTag << "entry skipped:" << error.what();
        }
    }
    return result;
}

std::vector<SavedGraphSnapshot> SnapshotStorageService::load() {
    ReadResult result = read();
    if (result.state == FileState::unreadable) {
        qWarning().noquote() << kStorageTag << "unreadable file" << filePath();
        // Only a file that could be opened is moved; one that refused to open may be intact, so it
        // stays where it is.
        if (result.opened) setFileAside(filePath(), kStorageTag);
    }
    // This is set even when nothing could be read, so later saves no longer merge with the file.
    loaded_ = true;
    return std::move(result.graphs);
}

QByteArray SnapshotStorageService::encode(const std::vector<SavedGraphSnapshot>& graphs) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // The count is capped before writing, so 60 graphs give 50 entries and a snapshotCount of 50.
    const std::size_t count = std::min<std::size_t>(graphs.size(), kMaxStored);
    for (std::size_t i = 0; i < count; ++i) list.push_back(graphs[i].toMap());
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    root["formatVersion"] = kFormatVersion;
    root["savedAt"] = utcNowIso();
    root["snapshotCount"] = count;
    root["snapshots"] = std::move(list);
    return QByteArray::fromStdString(root.dump(2));
}

void SnapshotStorageService::save(const std::vector<SavedGraphSnapshot>& graphs) {
    const ReadResult current = read();
    // An empty result is taken as a failed move. Returning here leaves loaded_ as it was, so a
    // later save before any load still merges.
    if (current.state == FileState::unreadable && setFileAside(filePath(), kStorageTag).isEmpty())
        return;  // never overwrite what could not be read
    std::vector<SavedGraphSnapshot> list;
    if (!loaded_) list = current.graphs;
    // The given graphs go behind the stored ones and the cap cuts from the end: 48 stored and 5
    // given make 53, of which the last 3 are not written.
    list.insert(list.end(), graphs.begin(), graphs.end());
    loaded_ = true;
    if (!writer_(filePath(), encode(list))) qWarning().noquote() << kStorageTag << "write failed:" << filePath();
}

}  // namespace quorvalen
