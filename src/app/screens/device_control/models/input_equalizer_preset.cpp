/*
 * Builds the fixed equalizer curves and reads them at any frequency. Each curve starts as ten
 * slider positions or five band gains, becomes a list of frequency and dB points, and is scaled
 * down if it exceeds the ceiling. dbAt then interpolates, so a curve can be applied to a layout
 * with different bands.
 */
#include "screens/device_control/models/input_equalizer_preset.h"

#include <array>
#include <cmath>

#include "screens/device_control/models/protocol_errors.h"

namespace quorvalen {

namespace {

constexpr std::array<int, 10> kSliderHz{60, 170, 310, 600, 1000, 3000, 6000, 12000, 14000, 16000};
constexpr std::array<int, 5> kFiveBandHz{60, 230, 910, 3600, 14000};
constexpr double kCeilingDb = 6.0;

// Scales the whole curve by one factor instead of clipping points, so its shape survives. In rock
// the peak of 6.67 dB gives a factor of 0.9, which takes position 19 from 4.76 to 4.29 dB.
std::vector<InputEqualizerPreset::Point> limited(std::vector<InputEqualizerPreset::Point> points) {
    double peak = 0;
    for (const auto& p : points) peak = std::max(peak, std::abs(p.db));
    if (peak > kCeilingDb)
        for (auto& p : points) p.db *= kCeilingDb / peak;
    return points;
}

InputEqualizerPreset fromSliders(InputEqualizerPresetId id, std::array<int, 10> positions) {
    std::vector<InputEqualizerPreset::Point> points;
    for (size_t i = 0; i < positions.size(); ++i) {
        const int pos = positions[i];
        // Lower positions mean more gain: 0 gives +12 dB. Position 31 is set to exactly 0 because
        // the formula would leave about 0.19 dB there.
        const double db = pos == 31 ? 0.0 : (31.5 - pos) * 12.0 / 31.5;
        points.push_back({kSliderHz[i], db});
    }
    return {id, limited(std::move(points))};
}

InputEqualizerPreset fromFiveBands(InputEqualizerPresetId id, std::array<int, 5> gains) {
    std::vector<InputEqualizerPreset::Point> points;
    for (size_t i = 0; i < gains.size(); ++i) points.push_back({kFiveBandHz[i], static_cast<double>(gains[i])});
    return {id, limited(std::move(points))};
}

}  // namespace

// The names are indexed by the enum value, so their order must follow InputEqualizerPresetId.
QString inputEqualizerPresetIdText(InputEqualizerPresetId id) {
    static const char* names[] = {"flat", "rock", "pop", "jazz", "classical", "bass", "electronic", "hipHop",
                                  "custom"};
    return QStringLiteral("InputEqualizerPresetId.") + QString::fromLatin1(names[static_cast<int>(id)]);
}

double InputEqualizerPreset::dbAt(int hz) const {
    // Needs at least one point, since front() on an empty vector is undefined.
    if (hz <= points.front().hz) return points.front().db;
    if (hz >= points.back().hz) return points.back().db;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const Point& p = points[i];
        const Point& q = points[i + 1];
        // The ratio of logs is the position between the points. For jazz at 117 Hz, between 60 Hz
        // at 4 dB and 230 Hz at 2 dB, it is about 0.5, giving about 3 dB.
        if (p.hz <= hz && hz <= q.hz)
            return p.db + (std::log(static_cast<double>(hz) / p.hz) / std::log(static_cast<double>(q.hz) / p.hz)) *
                              (q.db - p.db);
    }
    throw StateError(QStringLiteral("unreachable: %1 Hz is between the first and last point").arg(hz));
}

const std::vector<InputEqualizerPreset>& inputEqualizerPresets() {
    using Id = InputEqualizerPresetId;
    static const std::vector<InputEqualizerPreset> presets{
        fromFiveBands(Id::flat, {0, 0, 0, 0, 0}),
        fromSliders(Id::rock, {19, 24, 41, 45, 38, 25, 17, 14, 14, 14}),
        fromSliders(Id::pop, {35, 24, 20, 19, 23, 34, 36, 36, 35, 35}),
        fromFiveBands(Id::jazz, {4, 2, -2, 2, 5}),
        fromSliders(Id::classical, {31, 31, 31, 31, 31, 31, 44, 44, 44, 48}),
        fromSliders(Id::bass, {16, 16, 16, 22, 29, 39, 46, 49, 50, 50}),
        fromSliders(Id::electronic, {19, 22, 31, 41, 40, 31, 19, 16, 16, 17}),
        fromFiveBands(Id::hipHop, {5, 3, 0, 1, 3}),
    };
    return presets;
}

}  // namespace quorvalen
