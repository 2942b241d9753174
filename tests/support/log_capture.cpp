/*
 * Diverts Qt's log messages into one list while a capture object lives, and puts the earlier
 * handler back when it is destroyed. The list and the saved handler belong to the whole process,
 * so creating a second capture would empty the lines of the first.
 */
#include "support/log_capture.h"

#include <QtGlobal>

namespace quorvalen::testing {

namespace {
QStringList captured;
QtMessageHandler previous = nullptr;

void collect(QtMsgType, const QMessageLogContext&, const QString& message) { captured << message; }
}  // namespace

LogCapture::LogCapture() {
    captured.clear();
    previous = qInstallMessageHandler(collect);
}

LogCapture::~LogCapture() { qInstallMessageHandler(previous); }

const QStringList& LogCapture::lines() const { return captured; }

QStringList LogCapture::startingWith(const QString& prefix) const {
    QStringList matching;
    for (const QString& line : captured)
        if (line.startsWith(prefix)) matching << line;
    return matching;
}

bool LogCapture::contains(const QString& piece) const {
    for (const QString& line : captured)
        if (line.contains(piece)) return true;
    return false;
}

}  // namespace quorvalen::testing
