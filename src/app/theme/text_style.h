#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <optional>

class QWidget;

namespace quorvalen {

// A text style: what it leaves unset comes from the surrounding font.
struct TextStyle {
    QString family;
    std::optional<qreal> size;  // logical pixels
    std::optional<int> weight;  // 100..900
    std::optional<qreal> letterSpacing;
    QColor color;

    // The base font with this style's settings applied.
    QFont font(const QFont& base = QFont()) const;
    TextStyle withColor(const QColor& c) const {
        TextStyle s = *this;
        s.color = c;
        return s;
    }
};

// Gives a label or field the style's font and text colour.
void applyTextStyle(QWidget* widget, const TextStyle& style);

}  // namespace quorvalen
