/*
 * Reads, writes and copies saved curves with their name, colour and display flags. Loading takes
 * numbers, flags and the colour through small typed readers, which fall back when an optional
 * field is missing or null and throw when it holds something unusable; the point lists are then
 * cut to a common length. The result passes through the constructor, as copies do, and that is
 * where a name is normalized. The functions at the end work on whole lists of graphs and their
 * visibility.
 */
#include "services/saved_graph_snapshot.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "core/json/bounded_json.h"

namespace quorvalen {

namespace {

using Json = nlohmann::json;

std::string quoted(const char* key) { return std::string("\"") + key + "\""; }

// Surrounding spaces are ignored and the C locale applies, so " 1.5 " gives 1.5 on any system
// while "1,5" gives nothing.
std::optional<double> parseDecimal(const std::string& text) {
    bool ok = false;
    const double value = QString::fromStdString(text).trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// Only finite values: the file cannot hold NaN or infinity, so they would not load again once saved.
double numberIn(const char* key, const Json& value) {
    std::optional<double> number;
    if (value.is_number()) number = value.get<double>();
    else if (value.is_string()) number = parseDecimal(value.get<std::string>());
    if (number && std::isfinite(*number)) return *number;
    throw SavedGraphFormatError("Invalid number in " + quoted(key) + ": " + jsonExcerpt(value));
}

// Missing and null both count as absent, an error only for a required list. Another type throws in
// either case, and so does a single bad element, null included, so a list is never partly read.
std::optional<std::vector<double>> listOf(const Json& map, const char* key, bool required) {
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) {
        if (required) throw SavedGraphFormatError("Field " + quoted(key) + " must be a list.");
        return std::nullopt;
    }
    if (!it->is_array()) throw SavedGraphFormatError("Field " + quoted(key) + " must be a list.");
    std::vector<double> values;
    values.reserve(it->size());
    for (const Json& element : *it) values.push_back(numberIn(key, element));
    return values;
}

std::optional<double> optionalNumber(const Json& map, const char* key) {
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) return std::nullopt;
    return numberIn(key, *it);
}

// Text counts in any letter case and with spaces around it, so " TRUE " is true; a number such as
// 1 throws.
bool flag(const Json& map, const char* key, bool fallback) {
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) return fallback;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_string()) {
        const QString text = QString::fromStdString(it->get<std::string>()).trimmed().toLower();
        if (text == QLatin1String("true")) return true;
        if (text == QLatin1String("false")) return false;
    }
    throw SavedGraphFormatError("Invalid boolean in " + quoted(key) + ": " + jsonExcerpt(*it));
}

// "colorArgb", else the older "colorValue"; errors always name "colorArgb". Only values of the 32-bit
// ARGB range are colours.
QColor colorOf(const Json& map) {
    auto it = map.find("colorArgb");
    if (it == map.end() || it->is_null()) it = map.find("colorValue");
    if (it == map.end() || it->is_null()) return QColor::fromRgba(0xFFFFFFFF);
    constexpr double kMaxArgb = 0xFFFFFFFFu;
    std::optional<double> argb;
    // Tested first because is_number_integer() is also true for unsigned values. One above the
    // range leaves argb empty and ends in the throw below.
    if (it->is_number_unsigned()) {
        if (it->get<unsigned long long>() <= 0xFFFFFFFFull) argb = static_cast<double>(it->get<unsigned long long>());
    } else if (it->is_number_integer()) {
        argb = static_cast<double>(it->get<long long>());
    } else if (it->is_number_float()) {
        argb = std::trunc(it->get<double>());
    } else if (it->is_string()) {
        bool ok = false;
        const long long parsed = QString::fromStdString(it->get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) argb = static_cast<double>(parsed);
    }
    // The negated range also rejects NaN, for which both comparisons are false. For instance
    // 4278190335 (0xFF0000FF) passes as opaque blue and -1 throws.
    if (!argb || !(*argb >= 0 && *argb <= kMaxArgb))
        throw SavedGraphFormatError("Invalid integer in " + quoted("colorArgb") + ": " + jsonExcerpt(*it));
    return QColor::fromRgba(static_cast<QRgb>(*argb));
}

