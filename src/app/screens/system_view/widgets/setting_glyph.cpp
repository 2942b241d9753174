/*
 * Draws a small line sign for a setting, scaled to the box it is given. The widget holds the kind
 * and an optional colour, and each paint builds a fresh painter from them, with the theme's colour
 * of that moment when none was set. The setters repaint only on a real change.
 */
#include "screens/system_view/widgets/setting_glyph.h"

#include <QPainter>

#include "theme/quorvalen_theme.h"

namespace quorvalen {

void SettingGlyphPainter::paint(QPainter& canvas, const QSizeF& size) const {
    const double w = size.width(), h = size.height();
    QPen pen(colour_, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // The caller's pen, brush and hints come back with restore.
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setPen(pen);
    canvas.setBrush(Qt::NoBrush);
    switch (kind_) {
        case SettingGlyphKind::gain:
            canvas.drawLine(QPointF(0, h / 2), QPointF(w, h / 2));
            canvas.fillRect(QRectF(QPointF(w / 2, 0.25 * h), QPointF(0.85 * w, 0.75 * h)), colour_);
            canvas.drawLine(QPointF(w / 2, 0), QPointF(w / 2, h));
            break;
        case SettingGlyphKind::highPass: {
            // Points are shares of the box with y downwards: the line climbs from the bottom left
            // to 0.15 h at 0.38 w, then stays level. The lowPass case is its mirror image.
            const QPointF line[] = {{0, h}, {0.38 * w, 0.15 * h}, {w, 0.15 * h}};
            canvas.drawPolyline(line, 3);
            break;
        }
        case SettingGlyphKind::lowPass: {
            const QPointF line[] = {{0, 0.15 * h}, {0.62 * w, 0.15 * h}, {w, h}};
            canvas.drawPolyline(line, 3);
            break;
        }
        case SettingGlyphKind::delay: {
            canvas.drawLine(QPointF(0, h / 2), QPointF(0.7 * w, h / 2));
            const QPointF head[] = {{0.45 * w, 0.2 * h}, {0.72 * w, h / 2}, {0.45 * w, 0.8 * h}};
            canvas.drawPolyline(head, 3);
            canvas.drawLine(QPointF(w, 0.1 * h), QPointF(w, 0.9 * h));
            break;
        }
    }
    canvas.restore();
}

SettingGlyph::SettingGlyph(SettingGlyphKind kind, std::optional<QColor> colour, QSize size, QWidget* parent)
    : QWidget(parent), kind_(kind), colour_(std::move(colour)) {
    setFixedSize(size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SettingGlyph::setKind(SettingGlyphKind kind) {
    if (kind_ == kind) return;
    kind_ = kind;
    update();
}

void SettingGlyph::setColour(std::optional<QColor> colour) {
    if (colour_ == colour) return;
    colour_ = std::move(colour);
    update();
}

void SettingGlyph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The stroke keeps inside the box.
    painter.translate(0.9, 0.9);
    // The 1.8-pixel pen reaches 0.9 past its path, hence the shift by 0.9 and the size less 1.8:
    // an 18 by 12 widget draws in 16.2 by 10.2.
    SettingGlyphPainter(kind_, colour_.value_or(QuorvalenTheme::of(this).textSecondary))
        .paint(painter, QSizeF(width() - 1.8, height() - 1.8));
}

}  // namespace quorvalen
