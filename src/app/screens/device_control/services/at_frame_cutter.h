#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quorvalen {

// Cuts notified bytes into lines at CR or LF; one character per byte, leading NULs dropped.
class AtFrameCutter {
public:
    QStringList feed(const QByteArray& bytes);
    void reset() { buffer_.clear(); }
    const QString& unfinished() const { return buffer_; }

private:
    QString buffer_;
};

// The lines of one full read; a reply closes with a line ending in "#$".
class FullReadCollector {
public:
    static bool closes(const QString& line);
    static bool isWholeReply(const QString& text);

    void add(const QString& line) { lines_ << line; }
    bool isEmpty() const { return lines_.isEmpty(); }
    QString reply() const { return lines_.join(QLatin1Char('\n')); }

private:
    QStringList lines_;
};

}  // namespace quorvalen