Json optionalJson(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace

SavedGraphSnapshot::SavedGraphSnapshot(Fields fields) : f_(std::move(fields)) { f_.name = normalizeName(f_.name); }

QString SavedGraphSnapshot::defaultName() {
    return QStringLiteral("Snapshot ") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Lengths count UTF-16 units. When units 29 and 30, counted from zero, form one surrogate pair, a
// cut at 30 would split it, so 29 units are kept.
QString SavedGraphSnapshot::normalizeName(const QString& name) {
    QString cut = name.trimmed();
    if (cut.isEmpty()) return defaultName();
    if (cut.size() > kMaxNameLength) {
        // Cut between whole characters, and trimmed again, so that the name reads back the same.
        cut.truncate(cut.at(kMaxNameLength).isLowSurrogate() ? kMaxNameLength - 1 : kMaxNameLength);
        cut = cut.trimmed();
    }
    return cut;
}

// An argument left out keeps the current value. A blank name gives the copy a new time-based
// default name, since the constructor normalizes it.
SavedGraphSnapshot SavedGraphSnapshot::copyWith(std::optional<QColor> color, std::optional<bool> isVisible,
                                                std::optional<QString> name) const {
    Fields fields = f_;
    if (color) fields.color = *color;
    if (isVisible) fields.isVisible = *isVisible;
    if (name) fields.name = *name;
    return SavedGraphSnapshot(std::move(fields));
}

nlohmann::ordered_json SavedGraphSnapshot::toMap() const {
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["name"] = f_.name.toStdString();
    map["appliedDelaySeconds"] = optionalJson(f_.appliedDelaySeconds);
    map["frequenciesHz"] = f_.frequenciesHz;
    map["magnitudeDb"] = f_.magnitudeDb;
    map["phaseDeg"] = f_.phaseDeg;
    // rgba() is an unsigned 32-bit value; the wider type keeps it positive, for example 4294967295
    // for opaque white, which colorOf() accepts again.
    map["colorArgb"] = static_cast<long long>(f_.color.rgba());
    map["instantDelaySeconds"] = optionalJson(f_.instantDelaySeconds);
    map["distanceCentimeters"] = optionalJson(f_.distanceCentimeters);
    map["showMagnitude"] = f_.showMagnitude;
    map["showPhase"] = f_.showPhase;
    map["showUnified"] = f_.showUnified;
    map["hasBakedDisplayProcessing"] = f_.hasBakedDisplayProcessing;
    map["isVisible"] = f_.isVisible;
    return map;
}

SavedGraphSnapshot SavedGraphSnapshot::fromMap(const nlohmann::json& map) {
    if (!map.is_object()) throw SavedGraphFormatError("Snapshot without valid data points.");
    Fields f;
    f.frequenciesHz = *listOf(map, "frequenciesHz", true);
    f.magnitudeDb = *listOf(map, "magnitudeDb", true);
    f.phaseDeg = listOf(map, "phaseDeg", false).value_or(std::vector<double>{});
    // Lists of unequal length are cut to the shortest, so 100 frequencies, 98 magnitudes and 99
    // phases keep 98 points. An empty phase list means no phase and is left out, as it would make
    // n zero.
    std::size_t n = std::min(f.frequenciesHz.size(), f.magnitudeDb.size());
    if (!f.phaseDeg.empty()) n = std::min(n, f.phaseDeg.size());
    if (n == 0) throw SavedGraphFormatError("Snapshot without valid data points.");
    f.color = colorOf(map);
    if (const auto it = map.find("name"); it != map.end() && !it->is_null()) {
        if (!it->is_string()) throw SavedGraphFormatError("Invalid name: " + jsonExcerpt(*it));
        f.name = QString::fromStdString(it->get<std::string>());
    }
    f.frequenciesHz.resize(n);
    f.magnitudeDb.resize(n);
    if (!f.phaseDeg.empty()) f.phaseDeg.resize(n);
    f.appliedDelaySeconds = optionalNumber(map, "appliedDelaySeconds");
    f.instantDelaySeconds = optionalNumber(map, "instantDelaySeconds");
    f.distanceCentimeters = optionalNumber(map, "distanceCentimeters");
    f.showMagnitude = flag(map, "showMagnitude", true);
    // Without a stored flag the phase shows only if there is phase data, so this must come after
    // phaseDeg is read.
    f.showPhase = flag(map, "showPhase", !f.phaseDeg.empty());
    f.showUnified = flag(map, "showUnified", true);
    f.hasBakedDisplayProcessing = flag(map, "hasBakedDisplayProcessing", false);
    f.isVisible = flag(map, "isVisible", true);
    return SavedGraphSnapshot(std::move(f));
}

std::vector<SavedGraphSnapshot> hideSavedGraphSnapshots(const std::vector<SavedGraphSnapshot>& graphs) {
    std::vector<SavedGraphSnapshot> hidden;
    hidden.reserve(graphs.size());
    for (const SavedGraphSnapshot& graph : graphs) hidden.push_back(graph.copyWith(std::nullopt, false));
    return hidden;
}

int visibleSavedGraphSnapshotCount(const std::vector<SavedGraphSnapshot>& graphs) {
    return static_cast<int>(
        std::count_if(graphs.begin(), graphs.end(), [](const SavedGraphSnapshot& g) { return g.isVisible(); }));
}

// Four visible graphs give true, five give false. The snapshot itself does not enforce the limit,
// so it holds only where callers ask first.
bool hasSavedGraphSnapshotVisibilityCapacity(const std::vector<SavedGraphSnapshot>& graphs) {
    return visibleSavedGraphSnapshotCount(graphs) < SavedGraphSnapshot::kMaxVisible;
}

}  // namespace quorvalen
