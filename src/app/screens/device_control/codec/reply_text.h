#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Small text helpers shared by the codec's readers.
namespace quorvalen::reply_text {

// Without leading characters 0x00..0x20, trimmed, without a leading "AT+LESEND=<digits>," and trimmed again.
QString unwrapAt(const QString& reply);
// Whether a line, after leading control characters and blanks, begins with "AT+LESEND=<digits>,".
bool hasAtWrapper(const QString& line);
// Split at "!", each item trimmed, one empty last item dropped.
QStringList splitValues(const QString& body);
// A decimal number that is finite; none otherwise.
std::optional<double> finiteNumber(const QString& text);

}  // namespace quorvalen::reply_text
