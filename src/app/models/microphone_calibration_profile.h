#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace quorvalen {

struct MicrophoneCalibrationPoint {
    double frequencyHz = 0;
    double correctionDb = 0;

    nlohmann::json toMap() const;
    friend bool operator==(const MicrophoneCalibrationPoint&, const MicrophoneCalibrationPoint&) = default;
};

struct CalibrationReadResult;

// The measurement microphone's calibration: corrections in dB on a sorted frequency list,
// interpolated on a logarithmic frequency axis.
class MicrophoneCalibrationProfile {
public:
    // Lines of "frequency deviation"; the correction is the negated deviation. Numbers are read
    // the same way whatever the locale.
    static CalibrationReadResult fromText(const QString& text, const QString& fileName);
    static CalibrationReadResult fromJson(const std::string& text);
    static CalibrationReadResult fromMap(const nlohmann::json& map);
    // Drops invalid points, keeps the later of equal frequencies, sorts.
    static CalibrationReadResult fromPoints(const QString& fileName, std::vector<MicrophoneCalibrationPoint> points);

    const QString& fileName() const { return fileName_; }
    const std::vector<MicrophoneCalibrationPoint>& points() const { return points_; }

    nlohmann::json toMap() const;
    std::string toJson() const { return toMap().dump(); }

    // dB to add to a level measured at the frequency; 0 for a frequency that is not above 0.
    double correctionAt(double frequencyHz) const;

    friend bool operator==(const MicrophoneCalibrationProfile&, const MicrophoneCalibrationProfile&) = default;

private:
    MicrophoneCalibrationProfile(QString fileName, std::vector<MicrophoneCalibrationPoint> points)
        : fileName_(std::move(fileName)), points_(std::move(points)) {}

    QString fileName_;
    std::vector<MicrophoneCalibrationPoint> points_;
};

// A profile, or the format error that kept it from being read.
struct CalibrationReadResult {
    std::optional<MicrophoneCalibrationProfile> profile;
    QString error;
    bool ok() const { return profile.has_value(); }
};

}  // namespace quorvalen
