/*
 * Turns numbers, codes and raw JSON from a proposal into the texts its cards show. The number
 * texts share realizableAt, which walks down nested objects and gives nothing when a step is
 * missing, and quantized turns that into a dash. Text and object lookups check types first, so a
 * field of the wrong type does not throw.
 */
#include "screens/ai_alignment/widgets/proposal_texts.h"

#include <cmath>

#include "utils/fixed_decimals.h"

namespace quorvalen::proposal_texts {

namespace {

constexpr double kMillimetersPerMs = 344.0;
constexpr const char* kNone = "\u2014";

// Follows the keys and then reads "realizable" from the object reached; an empty path reads it
// from start itself. A step that is not an object ends the loop early and fails the object check
// after it.
std::optional<double> realizableAt(const nlohmann::json& start, const std::vector<const char*>& path) {
    const nlohmann::json* current = &start;
    for (const char* key : path) {
        if (!current->is_object()) break;
        const auto found = current->find(key);
        if (found == current->end()) return std::nullopt;
        current = &*found;
    }
    if (!current->is_object()) return std::nullopt;
    const auto value = current->find("realizable");
    if (value == current->end() || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

bool isUnicodeSpace(QChar c) { return c.isSpace() || c == QChar(0xFEFF); }

}  // namespace

QString quantized(const nlohmann::json& start, const std::vector<const char*>& path, const QString& unit) {
    const std::optional<double> value = realizableAt(start, path);
    if (!value) return QString::fromUtf8(kNone);
    QString text = fixedDecimals(*value, unit == QLatin1String("Hz") ? 0 : 2);
    // The sign is chosen on the rounded value, so 0.004 dB gets no plus, while 1.5 becomes "+1.50
    // dB".
    if (unit == QLatin1String("dB") && roundedToDecimals(*value, 2) > 0) text.prepend(QLatin1Char('+'));
    return text + QLatin1Char(' ') + unit;
}

QString delayMsAndMillimeters(const nlohmann::json& via) {
    QString text = quantized(via, {"delay_ms"}, QStringLiteral("ms"));
    if (const std::optional<double> ms = realizableAt(via, {"delay_ms"}))
        text += QStringLiteral(" (") + fixedDecimals(*ms * kMillimetersPerMs, 0) + QStringLiteral(" mm)");
    return text;
}

QString notesWithoutTheWarningAlreadyShown(const QString& notes, const QStringList& rationales) {
    QString current = notes;
    bool cut = false;
    // Each rationale gets one try, in list order. With "A" and "B", the notes "A B extra" lose A,
    // then B, and end as "extra"; "B A extra" loses just B.
    for (const QString& rationale : rationales) {
        qsizetype start = 0;
        while (start < current.size() && isUnicodeSpace(current.at(start))) ++start;
        const QString copy = current.mid(start);
        if (copy.startsWith(rationale)) {
            current = copy.mid(rationale.size());
            cut = true;
        }
    }
    // Without a match the notes go back untouched, outer white space included.
    if (!cut) return notes;
    qsizetype from = 0, to = current.size();
    while (from < to && isUnicodeSpace(current.at(from))) ++from;
    while (to > from && isUnicodeSpace(current.at(to - 1))) --to;
    return current.mid(from, to - from);
}

QString filterLabel(const std::optional<QString>& kind) {
    if (!kind) return {};
    static const QList<std::pair<QString, QString>> labels{
        {"BW6", "Butterworth 6 dB/oct"},      {"BW12", "Butterworth 12 dB/oct"},
        {"BW18", "Butterworth 18 dB/oct"},    {"BW24", "Butterworth 24 dB/oct"},
        {"LR12", "Linkwitz-Riley 12 dB/oct"}, {"LR24", "Linkwitz-Riley 24 dB/oct"},
        {"LR48", "Linkwitz-Riley 48 dB/oct"}, {"BESSEL12", "Bessel 12 dB/oct"},
        {"BESSEL24", "Bessel 24 dB/oct"},
    };
    for (const auto& [code, label] : labels)
        if (code == *kind) return label;
    return *kind;
}

QString hz(double frequency) {
    if (frequency < 1000.0) return fixedDecimals(frequency, 0) + QStringLiteral(" Hz");
    const bool whole = std::fmod(frequency, 1000.0) == 0.0;
    return fixedDecimals(frequency / 1000.0, whole ? 0 : 2) + QStringLiteral(" kHz");
}

// Recurses through objects and lists, and writes strings without quotes: {"a": [1, "x"], "b":
// null} gives "{a: [1, x], b: null}".
QString plainText(const nlohmann::json& value) {
    if (value.is_object()) {
        QStringList entries;
        for (auto it = value.begin(); it != value.end(); ++it)
            entries << QString::fromStdString(it.key()) + QStringLiteral(": ") + plainText(it.value());
        return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    if (value.is_array()) {
        QStringList items;
        for (const nlohmann::json& item : value) items << plainText(item);
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    // Numbers, booleans and null reach this line and keep their JSON spelling.
    return QString::fromStdString(value.dump());
}

QString textOf(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return {};
    return QString::fromStdString(found->get<std::string>());
}

}  // namespace quorvalen::proposal_texts
