#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace quorvalen::platform {

// One labelled group of file types offered by an open dialog ("Calibration Text": txt).
struct FileTypeGroup {
    QString label;
    QStringList extensions;              // without the dot; none means any file
    QStringList uniformTypeIdentifiers;  // used only by platforms that filter by type identifier
};

struct OpenFileRequest {
    QString title;                  // empty: the platform's own title
    QList<FileTypeGroup> typeGroups;  // empty: any file
};

// A file the user picked.
struct SelectedFile {
    QString path;
    QString name;  // the file name with its extension
};

struct SaveFileRequest {
    QString title;
    QString suggestedName;
    QStringList allowedExtensions;  // without the dot
    QByteArray bytes;               // written to the chosen path
};

enum class SaveFileOutcome { saved, cancelled, failed };

struct SaveFileResult {
    SaveFileOutcome outcome = SaveFileOutcome::cancelled;
    QString path;   // the chosen path when saved
    QString error;  // the write error's description when failed
};

// The platform's file open and save dialogs.
class FileSelector {
public:
    virtual ~FileSelector() = default;
    // Nothing when the user cancels.
    virtual QCoro::Task<std::optional<SelectedFile>> openFile(OpenFileRequest request) = 0;
    // Asks for a path and writes the request's bytes there.
    virtual QCoro::Task<SaveFileResult> saveFile(SaveFileRequest request) = 0;
};

}  // namespace quorvalen::platform
