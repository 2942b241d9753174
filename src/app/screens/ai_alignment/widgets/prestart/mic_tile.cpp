/*
 * Draws the selectable tile for one microphone, with its picture, its placement label, an optional
 * name and an optional seal. A mouse release inside the tile emits pressed and changes nothing
 * else; the owner answers with setMarked, which starts a fade between the unmarked and marked
 * looks. Child widgets take their colours in applyLook, while the frame, the fill and the empty
 * ring are painted from the fade's current value. Labels are fitted to the fixed tile width each
 * time the look is applied.
 */
#include "screens/ai_alignment/widgets/prestart/mic_tile.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/widgets/motion_for.h"
#include "screens/ai_alignment/widgets/prestart/device_mic_painter.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/animated_drawing.h"
#include "widgets/line_icon.h"

namespace quorvalen {

// A value outside the listed cases yields an empty string.
QString micPlacementLabel(const QWidget* widget, MicPlacement placement) {
    switch (placement) {
        case MicPlacement::external: return pickFor(widget, "External", "Externo", "Externo");
        case MicPlacement::back: return pickFor(widget, "Back", "Trasero", "Traseiro");
        case MicPlacement::bottom: return pickFor(widget, "Bottom", "Inferior", "Inferior");
        case MicPlacement::front: return pickFor(widget, "Front", "Frontal", "Frontal");
        case MicPlacement::unplaced: return pickFor(widget, "Built-in", "Integrado", "Integrado");
    }
    return {};
}

MicGlyph::MicGlyph(MicPlacement placement, QWidget* parent) : QWidget(parent), placement_(placement) {
    setFixedSize(kSize, kSize);
}

void MicGlyph::setColor(const QColor& color) {
    // An unchanged colour asks for no repaint.
    if (color == color_) return;
    color_ = color;
    update();
}

void MicGlyph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF area = rect();
    switch (placement_) {
        case MicPlacement::external: paintLineIcon(painter, LineIconKind::externalMicrophone, area, color_); return;
        case MicPlacement::unplaced: paintLineIcon(painter, LineIconKind::microphone, area, color_); return;
        // The remaining placements are drawn on a phone: the device takes the glyph's own colour,
        // while the microphone keeps the theme's success colour whether or not the tile is marked.
        default: DeviceMicPainter{placement_, color_, QuorvalenTheme::of(this).success}.paint(painter, area); return;
    }
}

RecommendedSeal::RecommendedSeal(QWidget* parent)
    : QWidget(parent), star_(new LineIcon(LineIconKind::star, 12)), text_(new QLabel) {
    setObjectName("ai_mic_recommended");
    text_->setText(pickFor(this, "Recommended", "Recomendado", "Recomendado"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(4);
    row->addWidget(star_);
    row->addWidget(text_);
    applyLook();
}

// Qt sends ParentChange only to the widget that is moved itself, not to its descendants. A seal
// already inside a tile hears nothing when the tile or dialog is placed under a theme, so the look
// is applied again on show.
void RecommendedSeal::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyLook();
}

void RecommendedSeal::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyLook();
}

// The text shrinks only once a maximum width has been set. MicTile sets it after construction, so
// the constructor's own call leaves the font at full size and a later call fits it.
void RecommendedSeal::applyLook() {
    if (!findThemeData(this)) return;
    const QColor success = QuorvalenTheme::of(this).success;
    star_->setColor(success);
    applyTextStyle(text_, AppTypography::chipCompact(success));
    // Scaled down to fit the room it is given.
    if (maximumWidth() >= QWIDGETSIZE_MAX) return;
    QFont font = text_->font();
    // The room is what remains after the two side margins, the star and the spacing: with the
    // maximum of 108 that MicTile gives, 108 - 8 - 8 - 12 - 4 = 76.
    const int room = maximumWidth() - 8 - 8 - 12 - 4;
    // The font loses half a point at a time until the text fits or the size is down to 6 or less,
    // so a very long text can still be wider than the room.
    while (QFontMetrics(font).horizontalAdvance(text_->text()) > room && font.pointSizeF() > 6)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    text_->setFont(font);
}

void RecommendedSeal::paintEvent(QPaintEvent*) {
    const QColor success = QuorvalenTheme::of(this).success;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(success, 1));
    painter.setBrush(withAlphaF(success, 30 / 255.0));
    // The half pixel inset keeps the one pixel outline inside the widget, and a radius of half the
    // height rounds the ends fully.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

