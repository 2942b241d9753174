#pragma once

#include <QColor>
#include <vector>

namespace quorvalen {

struct QuorvalenTheme;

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
    // The theme's sub, grave, medio and tweeter role inks: the spectrum's hues as they read on its background.
    static std::vector<QColor> inkSpectrumOf(const QuorvalenTheme& theme);
    static QColor inkAt(const QuorvalenTheme& theme, double t) { return along(inkSpectrumOf(theme), t); }
    // The theme's strong ink with alpha 36 of 255: the hairline edge of panels, charts and outlined buttons.
    static QColor edgeOf(const QuorvalenTheme& theme);
    // The colour with its alpha replaced by a (0..1).
    static QColor withAlpha(QColor color, double a);
};

}  // namespace quorvalen
