#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace quorvalen {

using KivoTime = std::chrono::system_clock::time_point;
// The wall clock the desk's time stamps come from; tests give their own.
using KivoClock = std::function<KivoTime()>;
KivoClock kivoSystemClock();

// "2026-03-01T21:04:05.120Z": three fractional digits, six when the microseconds are not zero.
QString kivoIsoUtc(KivoTime time);
// An ISO-8601 date-time (a missing offset is local time); none when it is not one.
std::optional<KivoTime> parseKivoIsoTime(const QString& text);

}  // namespace quorvalen
