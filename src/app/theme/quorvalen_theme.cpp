/*
 * Expands one macro list of colours into everything that must treat each of them: building,
 * blending, naming and listing. A colour added to that list reaches all four without further edits
 * here. The signal colours are separate and form one shared set.
 */
#include "theme/quorvalen_theme.h"

#include <QtMath>

#include "theme/app_theme.h"

namespace quorvalen {

QColor lerpColor(const QColor& a, const QColor& b, double t) {
    // Channels round to the nearest integer: from 0 to 255 at t = 0.5 gives 127.5, which becomes
    // 128. A t outside 0 to 1 can push a channel out of range, and QColor then yields an invalid
    // colour.
    auto mix = [t](int x, int y) { return int(qRound(x + (y - x) * t)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
}

namespace {
QuorvalenTheme buildColors(bool dark) {
    QuorvalenTheme theme;
#define QUORVALEN_THEME_VALUE_OF(name, darkValue, lightValue) theme.name = QColor::fromRgba(dark ? darkValue : lightValue);
    QUORVALEN_THEME_COLORS(QUORVALEN_THEME_VALUE_OF)
#undef QUORVALEN_THEME_VALUE_OF
    return theme;
}
}  // namespace

QuorvalenTheme QuorvalenTheme::darkColors() { return buildColors(true); }

QuorvalenTheme QuorvalenTheme::lightColors() { return buildColors(false); }

// The reference points into the theme of the widget's scope, so it is meant for immediate use, as
// in a paint event.
const QuorvalenTheme& QuorvalenTheme::of(const QWidget* widget) { return themeDataOf(widget).colors; }

QuorvalenTheme QuorvalenTheme::lerp(const QuorvalenTheme& other, double t) const {
    QuorvalenTheme out;
#define QUORVALEN_THEME_LERP(name, dark, light) out.name = lerpColor(name, other.name, t);
    QUORVALEN_THEME_COLORS(QUORVALEN_THEME_LERP)
#undef QUORVALEN_THEME_LERP
    return out;
}

QList<const char*> QuorvalenTheme::colorNames() {
    QList<const char*> names;
#define QUORVALEN_THEME_NAME(name, dark, light) names << #name;
    QUORVALEN_THEME_COLORS(QUORVALEN_THEME_NAME)
#undef QUORVALEN_THEME_NAME
    return names;
}

// The values come in the same order as colorNames(), since both expand the same list, so equal
// indexes belong together.
QList<QColor> QuorvalenTheme::colors() const {
    QList<QColor> values;
#define QUORVALEN_THEME_VALUE(name, dark, light) values << name;
    QUORVALEN_THEME_COLORS(QUORVALEN_THEME_VALUE)
#undef QUORVALEN_THEME_VALUE
    return values;
}

const SignalColors& SignalColors::standard() {
    // Built once and kept for the life of the process; each AppThemeData holds a pointer to it by
    // default.
    static const SignalColors colors = [] {
        SignalColors c;
        for (QRgb v : {0xFFE4FF1Au, 0xFFD500F9u, 0xFF39FF14u, 0xFF2D7BFFu, 0xFFFF00C8u, 0xFF9DFF00u, 0xFF7D3CFFu,
                       0xFF00FF7Fu, 0xFFFF1493u, 0xFFA200FFu, 0xFF5F5CFFu})
            c.savedGraphPalette << QColor::fromRgba(v);
        // Red stands first and last, so the track ends on the hue it started with.
        for (QRgb v : {0xFFFF0000u, 0xFFFFFF00u, 0xFF00FF00u, 0xFF00FFFFu, 0xFF0000FFu, 0xFFFF00FFu, 0xFFFF0000u})
            c.hueTrack << QColor::fromRgba(v);
        return c;
    }();
    return colors;
}

const SignalColors& SignalColors::of(const QWidget* widget) { return *themeDataOf(widget).signal; }

}  // namespace quorvalen
