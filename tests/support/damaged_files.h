#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

namespace quorvalen {
class PreferenceStore;
}

namespace quorvalen::testing {

class LogCapture;

struct DamagedForm {
    const char* name;
    QByteArray bytes;
};

// The ways a kept JSON file arrives damaged: cut short, garbage, empty, and JSON of the wrong type.
std::vector<DamagedForm> damagedJsonForms(const QByteArray& whole);

void writeDamagedBytes(const QString& path, const QByteArray& bytes);
QByteArray keptBytesOf(const QString& path);

// Checks that path was set aside as path + suffix with its bytes intact: the copy holds the bytes, a
// warning starting with the tag names both, and the user was told of the copy (the notices are taken).
void expectSetAside(const QString& path, const QByteArray& bytes, const LogCapture& logs, const QString& tag,
                    const QString& suffix = QStringLiteral(".unreadable"));

// The same for a preference value set aside under key + ".unreadable", in the store and on disk.
void expectValueSetAside(const PreferenceStore& store, const std::string& key, const std::string& text,
                         const LogCapture& logs, const QString& tag);

}  // namespace quorvalen::testing
