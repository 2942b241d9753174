/*
 * Answers file requests by showing a dialog, then shaping the chosen path into a platform result.
 * Opening returns the path and name without reading the file; saving also writes the bytes and
 * reports cancelled, failed or saved.
 */
#include "file_selector/qt_file_selector.h"

#include <QFileInfo>
#include <QSaveFile>

#include "file_selector/file_dialogs.h"

namespace quorvalen::plugins {

QCoro::Task<std::optional<platform::SelectedFile>> QtFileSelector::openFile(platform::OpenFileRequest request) {
    const std::optional<QString> path = co_await askForOpenPath(request.title, nameFiltersFor(request.typeGroups));
    if (!path)
        co_return std::nullopt;
    co_return platform::SelectedFile{*path, QFileInfo(*path).fileName()};
}

QCoro::Task<platform::SaveFileResult> QtFileSelector::saveFile(platform::SaveFileRequest request) {
    const std::optional<QString> path =
        co_await askForSavePath(request.title, request.suggestedName, request.allowedExtensions);
    if (!path)
        co_return platform::SaveFileResult{platform::SaveFileOutcome::cancelled, {}, {}};
    QSaveFile file(*path);
    // QSaveFile writes to a temporary file and replaces the target at commit. After a failed open,
    // a short write or a failed commit, an existing file keeps its old contents.
    if (!file.open(QIODevice::WriteOnly) || file.write(request.bytes) != request.bytes.size() || !file.commit()) {
        const QString error = file.errorString();
        qWarning("file_selector: could not write %s: %s", qUtf8Printable(*path), qUtf8Printable(error));
        co_return platform::SaveFileResult{platform::SaveFileOutcome::failed, *path, error};
    }
    co_return platform::SaveFileResult{platform::SaveFileOutcome::saved, *path, {}};
}

}  // namespace quorvalen::plugins
