/*
 * Reads microphone calibrations from text or JSON and gives the correction for a frequency. The
 * readers all end in fromPoints, which filters, removes duplicates and sorts, so a profile built
 * here has at least one valid point and rising frequencies, as the search in correctionAt
 * requires. Format errors come back as a message in the result with no profile.
 */
#include "models/microphone_calibration_profile.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "core/json/bounded_json.h"

namespace quorvalen {

namespace {

CalibrationReadResult failure(const char* message) { return {std::nullopt, QString::fromUtf8(message)}; }

// Locale-independent parse of a whole number text.
std::optional<double> parseNumber(const QString& text) {
    const std::string bytes = text.toStdString();
    double value = 0;
    const char* begin = bytes.data();
    const char* end = begin + bytes.size();
    // std::from_chars accepts a leading minus but no plus, so the plus is skipped by hand.
    if (begin != end && *begin == '+') ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // The whole text must be used up: "12x" is refused, and so is a value outside the range of
    // double, such as "1e999".
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// The frequency must be above 0 because correctionAt takes its logarithm.
bool validPoint(const MicrophoneCalibrationPoint& p) {
    return std::isfinite(p.frequencyHz) && p.frequencyHz > 0 && std::isfinite(p.correctionDb);
}

std::optional<MicrophoneCalibrationPoint> pointFromMap(const nlohmann::json& map) {
    const auto f = map.find("frequencyHz");
    const auto c = map.find("correctionDb");
    // The types are tested first because get<double>() throws on a value such as text.
    if (f == map.end() || c == map.end() || !f->is_number() || !c->is_number()) return std::nullopt;
    MicrophoneCalibrationPoint point{f->get<double>(), c->get<double>()};
    if (!validPoint(point)) return std::nullopt;
    return point;
}

}  // namespace

nlohmann::json MicrophoneCalibrationPoint::toMap() const {
    return nlohmann::json{{"frequencyHz", frequencyHz}, {"correctionDb", correctionDb}};
}

// (1000, 1), (100, 2), (1000, 3) become (100, 2), (1000, 3).
CalibrationReadResult MicrophoneCalibrationProfile::fromPoints(const QString& fileName,
                                                              std::vector<MicrophoneCalibrationPoint> points) {
    if (points.empty()) return failure("Calibration profile has no points.");
    // The map sorts by frequency and lets a later point overwrite an earlier one. Filtering before
    // the insert also keeps NaN out of the keys, which would break the map's ordering.
    std::map<double, double> byFrequency;
    for (const auto& p : points)
        if (validPoint(p)) byFrequency[p.frequencyHz] = p.correctionDb;
    if (byFrequency.empty()) return failure("Calibration profile has no valid points.");
    std::vector<MicrophoneCalibrationPoint> sorted;
    sorted.reserve(byFrequency.size());
    for (const auto& [f, c] : byFrequency) sorted.push_back({f, c});
    return {MicrophoneCalibrationProfile(fileName, std::move(sorted)), {}};
}

// Takes the first two numbers of each line, whatever stands between them: "1000 Hz 1.5 dB" gives
// 1000 Hz with a correction of -1.5 dB. Comment lines, and headings with fewer than two numbers,
// are skipped without an error.
CalibrationReadResult MicrophoneCalibrationProfile::fromText(const QString& text, const QString& fileName) {
    const QString name = fileName.trimmed();
    if (name.isEmpty()) return failure("Missing calibration file name.");
    static const QRegularExpression number(QStringLiteral(R"([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)"));
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    std::vector<MicrophoneCalibrationPoint> points;
    for (const QString& raw : text.split(lineEnd)) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith("//") || line.startsWith(';')) continue;
        std::vector<QString> found;
        // Stops at two matches, so further columns are ignored.
        for (auto it = number.globalMatch(line); it.hasNext() && found.size() < 2;) found.push_back(it.next().captured());
        if (found.size() < 2) continue;
        const auto frequency = parseNumber(found[0]);
        const auto deviation = parseNumber(found[1]);
        if (!frequency || !deviation) continue;
        // The file gives the microphone's deviation; a microphone reading 2 dB too high needs -2
        // dB.
        MicrophoneCalibrationPoint point{*frequency, -*deviation};
        if (!validPoint(point)) continue;
        points.push_back(point);
    }
    if (points.empty()) return failure("No valid frequency/amplitude pairs were found in calibration file.");
    return fromPoints(name, std::move(points));
}

CalibrationReadResult MicrophoneCalibrationProfile::fromJson(const std::string& text) {
    const nlohmann::json decoded = parseJsonOrDiscarded(text);
    // Anything but an object, such as a top-level array, is refused here.
    if (!decoded.is_object()) return failure("Invalid microphone calibration JSON.");
    return fromMap(decoded);
}

CalibrationReadResult MicrophoneCalibrationProfile::fromMap(const nlohmann::json& map) {
    const auto name = map.find("fileName");
    const auto list = map.find("points");
    if (name == map.end() || !name->is_string() || list == map.end() || !list->is_array())
        return failure("Invalid microphone calibration profile.");
    const QString fileName = QString::fromStdString(name->get<std::string>()).trimmed();
    if (fileName.isEmpty()) return failure("Invalid microphone calibration profile.");
    std::vector<MicrophoneCalibrationPoint> points;
    for (const auto& element : *list) {
        // An element that is no object is skipped, while an object with a missing or invalid value
        // rejects the whole profile below.
        if (!element.is_object()) continue;
        auto point = pointFromMap(element);
        if (!point) return failure("Invalid calibration point.");
        points.push_back(*point);
    }
    if (points.empty()) return failure("Calibration profile has no valid points.");
    return fromPoints(fileName, std::move(points));
}

// Writes corrections, not deviations, and fromMap reads them without negating, so the signs
// survive a round trip.
nlohmann::json MicrophoneCalibrationProfile::toMap() const {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& p : points_) list.push_back(p.toMap());
    return nlohmann::json{{"fileName", fileName_.toStdString()}, {"points", list}};
}

// Outside the listed range the nearest end value holds. Inside, the value runs linearly over the
// logarithm of the frequency: with 0 dB at 100 Hz and 4 dB at 10000 Hz, 1000 Hz lies halfway and
// gives 2 dB.
double MicrophoneCalibrationProfile::correctionAt(double f) const {
    if (points_.empty() || !std::isfinite(f) || !(f > 0)) return 0;
    if (points_.size() == 1) return points_.front().correctionDb;
    if (f <= points_.front().frequencyHz) return points_.front().correctionDb;
    if (f >= points_.back().frequencyHz) return points_.back().correctionDb;
    // Finds the first point not below f; the points around it enclose f.
    const auto it = std::lower_bound(points_.begin(), points_.end(), f,
                                     [](const MicrophoneCalibrationPoint& p, double v) { return p.frequencyHz < v; });
    if (it != points_.end() && it->frequencyHz == f) return it->correctionDb;
    // Keeps both i - 1 and i valid indexes.
    const std::size_t i = std::clamp<std::size_t>(std::size_t(it - points_.begin()), 1, points_.size() - 1);
    const auto& a = points_[i - 1];
    const auto& b = points_[i];
    const double span = std::log(b.frequencyHz) - std::log(a.frequencyHz);
    // Two frequencies that nearly coincide would divide by almost zero, so the lower point's
    // correction is used instead.
    if (std::abs(span) > 1e-12) return a.correctionDb + (b.correctionDb - a.correctionDb) * (std::log(f) - std::log(a.frequencyHz)) / span;
    return a.correctionDb;
}

}  // namespace quorvalen
