/*
 * Describes which band counts, band addresses and gains an input equalizer accepts. A reading's
 * length picks a layout through forBandCount, while writes go through addressOf and the gain
 * checks, which throw RangeError rather than clamp. Gains are whole tenths of a dB throughout, and
 * both gain checks use the same inclusive limits.
 */
#include "screens/device_control/models/input_equalizer_layout.h"

#include <algorithm>
#include <cmath>

#include "screens/device_control/models/protocol_errors.h"

namespace quorvalen {

InputEqualizerLayout::InputEqualizerLayout(std::vector<int> bandsHz, std::vector<std::vector<int>> alternateLayouts,
                                       int minTenths, int maxTenths)
    : bandsHz_(std::move(bandsHz)),
      alternateLayouts_(std::move(alternateLayouts)),
      minTenths_(minTenths),
      maxTenths_(maxTenths) {}

// Built on first use and shared for the life of the program; callers get a reference to the same
// object.
const InputEqualizerLayout& InputEqualizerLayout::standard() {
    static const InputEqualizerLayout eqLayout(
        {31, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000, 1250, 1600, 2000, 2500, 3150,
         4000, 5000, 6300, 8000, 10000, 12500, 16000},
        {{20, 25, 31, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000, 1250, 1600, 2000,
          2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000},
         {31, 50, 63, 80, 100, 125, 160, 250, 315, 400, 500, 800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000,
          6300, 8000, 10000, 12500, 16000}},
        -120, 120);
    return eqLayout;
}

int InputEqualizerLayout::maxBandCount() const {
    int count = bandCount();
    for (const auto& layout : alternateLayouts_) count = std::max(count, static_cast<int>(layout.size()));
    return count;
}

// A layout made from an alternate carries no alternates itself, so its maxBandCount and addressOf
// range shrink to its own length, while the gain limits carry over.
std::optional<InputEqualizerLayout> InputEqualizerLayout::forBandCount(int count) const {
    if (count == bandCount()) return *this;
    for (const auto& layout : alternateLayouts_)
        if (static_cast<int>(layout.size()) == count) return InputEqualizerLayout(layout, {}, minTenths_, maxTenths_);
    return std::nullopt;
}

std::vector<int> InputEqualizerLayout::acceptedBandCounts() const {
    std::vector<int> counts{bandCount()};
    for (const auto& layout : alternateLayouts_) {
        const int n = static_cast<int>(layout.size());
        // Two alternates of equal length would give the same count, so it is listed once. The
        // standard layout yields 28, 31, 25.
        if (std::find(counts.begin(), counts.end(), n) == counts.end()) counts.push_back(n);
    }
    return counts;
}

QString InputEqualizerLayout::addressOf(int band) const {
    // The limit is the longest layout, not this one's own count: the standard layout has 28 bands
    // but accepts F0 to F30.
    if (band < 0 || band >= maxBandCount())
        throw RangeError(QStringLiteral("band"),
                         QStringLiteral("%1 is not within 0..%2").arg(band).arg(maxBandCount() - 1));
    return QStringLiteral("F") + QString::number(band);
}

void InputEqualizerLayout::checkGain(int tenths) const {
    if (!takes(tenths))
        throw RangeError(QStringLiteral("gainTenths"), QStringLiteral("input equalizer gain, in tenths of a dB"));
}

int InputEqualizerLayout::tenthsOf(double db) const {
    // Rounding comes before the range check, so with a limit of 120, 12.04 dB becomes 120 and
    // passes, while 12.06 dB becomes 121 and throws.
    const double scaled = std::round(db * 10.0);
    // NaN fails both comparisons, so it needs the isfinite test; converting it to int would be
    // undefined.
    if (!std::isfinite(scaled) || scaled < minTenths_ || scaled > maxTenths_)
        throw RangeError(QStringLiteral("gainTenths"), QStringLiteral("input equalizer gain, in tenths of a dB"));
    return static_cast<int>(scaled);
}

}  // namespace quorvalen
