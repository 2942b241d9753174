#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "screens/device_control/models/processor_profile.h"
#include "screens/device_control/models/processor_snapshot.h"

namespace quorvalen {

// One saved processor configuration file as listed.
struct SavedConfiguration {
    QString file;
    QString name;
    QString modelName;
    int channels = 0;
    QDateTime savedAt;
    // None for a model this version does not know.
    const ProcessorProfile* profile = nullptr;
    std::optional<QString> firmware;
    // None for an unknown model, another format version or an unreadable state.
    std::optional<ProcessorSnapshot> snapshot;
};

}  // namespace quorvalen
