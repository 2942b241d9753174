#pragma once

#include <QString>
#include <chrono>

namespace quorvalen {

// Whole minutes and two-digit seconds, cut to the second and never negative: "0:59", "75:03".
// With minuteDigits 2 the minutes are padded too: "04:07".
QString minutesAndSeconds(std::chrono::microseconds duration, int minuteDigits = 1);

}  // namespace quorvalen
