#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "screens/sound_profile/models/graphic_eq_band.h"
#include "screens/sound_profile/services/preference_engine_service.h"

namespace quorvalen {

// A local date and time without zone, to the microsecond.
struct LocalDateTimeMicros {
    QDate date;
    QTime time;            // to the millisecond
    int microsecond = 0;   // below the millisecond, 0..999

    static LocalDateTimeMicros now();
    // "2025-03-07T18:42:05.123", with three more digits when the microseconds are not zero.
    QString toIsoString() const;
    // ISO-8601 date and time; a zone suffix is converted to local time. None when it does not parse.
    static std::optional<LocalDateTimeMicros> parse(const QString& text);
    bool operator==(const LocalDateTimeMicros&) const = default;
};

// A finished test: its scores, its curve and when it was made.
struct SoundProfile {
    int schemaVersion = 4;
    LocalDateTimeMicros createdAt;
    AxisScores axisScores;
    std::vector<GraphicEqBand> graphicEqBands;
    QString summary;
    QString bandSetId;
    std::int64_t sessionSeed = 0;
    std::optional<MusicalGenre> genre;

    nlohmann::ordered_json toMap() const;
    std::string toJson() const { return toMap().dump(); }
    // Throw SoundProfileFormatError or SoundProfileTypeError for text or values that do not read.
    static SoundProfile fromJson(const std::string& text);
    static SoundProfile fromMap(const nlohmann::json& map);
    bool operator==(const SoundProfile&) const = default;
};

}  // namespace quorvalen
