#include "screens/initial/home_round_button.h"

#include <QPainter>

#include "theme/app_theme.h"
#include "widgets/animated_drawing.h"

namespace quorvalen {

void paintHomeRoundFace(QPainter& painter, const QWidget& widget, LineIconKind icon, bool pressed) {
    const AppThemeData& theme = themeDataOf(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor page = theme.scaffoldBackground;
    page.setAlpha(217);
    QColor outline = theme.scheme.outline;
    outline.setAlpha(51);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(page);
    painter.drawEllipse(disc);
    const QColor foreground = theme.scheme.onSurface;
    if (pressed || widget.hasFocus()) {
        painter.setPen(Qt::NoPen);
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
    QPainter painter(this);
    paintHomeRoundFace(painter, *this, icon_, pressed());
}

}  // namespace quorvalen
