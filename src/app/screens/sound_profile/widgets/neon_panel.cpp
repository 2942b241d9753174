/*
 * Paints a rounded gradient box behind child widgets, with an optional coloured glow around it.
 * The layout margins and the painted box both start from the same glow room, so content stays
 * inside the box. The blurred glow is kept as an image between paints and thrown away on resize,
 * while the box itself is drawn afresh each time.
 */
#include "screens/sound_profile/widgets/neon_panel.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "screens/sound_profile/widgets/sound_profile_neon.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "widgets/image_blur.h"

namespace quorvalen {

namespace {
constexpr double kRadius = 20;
}

NeonPanel::NeonPanel(std::optional<QColor> accent, int padding, QWidget* parent)
    : QWidget(parent), accent_(accent), column_(new QVBoxLayout(this)) {
    setPadding(padding);
    column_->setSpacing(12);
}

void NeonPanel::setPadding(int padding) {
    // Panels with and without a glow line up.
    const int inset = kGlowRoom + padding;
    column_->setContentsMargins(inset, inset, inset, inset);
}

// The extra half pixel puts the 1 wide edge on pixel centres, which keeps it crisp: a widget 200
// wide gets a box from 16.5 to 183.5.
QRectF NeonPanel::box() const {
    const double room = kGlowRoom;
    return QRectF(rect()).adjusted(room + 0.5, room + 0.5, -room - 0.5, -room - 0.5);
}

void NeonPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The glow depends only on the size and the accent, and the accent is fixed at construction,
    // so a resize is the one event that makes it stale. The next paint rebuilds it.
    glow_ = QImage();
}

void NeonPanel::paintEvent(QPaintEvent*) {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = box();
    if (accent_) {
        // One shadow of the accent at 0.22, blur radius 28, spread -6; blurred once per size.
        if (glow_.isNull()) {
            QImage layer(size(), QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
            QPainter shape(&layer);
            shape.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            // The negative spread shrinks the shape by 6 on each side, and its corner radius falls
            // equally, from 20 to 14, to stay parallel to the panel's corners.
            path.addRoundedRect(panel.adjusted(6, 6, -6, -6), kRadius - 6, kRadius - 6);
            shape.fillPath(path, ProfileNeon::withAlpha(*accent_, 0.22));
            // Painting on the layer has to finish before the blur reads it.
            shape.end();
            glow_ = blurImage(layer, sigmaForBlurRadius(28));
        }
        painter.drawImage(QPointF(0, 0), glow_);
    }
    QLinearGradient fill(panel.topLeft(), panel.bottomLeft());
    fill.setColorAt(0, ProfileNeon::withAlpha(theme.neonPanelTop, 0.96));
    fill.setColorAt(1, ProfileNeon::withAlpha(theme.neonPanelBottom, 0.96));
    painter.setBrush(fill);
    painter.setPen(QPen(accent_ ? ProfileNeon::withAlpha(*accent_, 0.45) : ProfileNeon::edgeOf(theme), 1));
    painter.drawRoundedRect(panel, kRadius, kRadius);
}

}  // namespace quorvalen
