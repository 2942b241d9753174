#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "screens/device_control/models/processor_identity.h"
#include "screens/device_control/services/saved_configuration.h"

namespace quorvalen {

// A file-system failure while saving, listing or deleting configurations.
class SavedConfigurationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The named processor configurations kept as JSON files in one folder.
class SavedConfigurationStore {
public:
    static const QString kFolderName;  // "configuracoes_do_processador"
    static const QString kFormat;      // "quorvalen.processor_configuration"

    // folder: where the files live; clock: the current local time.
    SavedConfigurationStore(std::function<QString()> folder, std::function<QDateTime()> clock);
    // The folder inside the documents directory and the system clock.
    static SavedConfigurationStore forDocuments(const QString& documentsDirectory);

    // Every readable configuration, newest first; empty when the folder does not exist. A file that
    // cannot be opened is left out; a damaged one (not a JSON object, or of the format with fields that
    // do not read) is renamed aside (setFileAside); other JSON documents stay as they are.
    std::vector<SavedConfiguration> list() const;
    // Writes a new file and returns it as read back; SavedConfigurationError on a file-system failure.
    SavedConfiguration save(const QString& fullReading, const std::optional<ProcessorIdentity>& identity,
                            const QString& name, const ProcessorSnapshot& snapshot) const;
    // Deletes the configuration's file when it exists.
    void remove(const SavedConfiguration& configuration) const;

    // Lower case, accents dropped, runs of other characters as "-", at most 40 characters; "configuracao" when empty.
    static QString safeFileName(const QString& name);
    // A configuration file read back; none when it is not one.
    static std::optional<SavedConfiguration> read(const QString& path);

private:
    std::function<QString()> folder_;
    std::function<QDateTime()> clock_;
};

}  // namespace quorvalen
