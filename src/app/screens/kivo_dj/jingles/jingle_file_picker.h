#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace quorvalen {

namespace platform {
class FileSelector;
}

// A file the user chose for a jingle: where it lies and its shown name (with the extension).
struct PickedJingleFile {
    QString path;
    QString name;
};

// An audio file copied in from the phone's media for the music library.
struct PickedFile {
    QString path;
    QString name;
};

// What the jingle library asks for one file to import.
class JingleFilePicker {
public:
    virtual ~JingleFilePicker() = default;
    // Nothing when the user cancels or the pick has no local path.
    virtual QCoro::Task<std::optional<PickedJingleFile>> pickFile() = 0;
    // Deletes the copies the platform's picker made; nothing when it cannot tell.
    virtual QCoro::Task<std::optional<bool>> clearTemporaryFiles() = 0;
};

// The platform's single-file open dialog, any file type. The desktop dialog hands out the file
// itself, so there is never a copy to clear.
class SystemJingleFilePicker final : public JingleFilePicker {
public:
    explicit SystemJingleFilePicker(platform::FileSelector& selector) : selector_(selector) {}
    QCoro::Task<std::optional<PickedJingleFile>> pickFile() override;
    QCoro::Task<std::optional<bool>> clearTemporaryFiles() override;

private:
    platform::FileSelector& selector_;
};

}  // namespace quorvalen
