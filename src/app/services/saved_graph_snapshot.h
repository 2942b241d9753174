/*
 * Declares a graph record without setters, its JSON form and helpers for limiting how many graphs
 * show at once. The values travel in one plain struct: a caller or the JSON reader fills it, the
 * constructor takes it over and normalizes the name, and afterwards const getters give them out. A
 * changed flag, colour or name therefore means a new object made by copying.
 */
#pragma once

#include <QColor>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quorvalen {

// A saved-graph map that cannot be read; the message says which field.
class SavedGraphFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One frozen transfer-function curve with its name, colour and display flags.
class SavedGraphSnapshot {
public:
    // Counted in UTF-16 units, so a character outside the basic plane takes two.
    static constexpr int kMaxNameLength = 30;
    static constexpr int kMaxVisible = 5;

    // The constructor adjusts only the name. Equal list lengths and finite numbers are ensured
    // when reading from JSON, so code that fills the struct directly must see to them itself.
    struct Fields {
        QString name;
        std::vector<double> frequenciesHz;
        std::vector<double> magnitudeDb;
        // Empty means no phase data; a map read without it also turns showPhase off unless the map
        // sets that flag.
        std::vector<double> phaseDeg;
        QColor color = QColor::fromRgba(0xFFFFFFFF);
        // No value is written to JSON as null and read back as no value.
        std::optional<double> appliedDelaySeconds;
        std::optional<double> instantDelaySeconds;
        std::optional<double> distanceCentimeters;
        bool showMagnitude = true;
        bool showPhase = true;
        bool showUnified = true;
        bool hasBakedDisplayProcessing = false;
        bool isVisible = true;
    };

    explicit SavedGraphSnapshot(Fields fields);

    // Trimmed and cut to 30 characters; "Snapshot <local date and time>" when empty.
    static QString normalizeName(const QString& name);
    static QString defaultName();

    SavedGraphSnapshot copyWith(std::optional<QColor> color = std::nullopt, std::optional<bool> isVisible = std::nullopt,
                                std::optional<QString> name = std::nullopt) const;
    nlohmann::ordered_json toMap() const;
    // Throws SavedGraphFormatError.
    static SavedGraphSnapshot fromMap(const nlohmann::json& map);

    const QString& name() const { return f_.name; }
    const std::vector<double>& frequenciesHz() const { return f_.frequenciesHz; }
    const std::vector<double>& magnitudeDb() const { return f_.magnitudeDb; }
    const std::vector<double>& phaseDeg() const { return f_.phaseDeg; }
    const QColor& color() const { return f_.color; }
    const std::optional<double>& appliedDelaySeconds() const { return f_.appliedDelaySeconds; }
    const std::optional<double>& instantDelaySeconds() const { return f_.instantDelaySeconds; }
    const std::optional<double>& distanceCentimeters() const { return f_.distanceCentimeters; }
    bool showMagnitude() const { return f_.showMagnitude; }
    bool showPhase() const { return f_.showPhase; }
    bool showUnified() const { return f_.showUnified; }
    bool hasBakedDisplayProcessing() const { return f_.hasBakedDisplayProcessing; }
    bool isVisible() const { return f_.isVisible; }

private:
    Fields f_;
};

std::vector<SavedGraphSnapshot> hideSavedGraphSnapshots(const std::vector<SavedGraphSnapshot>& graphs);
int visibleSavedGraphSnapshotCount(const std::vector<SavedGraphSnapshot>& graphs);
// True while fewer than 5 are visible.
bool hasSavedGraphSnapshotVisibilityCapacity(const std::vector<SavedGraphSnapshot>& graphs);

}  // namespace quorvalen
