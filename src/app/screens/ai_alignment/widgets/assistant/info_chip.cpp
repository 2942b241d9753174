/*
 * Draws a rounded pill around an icon and a text, with border, fill and icon all taken from one
 * tone through toneColor. The child widgets paint the icon and text, while paintEvent paints only
 * the shape behind them. applyLook restyles the children on show and on parent or palette changes,
 * and asks for a repaint so the shape follows the same colours.
 */
#include "screens/ai_alignment/widgets/assistant/info_chip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "theme/app_theme.h"
#include "theme/app_typography.h"

namespace quorvalen {

QColor toneColor(const QuorvalenTheme& colors, InfoChipTone tone) {
    switch (tone) {
        case InfoChipTone::info: return colors.info;
        case InfoChipTone::warning: return colors.warning;
        case InfoChipTone::success: return colors.success;
        case InfoChipTone::danger: return colors.danger;
    }
    // Reached only by a value outside the enumerators; it also gives every path a return value.
    return colors.info;
}

InfoChip::InfoChip(LineIconKind icon, const QString& text, InfoChipTone tone, const QString& key, QWidget* parent)
    : QWidget(parent), tone_(tone), icon_(new LineIcon(icon, kIconSize, this)), text_(new QLabel(text, this)) {
    setObjectName(key.isEmpty() ? QStringLiteral("info_chip") : key);
    text_->setObjectName("info_chip_text");
    text_->setWordWrap(true);
    text_->setTextFormat(Qt::PlainText);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 12, 6);
    row->setSpacing(kGap);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addWidget(text_, 1);
    // Maximum makes the hinted width the upper limit: the chip doesn't stretch in a wide row, but
    // may shrink, and then the text wraps.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    applyLook();
}

QString InfoChip::text() const { return text_->text(); }

// Adds up the row as laid out in the constructor. A text 100 pixels wide gives 10 + 16 + 6 + 102 +
// 12 = 146, and the height is then asked for at that width.
QSize InfoChip::sizeHint() const {
    const QMargins margins = layout()->contentsMargins();
    // The 2 spare pixels keep the label from wrapping a text that would just fit.
    const int textWidth = text_->fontMetrics().horizontalAdvance(text_->text()) + 2;
    const int width = margins.left() + kIconSize + kGap + textWidth + margins.right();
    return {width, heightForWidth(width)};
}

QColor InfoChip::color() const { return toneColor(QuorvalenTheme::of(this), tone_); }

void InfoChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor border = color();
    QColor fill = border;
    fill.setAlpha(kFillAlpha);
    // Half a pixel inward on each side puts the 1-pixel pen wholly inside the widget, so its outer
    // half isn't cut off.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
}

void InfoChip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) applyLook();
    QWidget::changeEvent(event);
}

void InfoChip::showEvent(QShowEvent* event) {
    applyLook();
    QWidget::showEvent(event);
}

void InfoChip::applyLook() {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    icon_->setColor(toneColor(colors, tone_));
    applyTextStyle(text_, AppTypography::chipNormal(colors.textPrimary));
    update();
}

}  // namespace quorvalen
