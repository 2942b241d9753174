#pragma once

#include <QByteArray>
#include <QString>

namespace quorvalen {

// Writes through a temporary file and a rename: the old file stays whole until the new one is complete.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Renames a file that could not be read to "<path>.unreadable" (then "-2", "-3", ...) so that a new write
// cannot replace it; logs with the tag. False when the rename failed.
bool setFileAside(const QString& path, const char* tag);

}  // namespace quorvalen
