#pragma once

#include <QColor>
#include <QString>
#include <vector>

class QPushButton;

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
    // The colour for a style sheet: rgba(r, g, b, a).
    static QString css(const QColor& color);
};

// The timing curves of the sound-profile views: cubic Bézier curves from (0, 0) to (1, 1).
struct NeonEasing {
    static double easeOut(double t);       // (0, 0), (0.58, 1)
    static double easeOutCubic(double t);  // (0.215, 0.61), (0.355, 1)
    static double easeInOutCubic(double t);  // (0.645, 0.045), (0.355, 1)
    static double backEaseOut(double t);   // (0.175, 0.885), (0.32, 1.275): overshoots before it settles
};

// A filled button in a side's colour: corner radius 14, raised by 8 unless disabled.
struct NeonFilledButtonStyle {
    static constexpr double kCornerRadius = 14;
    static constexpr double kElevation = 8;

    QColor background;
    QColor foreground;
    QColor disabledBackground;
    QColor disabledForeground;
    QColor shadow;

    static double elevationFor(bool enabled) { return enabled ? kElevation : 0; }
    QString styleSheet() const;
    // Styles the button and keeps its shadow in step with its enabled state.
    void applyTo(QPushButton* button) const;
};

NeonFilledButtonStyle neonFilledButtonStyle(const QColor& color, const QuorvalenTheme& theme);

}  // namespace quorvalen
