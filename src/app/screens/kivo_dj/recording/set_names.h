#pragma once

#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <optional>
#include <utility>

namespace quorvalen {

// File names of recorded sets: "Set yyyy-MM-dd HH.mm[ (n)]" then ".wav" for the first file, " parte N.wav"
// for part N from 2, ".registro.txt" for the sidecar.
const QRegularExpression& partPattern();
// The base name and part number of a part file's name; nothing when it is not one (also for a part
// number beyond the int range).
std::optional<std::pair<QString, int>> partName(const QString& fileName);
QString fileName(const QString& path);
// The local start time a base name carries.
QDateTime dateOf(const QString& baseName);

inline const QString kSidecarSuffix = QStringLiteral(".registro.txt");

}  // namespace quorvalen
