/*
 * Finds the platform's standard folders and creates them on request.
 */
#include "core/storage/app_directories.h"

#include <QDir>
#include <QStandardPaths>

namespace quorvalen {

AppDirectories AppDirectories::standard() {
    AppDirectories dirs;
    dirs.documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // This path contains the organization and application names, so set those on QCoreApplication
    // first.
    dirs.support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    dirs.temporary = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    return dirs;
}

bool AppDirectories::ensureExist() const {
    bool ok = true;
    for (const QString& path : {documents, support, temporary}) {
        // An empty path is skipped without counting as a failure, and one failure does not stop
        // the remaining folders.
        if (!path.isEmpty() && !QDir().mkpath(path)) ok = false;
    }
    return ok;
}

}  // namespace quorvalen
