/*
 * Stacks a title, a thin divider and the child in one column, and paints the fill and edge of the
 * surface around them. An empty title folds away together with the divider and its spacings,
 * leaving only the child. Colours are applied again on palette changes, on a new parent and on
 * show, since the card can be built before a theme is in reach.
 */
#include "widgets/branded_surface_card.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "theme/app_theme.h"
#include "theme/app_typography.h"

namespace quorvalen {

BrandedSurfaceCard::BrandedSurfaceCard(QWidget* child, std::optional<QMargins> padding, const QString& title,
                                       QWidget* parent)
    : FrostedSurface(parent), title_(new QLabel(this)), divider_(new QFrame(this)), child_(child) {
    setObjectName("branded_surface_card");
    // Maximum makes the size hint the upper limit, so the card does not stretch in a taller space.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding.value_or(QMargins(16, 16, 16, 16)));
    layout->setSpacing(0);
    title_->setObjectName("branded_surface_card_title");
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    divider_->setObjectName("branded_surface_card_divider");
    divider_->setFixedHeight(1);
    // The line is simply the frame's background, so applyTheme colours it through the Window role.
    divider_->setAutoFillBackground(true);
    // setTitle finds the spacings by position: title 0, spacing 1, divider 2, spacing 3. Anything
    // inserted among them shifts those indexes.
    layout->addWidget(title_);
    layout->addSpacing(8);
    layout->addWidget(divider_);
    layout->addSpacing(12);
    if (child_) layout->addWidget(child_);
    setTitle(title);
    applyTheme();
}

void BrandedSurfaceCard::setTitle(const QString& title) {
    title_->setText(title);
    const bool shown = !title.isEmpty();
    title_->setVisible(shown);
    divider_->setVisible(shown);
    // The spacings around the divider go with it.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->itemAt(1)->spacerItem()->changeSize(0, shown ? 8 : 0);
    layout->itemAt(3)->spacerItem()->changeSize(0, shown ? 12 : 0);
    // The layout caches its sizes; without this the changed spacers would not take effect.
    layout->invalidate();
}

QString BrandedSurfaceCard::title() const { return title_->text(); }

void BrandedSurfaceCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyTheme();
    FrostedSurface::changeEvent(event);
}

void BrandedSurfaceCard::showEvent(QShowEvent* event) {
    applyTheme();
    FrostedSurface::showEvent(event);
}

void BrandedSurfaceCard::applyTheme() {
    // Outside any theme scope yet: themed once it is placed.
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const TextStyle style = AppTypography::cardTitle(colors.textPrimary);
    title_->setFont(style.font(font()));
    QPalette ink = title_->palette();
    ink.setColor(QPalette::WindowText, style.color);
    title_->setPalette(ink);
    QPalette line = divider_->palette();
    line.setColor(QPalette::Window, colors.divider);
    divider_->setPalette(line);
}

void BrandedSurfaceCard::paintFill(QPainter& painter, const QPainterPath& shape) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const bool dark = themeDataOf(this).dark;
    QColor fill = colors.surface;
    // In the dark theme 160 of 255, about 63 %, lets what lies behind show through; the light fill
    // covers it.
    fill.setAlpha(dark ? 160 : 255);
    painter.fillPath(shape, fill);
    QColor edge = dark ? colors.divider : colors.border;
    if (dark) edge.setAlpha(80);
    painter.setPen(QPen(edge, 0.8));
    painter.drawPath(shape);
}

}  // namespace quorvalen
