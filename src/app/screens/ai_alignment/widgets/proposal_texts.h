#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace quorvalen {

// The texts the proposal view writes from the service's numbers and codes.
namespace proposal_texts {

// The "realizable" number found by following the keys through nested objects: "+1.50 dB",
// "-3.00 dB", "2.40 ms", "80 Hz"; "—" when there is no such number.
QString quantized(const nlohmann::json& start, const std::vector<const char*>& path, const QString& unit);
// "2.00 ms (688 mm)" at 344 mm per millisecond; "—" without a delay.
QString delayMsAndMillimeters(const nlohmann::json& via);
// The notes without the rationales they begin with (after leading white space), trimmed when cut.
QString notesWithoutTheWarningAlreadyShown(const QString& notes, const QStringList& rationales);
// "Linkwitz-Riley 24 dB/oct" for "LR24"; other codes as they are; none gives "".
QString filterLabel(const std::optional<QString>& kind);
// "80 Hz" below 1000 Hz, "2 kHz" for whole kilohertz, "1.50 kHz" otherwise.
QString hz(double frequency);
// The value as "{key: value, ...}" with lists as "[a, b]".
QString plainText(const nlohmann::json& value);
// A text field as a text; absent or not a text gives "".
QString textOf(const nlohmann::json& object, const char* key);

}  // namespace proposal_texts

}  // namespace quorvalen
