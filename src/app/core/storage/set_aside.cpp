/*
 * Renames damaged files out of the way and collects their names until the window asks for them
 * with take().
 */
#include "core/storage/set_aside.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

namespace quorvalen {

SetAsideNotices& SetAsideNotices::instance() {
    // Never deleted, so it can still be used while other statics are being destroyed.
    static SetAsideNotices* notices = new SetAsideNotices();
    return *notices;
}

void SetAsideNotices::add(const QString& name) {
    {
        QMutexLocker lock(&mutex_);
        if (names_.contains(name) || names_.size() >= kMostPending) return;
        names_.append(name);
    }
    // Emitted after the lock is released: a directly connected receiver may call take(), which
    // locks the same mutex.
    emit added();
}

QStringList SetAsideNotices::take() {
    QMutexLocker lock(&mutex_);
    return std::exchange(names_, {});
}

QString setFileAside(const QString& path, const char* tag, AsideNotice notice, const QString& suffix) {
    const QString base = path + suffix;
    QString target = base;
    for (int n = 2; QFileInfo::exists(target); ++n) target = base + QLatin1Char('-') + QString::number(n);
    // QFile::rename does not overwrite, so a target that appears after the check makes this fail.
    if (!QFile::rename(path, target)) {
        qWarning().noquote() << tag << "cannot set the damaged file aside:" << path;
        return {};
    }
    qWarning().noquote() << tag << "damaged file" << path << "kept as" << target;
    if (notice == AsideNotice::user) SetAsideNotices::instance().add(QFileInfo(path).fileName());
    return target;
}

}  // namespace quorvalen
