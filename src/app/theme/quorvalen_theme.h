#pragma once

#include <QColor>
#include <QList>

#include "theme/quorvalen_theme_colors.h"

class QWidget;

namespace quorvalen {

// The application's named colours for one theme. Screens read them instead of fixed colours.
struct QuorvalenTheme {
#define QUORVALEN_THEME_FIELD(name, dark, light) QColor name;
    QUORVALEN_THEME_COLORS(QUORVALEN_THEME_FIELD)
#undef QUORVALEN_THEME_FIELD

    static QuorvalenTheme darkColors();
    static QuorvalenTheme lightColors();

    // The colours of the theme in force for the widget.
    static const QuorvalenTheme& of(const QWidget* widget);

    // Every colour interpolated channel by channel between this (t = 0) and other (t = 1).
    QuorvalenTheme lerp(const QuorvalenTheme& other, double t) const;

    // Names and values in their fixed order.
    static QList<const char*> colorNames();
    QList<QColor> colors() const;

    bool operator==(const QuorvalenTheme& other) const = default;
};

// Interpolates each channel, alpha included.
QColor lerpColor(const QColor& a, const QColor& b, double t);

// Signal colours of measurement drawings; the same in every theme.
struct SignalColors {
    QColor coherenceTrace{QColor::fromRgba(0x99FF0000)};
    QColor coherenceGood{QColor::fromRgba(0xFF31D37A)};
    QColor coherenceFair{QColor::fromRgba(0xFFFFB300)};
    QColor coherencePoor{QColor::fromRgba(0xFFE74C3C)};
    QList<QColor> savedGraphPalette;
    QList<QColor> hueTrack;

    static const SignalColors& standard();
    static const SignalColors& of(const QWidget* widget);
    // Signal colours do not animate.
    const SignalColors& lerp(const SignalColors&, double) const { return *this; }
};

}  // namespace quorvalen
