/*
 * Saves a finished sound test as JSON and reads it back, with its local creation time kept to the
 * microsecond. Reading goes from text through fromJson to fromMap, which takes each field by way
 * of the small helpers at the top. Missing or null fields fall back to a default, except
 * createdAt, which is required. Text or dates that cannot be parsed raise the format error and
 * values of the wrong type raise the type error, so callers can tell the two apart.
 */
#include "screens/sound_profile/models/sound_profile.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <chrono>
#include <cmath>
#include <limits>

#include "core/json/bounded_json.h"
#include "screens/sound_profile/models/sound_profile_errors.h"

namespace quorvalen {

namespace {

const char* genreName(MusicalGenre genre) { return genre == MusicalGenre::jazz ? "jazz" : "eletronic"; }

// Treats a JSON null like a missing key, so the readers below handle both in one test. The pointer
// leads into map and is good only while map lives unchanged.
const nlohmann::json* present(const nlohmann::json& map, const char* key) {
    const auto it = map.find(key);
    return it == map.end() || it->is_null() ? nullptr : &*it;
}

// The test is on the JSON type, not the value: 3 passes, while 3.0 is stored as a floating-point
// number and throws.
std::int64_t wholeNumber(const nlohmann::json& map, const char* key, std::int64_t absent) {
    const nlohmann::json* value = present(map, key);
    if (!value) return absent;
    if (!value->is_number_integer()) throw SoundProfileTypeError(QStringLiteral("\"%1\" must be a whole number").arg(key));
    return value->get<std::int64_t>();
}

QString text(const nlohmann::json& map, const char* key) {
    const nlohmann::json* value = present(map, key);
    if (!value) return {};
    if (!value->is_string()) throw SoundProfileTypeError(QStringLiteral("\"%1\" must be a string").arg(key));
    return QString::fromStdString(value->get<std::string>());
}

// Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2, and holds the result within int, because
// converting a double outside that range is undefined.
int truncatedScore(double value) {
    const double whole = std::trunc(value);
    // Written as a negated comparison so that NaN, which fails every ordering test, also ends here
    // and not in the cast.
    if (!(whole >= std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (whole > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return int(whole);
}

}  // namespace

LocalDateTimeMicros LocalDateTimeMicros::now() {
    using namespace std::chrono;
    // One clock reading supplies both parts. Two readings could pair the milliseconds of one
    // moment with the microseconds of another.
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    return {local.date(), local.time(), int(micros % 1000)};
}

QString LocalDateTimeMicros::toIsoString() const {
    QString out = date.toString(QStringLiteral("yyyy-MM-dd")) + "T" + time.toString(QStringLiteral("HH:mm:ss.zzz"));
    // Padded to three digits because they continue the milliseconds: 123 ms and 7 microseconds
    // must read ".123007", not ".1237".
    if (microsecond != 0) out += QStringLiteral("%1").arg(microsecond, 3, 10, QLatin1Char('0'));
    return out;
}

// Separators are optional, so "20250307" and "2025-03-07" both match. Time parts that are left out
// read as 0, so a bare date means midnight. The pattern checks only the shape; a date such as 30
// February is refused by the validity test further down.
std::optional<LocalDateTimeMicros> LocalDateTimeMicros::parse(const QString& value) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)?\s*(Z|[+-]\d\d(?::?\d\d)?)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(value);
    if (!match.hasMatch()) return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    const int second = match.captured(6).toInt();
    // Fills or cuts the fraction to six digits, so that it counts microseconds: "5" becomes
    // 500000, which is 500 ms and 0 microseconds, and "123456" becomes 123 ms and 456.
    const QString fraction = (match.captured(7) + "000000").left(6);
    const int micros = fraction.toInt();
    const QTime time(hour, minute, second, micros / 1000);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    LocalDateTimeMicros result{date, time, micros % 1000};
    if (const QString zone = match.captured(8); !zone.isEmpty()) {
        int offsetSeconds = 0;
        if (zone.compare(QStringLiteral("Z"), Qt::CaseInsensitive) != 0) {
            const QString digits = QString(zone).remove(':');
            // Without the colon the hours stand at 1 and the minutes at 3: "+05:30" gives 5 * 3600
            // + 30 * 60 = 19800 seconds. In "-08" the minutes are empty and count as 0, giving
            // -28800.
            offsetSeconds = (digits.mid(1, 2).toInt() * 3600 + digits.mid(3, 2).toInt() * 60) * (zone[0] == '-' ? -1 : 1);
        }
        const QDateTime local =
            QDateTime(date, time, QTimeZone(offsetSeconds)).toTimeZone(QTimeZone::systemTimeZone());
        // The microsecond part stays as parsed, since the zone change moves only the date and the
        // time.
        result.date = local.date();
        result.time = local.time();
    }
    return result;
}

nlohmann::ordered_json SoundProfile::toMap() const {
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["schemaVersion"] = schemaVersion;
    map["createdAt"] = createdAt.toIsoString().toStdString();
    nlohmann::ordered_json scores = nlohmann::ordered_json::object();
    for (const auto& [axis, score] : axisScores) scores[soundAxisName(axis).toStdString()] = score;
    map["axisScores"] = scores;
    nlohmann::ordered_json bands = nlohmann::ordered_json::array();
    for (const auto& band : graphicEqBands) bands.push_back(band.toMap());
    map["graphicEqBands"] = bands;
    map["summary"] = summary.toStdString();
    map["bandSetId"] = bandSetId.toStdString();
    map["sessionSeed"] = sessionSeed;
    // An unset genre is left out altogether; fromMap then leaves it unset again.
    if (genre) map["genre"] = genreName(*genre);
    return map;
}

SoundProfile SoundProfile::fromJson(const std::string& text) {
    nlohmann::json value;
    try {
        value = parseJson(text);
    } catch (const std::exception& error) {
        throw SoundProfileFormatError(QStringLiteral("Invalid profile JSON: ") + QString::fromUtf8(error.what()));
    }
    if (!value.is_object()) throw SoundProfileTypeError(QStringLiteral("A profile must be a JSON object"));
    // Called outside the try block so that the type errors of fromMap keep their own type and are
    // not rewrapped as invalid JSON.
    return fromMap(value);
}

SoundProfile SoundProfile::fromMap(const nlohmann::json& map) {
    if (!map.is_object()) throw SoundProfileTypeError(QStringLiteral("A profile must be a JSON object"));
    SoundProfile profile;
    // A map without a version counts as version 1, not as the 4 that a newly made profile starts
    // with.
    profile.schemaVersion = int(wholeNumber(map, "schemaVersion", 1));

    const nlohmann::json* created = present(map, "createdAt");
    if (!created || !created->is_string()) throw SoundProfileTypeError(QStringLiteral("\"createdAt\" must be a string"));
    const auto createdAt = LocalDateTimeMicros::parse(QString::fromStdString(created->get<std::string>()));
    if (!createdAt) throw SoundProfileFormatError(QStringLiteral("\"createdAt\" is not an ISO-8601 date and time"));
    profile.createdAt = *createdAt;

    const nlohmann::json* scores = present(map, "axisScores");
    if (scores && !scores->is_object()) throw SoundProfileTypeError(QStringLiteral("\"axisScores\" must be an object"));
    // Walking the fixed list and not the stored object gives one entry per axis in a fixed order,
    // with 0 for a missing score. Unknown names in the stored object are ignored.
    for (SoundAxisId axis : kAllSoundAxes) {
        int score = 0;
        if (scores) {
            // The key's bytes are temporary and end with this lookup; entry points into scores, so
            // it stays usable.
            if (const nlohmann::json* entry = present(*scores, soundAxisName(axis).toUtf8().constData())) {
                if (!entry->is_number()) throw SoundProfileTypeError(QStringLiteral("An axis score must be a number"));
                score = entry->is_number_integer() ? int(std::clamp<std::int64_t>(entry->get<std::int64_t>(),
                                                                                 std::numeric_limits<int>::min(),
                                                                                 std::numeric_limits<int>::max()))
                                                   : truncatedScore(entry->get<double>());
            }
        }
        profile.axisScores.emplace_back(axis, score);
    }

    if (const nlohmann::json* bands = present(map, "graphicEqBands")) {
        if (!bands->is_array()) throw SoundProfileTypeError(QStringLiteral("\"graphicEqBands\" must be an array"));
        for (const auto& band : *bands) profile.graphicEqBands.push_back(GraphicEqBand::fromMap(band));
    }
    profile.summary = text(map, "summary");
    profile.bandSetId = text(map, "bandSetId");
    profile.sessionSeed = wholeNumber(map, "sessionSeed", 0);
    // Unlike the fields above, a genre of the wrong type or with an unknown name does not fail the
    // load; it stays unset.
    if (const nlohmann::json* genre = present(map, "genre"); genre && genre->is_string()) {
        if (*genre == "eletronic") profile.genre = MusicalGenre::electronic;
        if (*genre == "jazz") profile.genre = MusicalGenre::jazz;
    }
    return profile;
}

}  // namespace quorvalen
