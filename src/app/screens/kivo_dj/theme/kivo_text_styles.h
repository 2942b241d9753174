#pragma once

#include <QColor>

#include "theme/text_style.h"

namespace quorvalen {

// The desk's text styles, white unless a colour is given.
struct KivoTextStyles {
    static TextStyle semibold12() { return of(600, Qt::white, 12); }
    static TextStyle bold15() { return of(700, Qt::white, 15); }
    static TextStyle bold16() { return of(700, Qt::white, 16); }
    static TextStyle heavy14() { return of(900, Qt::white, 14); }
    static TextStyle heavy16() { return of(900, Qt::white, 16); }
    static TextStyle bold18() { return of(700, Qt::white, 18); }
    static TextStyle heavy18() { return of(900, Qt::white, 18); }
    static TextStyle of(int weight, const QColor& color, qreal size) { return {{}, size, weight, std::nullopt, color}; }
};

}  // namespace quorvalen
