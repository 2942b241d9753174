/*
 * Turns saved graphs into a versioned JSON document and back, and moves that document through the
 * platform's save and open dialogs. Exporting normalizes the name and encodes the graphs before
 * the dialog is shown, while importing reads the chosen file and passes its text to
 * parseSnapshots(). A cancelled dialog yields an empty optional, and failures travel as exceptions
 * through the returned task. The encoding, parsing and name helpers are static and need no dialog.
 */
#include "services/snapshot_file_service.h"

#include <QFile>
#include <QRegularExpression>
#include <cmath>

#include "core/json/bounded_json.h"
#include "platform/file_selector.h"

namespace quorvalen {

namespace {

// Throws when the value holds a number JSON cannot write (it would come out as null).
void requireFinite(const nlohmann::ordered_json& value, const std::string& where) {
    if (value.is_number_float() && !std::isfinite(value.get<double>()))
        throw std::runtime_error("value not representable in JSON in " + where);
    // Array items keep the name of the enclosing key, so a bad number inside a list is reported
    // under the key that holds the list.
    if (value.is_array())
        for (const auto& item : value) requireFinite(item, where);
    if (value.is_object())
        for (const auto& [key, item] : value.items()) requireFinite(item, key);
}

}  // namespace

SnapshotFileService::SnapshotFileService(std::shared_ptr<platform::FileSelector> files) : files_(std::move(files)) {}

QString SnapshotFileService::fallbackName(const QDateTime& at) {
    return QStringLiteral("Snapshot ") + at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString SnapshotFileService::normalizeFileName(const QString& name) {
    QString out = name.trimmed();
    // A blank name still has to give a usable file, so a fixed one takes its place before the
    // extension is added.
    if (out.isEmpty()) out = QStringLiteral("rta_snapshots");
    static const QRegularExpression reserved(QStringLiteral("[<>:\"/\\\\|?*]"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    // Each reserved character gets its own underscore, while the next step turns a whole run of
    // whitespace into one. "Hall A: left" becomes "Hall A_ left", then "Hall_A__left", and ends as
    // "Hall_A__left.json".
    out.replace(reserved, QStringLiteral("_"));
    out.replace(spaces, QStringLiteral("_"));
    // The check ignores case, so "Mix.JSON" keeps its ending and does not become "Mix.JSON.json".
    if (!out.endsWith(QLatin1String(".json"), Qt::CaseInsensitive)) out += QLatin1String(".json");
    return out;
}

QString SnapshotFileService::extractFileName(const QString& path, const QString& fallback) {
    // Both separators count, whichever comes last. With neither present lastIndexOf gives -1
    // twice, so cut + 1 is 0 and the whole path is the name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(cut + 1).trimmed();
    return name.isEmpty() ? fallback : name;
}

QByteArray SnapshotFileService::encode(const std::vector<SavedGraphSnapshot>& graphs, const QDateTime& createdAt) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const SavedGraphSnapshot& graph : graphs) {
        nlohmann::ordered_json entry = graph.toMap();
        // This has to come before dump(), which would write a NaN or an infinity as null without
        // any error.
        requireFinite(entry, "snapshot");
        list.push_back(std::move(entry));
    }
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    root["formatVersion"] = kFormatVersion;
    // The "Z" is plain text in the format, so the time must be converted to UTC first for the
    // suffix to be true.
    root["createdAt"] = createdAt.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toStdString();
    root["snapshotCount"] = graphs.size();
    root["snapshots"] = std::move(list);
    return QByteArray::fromStdString(root.dump(2));
}

std::vector<SavedGraphSnapshot> SnapshotFileService::parseSnapshots(const QString& text, const QDateTime& now) {
    nlohmann::json root;
    try {
        // Parser errors are rethrown as SnapshotFileFormatError, so a caller handles broken JSON
        // and a wrong structure the same way.
        root = parseJson(text.toStdString());
    } catch (const std::exception& error) {
        throw SnapshotFileFormatError(error.what());
    }
    const nlohmann::json* list = nullptr;
    if (root.is_array()) {
        // A bare array is taken as the list itself; it carries no version, so none is checked.
        list = &root;
    } else if (root.is_object()) {
        if (const auto version = root.find("formatVersion"); version != root.end() && version->is_number()) {
            // The fraction is dropped before comparing: 1.9 counts as 1 and passes, 2.0 is
            // refused. A version that is absent or not a number is let through.
            const double whole = std::trunc(version->get<double>());
            if (whole > kFormatVersion)
                throw SnapshotFileFormatError("Unsupported format version: " + std::to_string(static_cast<long long>(whole)));
        }
        const auto snapshots = root.find("snapshots");
        if (snapshots == root.end() || !snapshots->is_array()) throw SnapshotFileFormatError("Invalid snapshots section.");
        list = &*snapshots;
    } else {
        throw SnapshotFileFormatError("Invalid JSON payload.");
    }
    std::vector<SavedGraphSnapshot> graphs;
    int position = 0;
    for (const nlohmann::json& item : *list) {
        // Items that are not objects are passed over before the position advances, but every
        // object advances it, named or not. In a list of a named graph, the number 7 and an
        // unnamed graph, the last one is named after now + 1 second.
        if (!item.is_object()) continue;
        // The parsed tree is read through a const pointer, so a missing name is filled in on a
        // copy.
        nlohmann::json entry = item;
        const auto name = entry.find("name");
        if (name == entry.end() || !name->is_string() ||
            QString::fromStdString(name->get<std::string>()).trimmed().isEmpty())
            entry["name"] = fallbackName(now.addSecs(position)).toStdString();
        ++position;
        try {
            // Only a format error costs just the entry; another exception ends the whole parse.
            graphs.push_back(SavedGraphSnapshot::fromMap(entry));
        } catch (const SavedGraphFormatError&) {
            // a rejected entry is skipped
        }
    }
    // An empty list and a list whose entries were all rejected end here, which is why a returned
    // list has at least one graph.
    if (graphs.empty()) throw SnapshotFileFormatError("No valid snapshots in the selected file.");
    return graphs;
}

QCoro::Task<std::optional<QString>> SnapshotFileService::exportSnapshots(QString dialogTitle,
                                                                        std::vector<SavedGraphSnapshot> graphs,
                                                                        QString fileName) {
    const QString name = normalizeFileName(fileName);
    // Encoding ahead of the dialog means a value JSON cannot hold throws before the user is asked
    // for a place to save.
    const QByteArray bytes = encode(graphs);
    if (!files_) throw std::runtime_error("no file dialog on this platform");
    platform::SaveFileRequest request;
    request.title = dialogTitle;
    request.suggestedName = name;
    request.allowedExtensions = QStringList{QString::fromLatin1("json")};
    request.bytes = bytes;
    const platform::SaveFileResult result = co_await files_->saveFile(std::move(request));
    if (result.outcome == platform::SaveFileOutcome::failed) throw std::runtime_error(result.error.toStdString());
    if (result.outcome == platform::SaveFileOutcome::cancelled) co_return std::nullopt;
    // The user may have changed the suggested name in the dialog, so the result comes from the
    // path; the suggestion is used when the path yields no name.
    co_return extractFileName(result.path, name);
}

QCoro::Task<std::optional<std::vector<SavedGraphSnapshot>>> SnapshotFileService::importSnapshots() {
    if (!files_) throw std::runtime_error("no file dialog on this platform");
    platform::OpenFileRequest request;
    platform::FileTypeGroup json;
    json.label = QString::fromLatin1("JSON");
    json.extensions = QStringList{QString::fromLatin1("json")};
    json.uniformTypeIdentifiers = QStringList{QString::fromLatin1("public.json")};
    request.typeGroups = {json};
    const std::optional<platform::SelectedFile> file = co_await files_->openFile(std::move(request));
    if (!file) co_return std::nullopt;
    QFile input(file->path);
    if (!input.open(QIODevice::ReadOnly)) throw std::runtime_error(input.errorString().toStdString());
    // Bytes that are not valid UTF-8 become replacement characters here instead of raising an
    // error; a format error from the parser reaches whoever awaits the task.
    co_return parseSnapshots(QString::fromUtf8(input.readAll()));
}

}  // namespace quorvalen
