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

// The lines of one full read; a reply closes with a line ending in "#$". A closing mark that the
// processor's framing split over two lines ("…#" then "$") closes the reply as well.
class FullReadCollector {
public:
    static bool closes(const QString& line);
    static bool isWholeReply(const QString& text);

    void add(const QString& line);
    bool isEmpty() const { return lines_.isEmpty(); }
    bool isClosed() const { return closed_; }
    QString reply() const { return lines_.join(QLatin1Char('\n')); }

private:
    static bool closesAfter(const QString& previous, const QString& line);

    QStringList lines_;
    bool closed_ = false;
};

}  // namespace quorvalen
