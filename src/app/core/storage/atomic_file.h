#pragma once

#include <QByteArray>
#include <QString>

namespace quorvalen {

// Writes through a temporary file and a rename: the old file stays whole until the new one is complete.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

}  // namespace quorvalen
