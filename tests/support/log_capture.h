#pragma once

#include <QString>
#include <QStringList>

namespace quorvalen::testing {

// Collects the application's log lines while it lives (one capture at a time).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& lines() const;
    // Lines that begin with the prefix.
    QStringList startingWith(const QString& prefix) const;
    bool contains(const QString& piece) const;
};

}  // namespace quorvalen::testing
