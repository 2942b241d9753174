/*
 * Draws a cursor over a plot and keeps its read-out card in the half away from the cursor line.
 * setOverlay stores the data, shows or hides the overlay and its card slot, and places the card.
 * Since the slot is positioned in the parent's coordinates, both moving and resizing the overlay
 * place it again.
 */
#include "screens/landing/widgets/chart_cursor_overlay.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "screens/landing/widgets/cursor_card.h"
#include "screens/landing/widgets/cursor_painter.h"
#include "theme/app_theme.h"

namespace quorvalen {

ChartCursorOverlay::ChartCursorOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chart_cursor_overlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    slot_ = new QWidget(parent);
    slot_->setObjectName(QStringLiteral("chart_cursor_card_slot"));
    card_ = new CursorCard(slot_);
    slot_->hide();
    hide();
}

// The slot is a child of the parent, not of this overlay, so it must be deleted here. If the
// parent has already destroyed it, the QPointer is null and the delete does nothing.
ChartCursorOverlay::~ChartCursorOverlay() { delete slot_.data(); }

int ChartCursorOverlay::rowsThatStayLegible(double availableHeight) {
    // 300 px gives (352.9 - 60) / 26, about 11.3, so 11 rows.
    const double rows = (availableHeight / 0.85 - 60.0) / 26.0;
    if (!std::isfinite(rows)) return 1;
    return std::max(1, static_cast<int>(std::trunc(rows)));
}

ChartCursorOverlay::Layout ChartCursorOverlay::layoutFor(const QSizeF& plot, const ChartCursor& cursor, double cardTop) {
    Layout layout;
    const double w = plot.width();
    layout.lineX = cursor.fraction() * w;
    layout.cardOnLeft = layout.lineX > w / 2.0;
    layout.maxWidth = w / 2.0 - 34.0;
    // Half the plot is too narrow for the card here, so it may cover nearly the full width: 600 px
    // leaves 266, but 500 px would leave 216 and gets 436 instead.
    if (layout.maxWidth < 236.0) layout.maxWidth = w - 64.0;
    layout.maxWidth = std::max(0.0, layout.maxWidth);
    layout.maxHeight = std::max(0.0, plot.height() - cardTop - 8.0);
    layout.maxRows = rowsThatStayLegible(layout.maxHeight);
    return layout;
}

void ChartCursorOverlay::setOverlay(std::optional<ChartCursorOverlayData> overlay) {
    overlay_ = std::move(overlay);
    setVisible(overlay_.has_value());
    if (!overlay_) {
        slot_->hide();
        return;
    }
    raise();
    slot_->raise();
    placeCard();
    update();
}

void ChartCursorOverlay::placeCard() {
    if (!overlay_) return;
    const Layout layout = layoutFor(QSizeF(size()), overlay_->cursor, overlay_->cardTop);
    // The content must be set before the natural size is read, since the scale is derived from it.
    // The scale only shrinks: a 300 px wide card with 266 px of room gets about 0.89.
    card_->setContent(overlay_->cursor, overlay_->onClose, layout.maxRows);
    const QSizeF natural = card_->naturalSize();
    const double scale = std::min({1.0, layout.maxWidth / natural.width(), layout.maxHeight / natural.height()});
    card_->setScale(scale);
    const QSize cardSize = card_->size();
    const double left = layout.cardOnLeft ? 30.0 : width() - 34.0 - cardSize.width();
    slot_->setGeometry(QRect(pos() + QPoint(static_cast<int>(std::round(left)), static_cast<int>(std::round(overlay_->cardTop))),
                             cardSize));
    card_->move(0, 0);
    slot_->setVisible(cardSize.width() > 0 && cardSize.height() > 0);
}

void ChartCursorOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCard();
}

void ChartCursorOverlay::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeCard();
}

void ChartCursorOverlay::paintEvent(QPaintEvent*) {
    if (!overlay_) return;
    const QuorvalenTheme& colors = themeDataOf(this).colors;
    QColor line = colors.accent;
    line.setAlpha(180);
    QPainter painter(this);
    CursorPainter(overlay_->cursor, line, colors.plate).paint(painter, QSizeF(size()));
}

}  // namespace quorvalen
