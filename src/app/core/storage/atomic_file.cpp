#include "core/storage/atomic_file.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace quorvalen {

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

bool setFileAside(const QString& path, const char* tag) {
    const QString base = path + QStringLiteral(".unreadable");
    QString target = base;
    for (int n = 2; QFileInfo::exists(target); ++n) target = base + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(path, target)) {
        qWarning().noquote() << tag << "cannot set the unreadable file aside:" << path;
        return false;
    }
    qWarning().noquote() << tag << "unreadable file kept as" << target;
    return true;
}

}  // namespace quorvalen
