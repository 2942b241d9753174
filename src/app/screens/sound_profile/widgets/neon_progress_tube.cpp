/*
 * Paints a horizontal progress bar in layers: track, blurred glow, gradient fill and a pale streak
 * along the middle. The widget holds only the progress and the thickness, and asks for a repaint
 * when either changes. The colours are read from the theme at each paint and passed to the painter
 * struct with those two values.
 */
#include "screens/sound_profile/widgets/neon_progress_tube.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "screens/sound_profile/widgets/sound_profile_neon.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "widgets/image_blur.h"

namespace quorvalen {

namespace {
QPainterPath roundedBar(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}
}  // namespace

double NeonTubePainter::fillWidth(double progress, double width, double thickness) {
    const double p = std::clamp(progress, 0.0, 1.0);
    return p <= 0 ? 0.0 : std::max(width * p, thickness);
}

void NeonTubePainter::paint(QPainter& painter, const QSizeF& size) const {
    const double a = thickness;
    // Centres the tube vertically: height 20 and thickness 8 put its top at 6.
    const double top = (size.height() - a) / 2;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedBar(QRectF(0, top, size.width(), a), a / 2), track);
    const double fill = fillWidth(progress, size.width(), a);
    if (fill <= 0 || colors.empty()) return;
    // Runs over the full width, so a growing fill uncovers further colours instead of stretching
    // the ones shown.
    QLinearGradient gradient(0, 0, size.width(), 0);
    // A single colour goes at 0, as the general formula would divide zero by zero.
    for (size_t i = 0; i < colors.size(); ++i)
        gradient.setColorAt(colors.size() == 1 ? 0.0 : double(i) / double(colors.size() - 1), colors[i]);
    const QRectF bar(0, top, fill, a);

    // The glow: the bar grown by 1.5, blurred with sigma 6, drawn through a layer with room for the blur.
    constexpr double sigma = 6;
    // Three sigmas take in nearly all of the blur's spread, and the 2 covers the 1.5 by which the
    // bar is grown; here the margin is 20.
    const double margin = 3 * sigma + 2;
    QImage layer(QSize(int(std::ceil(size.width() + 2 * margin)), int(std::ceil(size.height() + 2 * margin))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter glow(&layer);
        glow.setRenderHint(QPainter::Antialiasing);
        // Lets the bar and the gradient keep the canvas coordinates; drawing the layer at minus
        // the margin undoes the shift.
        glow.translate(margin, margin);
        glow.fillPath(roundedBar(bar.adjusted(-1.5, -1.5, 1.5, 1.5), a / 2 + 1.5), gradient);
    }
    painter.drawImage(QPointF(-margin, -margin), blurImage(layer, sigma));
    painter.fillPath(roundedBar(bar, a / 2), gradient);
    // Insetting by 0.38 of the thickness on every side leaves a streak 0.24 of it high, 1.92 for a
    // thickness of 8.
    const QRectF shine = bar.adjusted(0.38 * a, 0.38 * a, -0.38 * a, -0.38 * a);
    if (shine.width() > 0 && shine.height() > 0)
        painter.fillPath(roundedBar(shine, shine.height() / 2), ProfileNeon::withAlpha(highlight, 0.5));
}

NeonProgressTube::NeonProgressTube(double thickness, QWidget* parent) : QWidget(parent), thickness_(thickness) {
    // Leaves 6 above and 6 below the tube for the glow. A fractional sum is cut to whole pixels.
    setFixedHeight(int(12 + thickness));
}

void NeonProgressTube::setThickness(double thickness) {
    if (thickness == thickness_) return;
    thickness_ = thickness;
    setFixedHeight(int(12 + thickness));
    update();
}

void NeonProgressTube::setProgress(double progress) {
    if (progress == progress_) return;
    progress_ = progress;
    update();
}

void NeonProgressTube::paintEvent(QPaintEvent*) {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    QPainter painter(this);
    NeonTubePainter{progress_, thickness_, ProfileNeon::inkSpectrumOf(theme), theme.highlight, theme.neonTrack}.paint(
        painter, size());
}

}  // namespace quorvalen
