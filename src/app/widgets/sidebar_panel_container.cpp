/*
 * Lays out one child in a fixed-width panel and supplies the fill that its frosted base class asks
 * for: a translucent vertical gradient with a frame drawn over it.
 */
#include "widgets/sidebar_panel_container.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "theme/app_theme.h"

namespace quorvalen {

// The child may be null, which leaves the panel empty; otherwise the layout makes it a child
// widget of the panel.
SidebarPanelContainer::SidebarPanelContainer(int width, QWidget* child, const QMargins& padding, QWidget* parent)
    : FrostedSurface(parent), child_(child) {
    setObjectName("sidebar_panel_container");
    setFixedWidth(width);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding);
    if (child_) layout->addWidget(child_);
}

void SidebarPanelContainer::paintFill(QPainter& painter, const QPainterPath& shape) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const bool dark = themeDataOf(this).dark;
    QColor top = colors.sidebarFill;
    QColor bottom = colors.sidebarFill;
    // The alpha of the theme's fill is replaced, and the panel grows more transparent downwards:
    // from 200 to 180 when dark, from 230 to 210 when light.
    top.setAlpha(dark ? 200 : 230);
    bottom.setAlpha(dark ? 180 : 210);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillPath(shape, gradient);
    // The frame lies inside the shape.
    QPainterPath frame;
    // The two-pixel pen reaches one pixel to each side of its path, so an inset of 1 puts the
    // stroke exactly on the outer two pixels. The radius shrinks by the same 1 to keep the corners
    // concentric.
    frame.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kCornerRadius - 1, kCornerRadius - 1);
    painter.setPen(QPen(colors.plateFrame, 2));
    painter.drawPath(frame);
}

}  // namespace quorvalen
