#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quorvalen {

// Cuts notified bytes into lines at CR or LF; one character per byte, leading NULs dropped. Only the
// bytes of each notification are scanned. A line that grows past kMaxLineBytes without its end is
// dropped up to its end, and overflowed() stays true until reset().
class AtFrameCutter {
public:
    static constexpr qsizetype kMaxLineBytes = 4096;

    QStringList feed(const QByteArray& bytes);
    void reset();
    const QString& unfinished() const { return buffer_; }
    bool overflowed() const { return overflows_ > 0; }
    // How many lines were dropped for their length since the last reset.
    int overflows() const { return overflows_; }

private:
    void endLine(const char* piece, qsizetype size, QStringList& lines);

    QString buffer_;
    bool dropping_ = false;
    int overflows_ = 0;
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
