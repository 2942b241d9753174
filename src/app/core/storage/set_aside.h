#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

namespace quorvalen {

// Whether the user is told of a file set aside (SetAsideNotices): data they would miss, or a record
// the application never reads back.
enum class AsideNotice { user, none };

// Renames a damaged file to path + suffix (then "-2", "-3", ... when taken) so that a new write cannot
// replace it, and logs both names with the tag. Gives the new path; empty when the rename failed.
QString setFileAside(const QString& path, const char* tag, AsideNotice notice = AsideNotice::user,
                     const QString& suffix = QStringLiteral(".unreadable"));

// The damaged files and values set aside in this run that the user would miss, by the name they had
// (a file's name, a preference key), until the window takes them to tell the user. Any thread;
// added() reaches receivers in their own thread.
class SetAsideNotices : public QObject {
    Q_OBJECT
public:
    // More are not told (a folder of damaged files, a process without a window).
    static constexpr qsizetype kMostPending = 16;

    static SetAsideNotices& instance();

    // A name already waiting is not added twice.
    void add(const QString& name);
    // The names added since the last take, oldest first.
    QStringList take();

signals:
    void added();

private:
    SetAsideNotices() = default;
    QMutex mutex_;
    QStringList names_;
};

}  // namespace quorvalen
