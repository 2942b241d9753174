/*
 * Draws a translucent disc with an outline, a highlight while pressed or focused, and a centred
 * icon. The drawing is a free function that takes the widget, so other widgets can have the same
 * face. The button's paintEvent runs it through the kept face under a key of its inputs; an input
 * added to the drawing must be added to that key too.
 */
#include "screens/initial/home_round_button.h"

#include <QPainter>

#include "theme/app_theme.h"
#include "widgets/animated_drawing.h"

namespace quorvalen {

void paintHomeRoundFace(QPainter& painter, const QWidget& widget, LineIconKind icon, bool pressed) {
    const AppThemeData& theme = themeDataOf(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is centred on the ellipse's edge, so half a pixel of inset keeps it whole: in a
    // 48-pixel button the disc is 47 across.
    const QRectF disc = QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor page = theme.scaffoldBackground;
    // 217 of 255 is about 85 %, and the outline's 51 is 20 %.
    page.setAlpha(217);
    QColor outline = theme.scheme.outline;
    outline.setAlpha(51);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(page);
    painter.drawEllipse(disc);
    const QColor foreground = theme.scheme.onSurface;
    if (pressed || widget.hasFocus()) {
        painter.setPen(Qt::NoPen);
        // A press wins over focus when both hold.
        painter.setBrush(withAlphaF(foreground, pressed ? 0.16 : 0.08));
        painter.drawEllipse(disc);
    }
    const double side = 26;
    const QPointF c = disc.center();
    paintLineIcon(painter, icon, QRectF(c.x() - side / 2, c.y() - side / 2, side, side), foreground);
}

HomeRoundButton::HomeRoundButton(LineIconKind icon, const QString& tooltip, QWidget* parent)
    : HomeTapSurface(parent), icon_(icon) {
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFixedSize(kSize, kSize);
}

void HomeRoundButton::paintEvent(QPaintEvent*) {
    const AppThemeData& theme = themeDataOf(this);
    // The page behind moves on every frame of the stage; the face changes only with these.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                            .arg(int(icon_))
                            .arg(pressed())
                            .arg(hasFocus())
                            .arg(theme.scaffoldBackground.rgba())
                            .arg(theme.scheme.outline.rgba())
                            .arg(theme.scheme.onSurface.rgba());
    QPainter painter(this);
    face_.paint(painter, *this, key, [this](QPainter& p) { paintHomeRoundFace(p, *this, icon_, pressed()); });
}

}  // namespace quorvalen
