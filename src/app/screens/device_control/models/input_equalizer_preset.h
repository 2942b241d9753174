#pragma once

#include <QString>
#include <vector>

namespace quorvalen {

enum class InputEqualizerPresetId { flat, rock, pop, jazz, classical, bass, electronic, hipHop, custom };

// "InputEqualizerPresetId.rock" and so on.
QString inputEqualizerPresetIdText(InputEqualizerPresetId id);

// A built-in curve: points in rising frequency, already limited to 6 dB.
struct InputEqualizerPreset {
    struct Point {
        int hz;
        double db;
    };
    InputEqualizerPresetId id;
    std::vector<Point> points;

    // Linear in log frequency between points, flat beyond the ends.
    double dbAt(int hz) const;
};

// The built-in presets in menu order (custom has no built-in points and is not among them).
const std::vector<InputEqualizerPreset>& inputEqualizerPresets();

}  // namespace quorvalen