MicTile::MicTile(Scheduler& scheduler, const MicOption& option, bool recommended, QWidget* parent)
    : QWidget(parent),
      option_(option),
      mark_(new FrameAnimation(scheduler, kChange, this)),
      marking_(new LineIcon(LineIconKind::checkCircle, 20)),
      glyph_(new MicGlyph(option.placement)),
      placement_(new QLabel(micPlacementLabel(this, option.placement))) {
    setObjectName(QStringLiteral("ai_mic_option_") + option.memoryKey());
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    // Taken before applyLook can shorten the label, so the accessible name is the full text.
    setAccessibleName(placement_->text());
    // Every tick of the fade repaints the tile; qOverload<> selects the update without arguments.
    connect(mark_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    if (recommended) {
        auto* seal = new RecommendedSeal;
        // The seal gets what the side margins (24), the mark (20) and a small gap (4) leave of the
        // tile: 156 - 48 = 108.
        seal->setMaximumWidth(kWidth - 24 - 20 - 4);
        top->addWidget(seal, 0, Qt::AlignVCenter);
    }
    top->addStretch(1);
    top->addWidget(marking_, 0, Qt::AlignVCenter);
    auto* topRow = new QWidget;
    // The fixed height keeps the glyph at the same level on tiles with and without a seal.
    topRow->setFixedHeight(24);
    topRow->setLayout(top);
    column->addWidget(topRow);
    column->addStretch(1);
    column->addWidget(glyph_, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    placement_->setAlignment(Qt::AlignHCenter);
    placement_->setTextFormat(Qt::PlainText);
    column->addWidget(placement_);
    // The name is shown just for external and unplaced microphones; for the others the placement
    // label stands alone.
    const bool named = option.placement == MicPlacement::external || option.placement == MicPlacement::unplaced;
    if (named && !option.name.isEmpty()) {
        name_ = new QLabel(option.displayName());
        name_->setAlignment(Qt::AlignHCenter);
        name_->setTextFormat(Qt::PlainText);
        column->addWidget(name_);
    }
    column->addStretch(1);
    mark_->setValue(0);
    marking_->setObjectName("ai_mic_unmarked");
    applyLook();
}

// A call with the present state returns early, so the dialog can call this on each tile for every
// press without restarting a fade.
void MicTile::setMarked(bool marked) {
    if (marked == marked_) return;
    marked_ = marked;
    marking_->setObjectName(marked ? QStringLiteral("ai_mic_marked") : QStringLiteral("ai_mic_unmarked"));
    setAccessibleDescription(marked ? QStringLiteral("selected") : QString());
    // When the motion for this widget comes out as zero, the value jumps straight to its end
    // instead of animating.
    if (motionFor(this, kChange).count() == 0) mark_->setValue(marked ? 1 : 0);
    else mark_->animateTo(marked ? 1 : 0);
    applyLook();
}

void MicTile::mouseReleaseEvent(QMouseEvent* event) {
    // Dragging off the tile before letting go cancels the press.
    if (rect().contains(event->position().toPoint())) emit pressed();
    QWidget::mouseReleaseEvent(event);
}

void MicTile::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyLook();
}

void MicTile::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyLook();
}

void MicTile::applyLook() {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    // Unmarked, the tile paints an empty radio ring where the check stands.
    marking_->setColor(marked_ ? colors.accent : QColor(Qt::transparent));
    glyph_->setColor(marked_ ? colors.accent : colors.textSecondary);
    applyTextStyle(placement_, AppTypography::body(colors.textPrimary));
    // The text is shortened from the full label again, not from what the label shows, or a
    // shortened text could never grow back. It follows the styling because the metrics depend on
    // the font; the room is 156 - 24 = 132.
    placement_->setText(placement_->fontMetrics().elidedText(micPlacementLabel(this, option_.placement), Qt::ElideRight,
                                                              kWidth - 24));
    if (name_) {
        applyTextStyle(name_, AppTypography::labelCompact(colors.textSecondary));
        name_->setText(name_->fontMetrics().elidedText(option_.displayName(), Qt::ElideRight, kWidth - 24));
    }
    update();
}

void MicTile::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const double t = mark_->value();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border grows from 1 to 2 with the fade, and the frame is inset by half of it so that the
    // stroke is not clipped: at t = 0.5 it is 1.5 wide and inset by 0.75.
    const double border = 1 + t;
    painter.setPen(QPen(lerpColor(colors.border, colors.accent, t), border));
    painter.setBrush(lerpColor(colors.surface, withAlphaF(colors.accent, 24 / 255.0), t));
    painter.drawRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 12, 12);
    // The ring waits until the fade back has ended, so it never overlaps a partly marked frame.
    // The mark's geometry is relative to the top row, hence the shift by that row's position into
    // the tile's coordinates.
    if (!marked_ && t == 0) {
        // The empty radio mark.
        const QRect mark = marking_->geometry().translated(marking_->parentWidget()->pos());
        painter.setPen(QPen(colors.textMuted, 1.6));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(mark).adjusted(2, 2, -2, -2));
    }
}

}  // namespace quorvalen
