/*
 * Paints a clickable handle whose colours fade between a closed and an open look. setInputs stores
 * the caller's state and starts the fade, each tick of look_ requests a repaint, and paintEvent
 * reads the eased value through openness(). A click only calls the stored onTap; the open state
 * changes when the caller passes new inputs.
 */
#include "screens/landing/widgets/sidebar_edge_handle.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

namespace {

QColor withAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

// A rectangle with radius big on the corners of one side and small on the other.
QPainterPath sidedRoundedRect(const QRectF& r, bool bigOnLeft, double big, double small) {
    // Qt measures arc angles counter-clockwise from three o'clock, so sweeps of -90 keep the
    // outline running clockwise from corner to corner. With the big side on the left, radii 12 and
    // 6 make the top edge run from left + 12 to right - 6.
    const double tl = bigOnLeft ? big : small, bl = tl;
    const double tr = bigOnLeft ? small : big, br = tr;
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

}  // namespace

SidebarEdgeHandle::SidebarEdgeHandle(Scheduler& scheduler, const QString& key, QWidget* parent)
    : QAbstractButton(parent), look_(new FrameAnimation(scheduler, kLookChange, this)) {
    setObjectName(key);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
    connect(look_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (inputs_.onTap) inputs_.onTap();
    });
}

void SidebarEdgeHandle::setInputs(Inputs inputs) {
    const bool wasOpen = inputs_.open;
    // The first call jumps to its look instead of fading in. It is recognised by the stored inputs
    // having neither action nor tooltip, so this and wasOpen must be read before the move below
    // replaces them.
    const bool first = !inputs_.onTap && inputs_.tooltip.isEmpty();
    inputs_ = std::move(inputs);
    setToolTip(inputs_.tooltip);
    if (first) look_->setValue(inputs_.open ? 1.0 : 0.0);
    else if (wasOpen != inputs_.open) look_->animateTo(inputs_.open ? 1.0 : 0.0);
    update();
}

double SidebarEdgeHandle::openness() const { return easeOutCubic(look_->value()); }

QRect SidebarEdgeHandle::handleRect() const {
    return {(width() - kWidth) / 2, (height() - kHeight) / 2, kWidth, kHeight};
}

void SidebarEdgeHandle::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SidebarEdgeHandle::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SidebarEdgeHandle::paintEvent(QPaintEvent*) {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const double t = openness();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 wide outline on pixel centres: a handle at (1, 0) sized 28 x
    // 56 becomes a box at (1.5, 0.5) sized 27 x 55.
    const QRectF box = QRectF(handleRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = sidedRoundedRect(box, inputs_.side == SidebarEdgeSide::left, 12, 6);

    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, lerpColor(colors.surfaceRaised, colors.neonPanelTop, t));
    fill.setColorAt(1, lerpColor(colors.surfaceRaised, colors.neonPanelBottom, t));
    painter.fillPath(shape, fill);
    if (isDown() || hovered_) painter.fillPath(shape, withAlpha(colors.textPrimary, isDown() ? 30 : 14));
    painter.setPen(QPen(lerpColor(colors.border, colors.accent, t), 1));
    painter.drawPath(shape);

    // The icon and its strength switch at once with the open flag, while the fill and outline
    // follow t.
    const QColor icon = withAlpha(colors.textPrimary, inputs_.open ? 250 : 220);
    const QRectF iconBox(box.center().x() - 8, box.center().y() - 8, 16, 16);
    paintLineIcon(painter, shownIcon(), iconBox, icon);
}

}  // namespace quorvalen
