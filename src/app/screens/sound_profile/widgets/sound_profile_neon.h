#pragma once

#include <QColor>
#include <vector>

namespace quorvalen {

// The fixed neon spectrum of the sound-profile views, from the lows (gold) to the highs (blue).
struct ProfileNeon {
    static const QColor low;
    static const QColor lowMid;
    static const QColor highMid;
    static const QColor high;
    static const std::vector<QColor>& spectrum();
    // The colour at t (clamped to 0..1) along colours spread evenly from 0 to 1; at least two colours.
    static QColor along(const std::vector<QColor>& colors, double t);
    static QColor at(double t) { return along(spectrum(), t); }
    // The colour with its alpha replaced by a (0..1).
    static QColor withAlpha(QColor color, double a);
};

}  // namespace quorvalen
