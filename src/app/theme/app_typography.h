/*
 * Makes text styles from a fixed size and weight and the caller's colour, all through one private
 * helper. Styles of one size are told apart by weight, so a component changes emphasis without
 * changing its line height much.
 */
#pragma once

#include "theme/text_style.h"

namespace quorvalen {

// The named styles of the application's own components: size, weight and colour only.
class AppTypography {
public:
    // A face whose digits are all one width, for numeric read-outs.
    static QString tabularFamily() { return QStringLiteral("DejaVu Sans Condensed"); }

    static TextStyle chartTick(const QColor& color) { return make(9, 500, color); }
    static TextStyle chartAxisName(const QColor& color) { return make(10, 600, color); }
    // The three styles of size 11 differ only in weight: 600 here, then 500 and 700.
    static TextStyle badgeText(const QColor& color) { return make(11, 600, color); }
    static TextStyle labelCompact(const QColor& color) { return make(11, 500, color); }
    static TextStyle chipCompact(const QColor& color) { return make(11, 700, color); }
    // The styles of size 12 follow the same idea, with weights 400, 600 and 700.
    static TextStyle bodySmall(const QColor& color) { return make(12, 400, color); }
    static TextStyle labelNormal(const QColor& color) { return make(12, 600, color); }
    static TextStyle chipNormal(const QColor& color) { return make(12, 700, color); }
    static TextStyle snapshotName(const QColor& color) { return make(13, 600, color); }
    // Heavier than the text theme's bodyMedium, which has the same size 14 but weight 400.
    static TextStyle body(const QColor& color) { return make(14, 600, color); }
    static TextStyle cardTitle(const QColor& color) { return make(16, 700, color); }
    static TextStyle instructionLarge(const QColor& color) { return make(22, 700, color); }

private:
    // Family and letter spacing keep the defaults of TextStyle, unlike the theme's own roles,
    // which name a family.
    static TextStyle make(qreal size, int weight, const QColor& color) {
        TextStyle style;
        style.size = size;
        style.weight = weight;
        style.color = color;
        return style;
    }
};

}  // namespace quorvalen
