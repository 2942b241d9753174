#pragma once

#include <QColor>

#include "theme/text_style.h"

namespace quorvalen {

// The desk's named text styles (semibold 600, bold 700, heavy 800), light grey unless a colour is given.
// Labels of Qt Widgets have no line height of their own: the desk's texts are single lines.
struct KivoTextStyles {
    static TextStyle style(int weight, const QColor& color, qreal size) { return {{}, size, weight, std::nullopt, color}; }

    static TextStyle semibold11(QColor c = light()) { return style(600, c, 11); }
    static TextStyle semibold12(QColor c = light()) { return style(600, c, 12); }
    static TextStyle semibold14(QColor c = light()) { return style(600, c, 14); }
    static TextStyle bold12(QColor c = light()) { return style(700, c, 12); }
    static TextStyle bold13(QColor c = light()) { return style(700, c, 13); }
    static TextStyle bold15(QColor c = light()) { return style(700, c, 15); }
    static TextStyle bold16(QColor c = light()) { return style(700, c, 16); }
    static TextStyle bold17(QColor c = light()) { return style(700, c, 17); }
    static TextStyle bold18(QColor c = light()) { return style(700, c, 18); }
    static TextStyle bold19(QColor c = light()) { return style(700, c, 19); }
    static TextStyle heavy13(QColor c = light()) { return style(800, c, 13); }
    static TextStyle heavy14(QColor c = light()) { return style(800, c, 14); }
    static TextStyle heavy15(QColor c = light()) { return style(800, c, 15); }
    static TextStyle heavy16(QColor c = light()) { return style(800, c, 16); }
    static TextStyle heavy18(QColor c = light()) { return style(800, c, 18); }
    static TextStyle heavy20(QColor c = light()) { return style(800, c, 20); }
    static TextStyle heavy22(QColor c = light()) { return style(800, c, 22); }
    static TextStyle heavy26(QColor c = light()) { return style(800, c, 26); }
    static TextStyle heavy32(QColor c = light()) { return style(800, c, 32); }
    static TextStyle heavy34(QColor c = light()) { return style(800, c, 34); }
    static TextStyle heavy52(QColor c = light()) { return style(800, c, 52); }
    static TextStyle heavy64(QColor c = light()) { return style(800, c, 64); }
    // The name of a desk menu cell (line height 1.1).
    static TextStyle menuCellName(QColor c = light()) { return style(800, c, 16); }

    static QColor light() { return QColor::fromRgba(0xFFDEDEDE); }
};

}  // namespace quorvalen
