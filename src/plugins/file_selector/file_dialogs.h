#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/file_selector.h"

namespace quorvalen::plugins {

// Name filters for a file dialog, one per group: "Calibration Text (*.txt)". No groups: no filter.
QStringList nameFiltersFor(const QList<platform::FileTypeGroup>& groups);

// Shows a non-blocking file-open dialog over the active window; nothing on cancel.
QCoro::Task<std::optional<QString>> askForOpenPath(QString title, QStringList nameFilters);

// Shows a non-blocking save dialog; the first extension is appended when the user typed none.
QCoro::Task<std::optional<QString>> askForSavePath(QString title, QString suggestedName, QStringList extensions);

}  // namespace quorvalen::plugins
