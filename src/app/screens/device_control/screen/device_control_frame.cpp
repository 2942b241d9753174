/*
 * Draws the frame around processor control: a pill naming the connected model, a two-way mode
 * switch, a scrolling tab bar, a waiting view and an error view. The switch and the tab bar are
 * both built from MarkChip. They hold no choice of their own: a tap only calls the owner's
 * callback, and the marks move when the owner answers with setAutomatic() or setSelected().
 * Colours come from the surrounding theme, so painting and restyling do nothing until hasTheme()
 * is true, and widgets with a restyle() run it again when palette, parent or language changes.
 */
#include "screens/device_control/screen/device_control_frame.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "screens/device_control/search/processor_search_texts.h"
#include "screens/device_control/search/search_stopped_card.h"
#include "screens/device_control/search/search_styles.h"
#include "theme/always_dark_theme.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/animated_drawing.h"
#include "widgets/frame_animation.h"
#include "widgets/plain_text_label.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

namespace texts = processor_search_texts;

namespace {
constexpr int kChipHeight = 40;

// A new parent counts as well because restyle() returns early while no theme is found, and the
// move to another parent can bring one.
bool isRestyleEvent(const QEvent* event) {
    return event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange ||
           event->type() == QEvent::LanguageChange;
}
}  // namespace

ConnectedHeader::ConnectedHeader(QString modelName, int channels, QWidget* parent)
    : QWidget(parent), modelName_(std::move(modelName)), channels_(channels),
      icon_(new LineIcon(LineIconKind::bluetoothConnected, 18, this)), text_(new QLabel(this)) {
    setObjectName("dc_connected_header");
    text_->setObjectName("dc_connected_text");
    // The model name is shown literally; with QLabel's automatic format, a name that looks like
    // markup would be rendered as rich text.
    text_->setTextFormat(Qt::PlainText);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 7, 16, 7);
    row->setSpacing(8);
    row->addWidget(icon_);
    row->addWidget(text_);
    // Maximum lets the pill shrink but not grow past its content, so a wide window does not
    // stretch it.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    restyle();
}

void ConnectedHeader::setProcessor(const QString& modelName, int channels) {
    modelName_ = modelName;
    channels_ = channels;
    restyle();
}

void ConnectedHeader::paintEvent(QPaintEvent*) {
    if (!hasTheme(this)) return;
    const QColor success = QuorvalenTheme::of(this).success;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withAlphaF(success, 0.4), 1));
    painter.setBrush(withAlphaF(success, 0.1));
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the outline whole and
    // inside the widget. At a height of 32 the box is 31 high and the corner radius 15.5, which
    // makes the ends half circles.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

void ConnectedHeader::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (isRestyleEvent(event)) restyle();
}

// Sets the text along with the colours, since the channel suffix depends on the language. Without
// a theme neither is set, and the stored name and count wait for the next restyle event.
void ConnectedHeader::restyle() {
    if (!hasTheme(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    icon_->setColor(colors.success);
    text_->setText(modelName_ + QStringLiteral(" · ") + QString::number(channels_) + texts::channelsSuffix(this));
    applyTextStyle(text_, AppTypography::labelNormal(colors.textPrimary));
}

MarkChip::MarkChip(LineIconKind icon, double fillAlpha, double frameAlpha, Scheduler& scheduler, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), fillAlpha_(fillAlpha), frameAlpha_(frameAlpha),
      mark_(new FrameAnimation(scheduler, Millis(200), this)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(mark_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
}

void MarkChip::setMarked(bool marked) {
    // Owners pass the whole selection again on each refresh; returning here keeps an unchanged
    // chip from starting its animation again.
    if (marked == marked_) return;
    marked_ = marked;
    // The first look is taken at once; later changes animate.
    if (!isVisible()) mark_->setValue(marked ? 1 : 0);
    else mark_->animateTo(marked ? 1 : 0);
    update();
}

// Measures with the same 13 px demi-bold font that paintEvent() draws with, so the two must change
// together. The width adds an 18 px icon, an 8 px gap and 14 px on each side: a 50 px label gives
// 104.
QSize MarkChip::sizeHint() const {
    QFont bold = font();
    bold.setPixelSize(13);
    bold.setWeight(QFont::DemiBold);
    return {QFontMetrics(bold).horizontalAdvance(text()) + 18 + 8 + 28, kChipHeight};
}

void MarkChip::paintEvent(QPaintEvent*) {
    if (!hasTheme(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    // One value drives ink, frame and fill, so they fade together. Halfway, with a fill alpha of
    // 0.18 and a frame alpha of 0.55, the fill is at 0.09 and the frame at 0.275.
    const double m = mark_->value();
    const QColor ink = lerpColor(colors.textSecondary, colors.accent, m);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(m > 0 ? QPen(withAlphaF(colors.accent, frameAlpha_ * m), 1) : Qt::NoPen);
    painter.setBrush(withAlphaF(colors.accent, fillAlpha_ * m));
    painter.drawRoundedRect(box, 10, 10);
    if (hasFocus()) {
        painter.setPen(QPen(colors.focus, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 9, 9);
    }
    QFont bold = font();
    bold.setPixelSize(13);
    bold.setWeight(QFont::DemiBold);
    painter.setFont(bold);
    const int textWidth = painter.fontMetrics().horizontalAdvance(text());
    const double total = 18 + 8 + textWidth;
    // Centres icon and label, but keeps at least 14 px on the left. With a 60 px label the total
    // is 86: a 160 px chip starts at 37, while a 100 px chip would start at 7 and is held at 14,
    // leaving 52 px for the text, which is then elided.
    const double left = std::max(14.0, (width() - total) / 2);
    paintLineIcon(painter, icon_, QRectF(left, (height() - 18) / 2.0, 18, 18), ink);
    painter.setPen(ink);
    const QRectF textBox(left + 26, 0, width() - left - 26 - 8, height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(textBox.width())));
}

ModeSwitch::ModeSwitch(bool automatic, std::function<void(bool)> onChanged, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), manual_(new MarkChip(LineIconKind::tune, 0.18, 0.55, scheduler, this)),
      automatic_(new MarkChip(LineIconKind::sparkles, 0.18, 0.55, scheduler, this)) {
    setObjectName("dc_mode_switch");
    manual_->setObjectName("dc_mode_manual");
    automatic_->setObjectName("dc_mode_auto");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    row->addWidget(manual_, 1);
    row->addWidget(automatic_, 1);
    connect(manual_, &QAbstractButton::clicked, this, [onChanged] { onChanged(false); });
    connect(automatic_, &QAbstractButton::clicked, this, [onChanged] { onChanged(true); });
    // Runs before the switch is visible, so the chips take their first marks without animation.
    setAutomatic(automatic);
    restyle();
}

void ModeSwitch::setAutomatic(bool automatic) {
    manual_->setMarked(!automatic);
    automatic_->setMarked(automatic);
}

void ModeSwitch::paintEvent(QPaintEvent*) {
    if (!hasTheme(this)) return;
    QPainter painter(this);
    paintSurfaceFrame(painter, this, QRectF(rect()), 13);
}

void ModeSwitch::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (isRestyleEvent(event)) restyle();
}

void ModeSwitch::restyle() {
    if (!hasTheme(this)) return;
    manual_->setText(texts::manualMode(this));
    automatic_->setText(texts::automaticMode(this));
}

TabBar::TabBar(QList<TabEntry> tabs, int selected, std::function<void(int)> onSelect, Scheduler& scheduler,
               QWidget* parent)
    : QScrollArea(parent) {
    setObjectName("dc_tab_bar");
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (int i = 0; i < tabs.size(); ++i) {
        auto* chip = new MarkChip(tabs[i].icon, 0.16, 0.5, scheduler, row);
        chip->setObjectName(QStringLiteral("dc_tab_%1").arg(i));
        chip->setText(tabs[i].label);
        // The index is captured by value, as the loop variable is gone by the time of a tap.
        connect(chip, &QAbstractButton::clicked, this, [onSelect, i] { onSelect(i); });
        chips_ << chip;
        layout->addWidget(chip);
    }
    layout->addStretch(1);
    setWidget(row);
    // setWidget turns the fill on.
    row->setAutoFillBackground(false);
    setFixedHeight(kChipHeight);
    setSelected(selected);
}

void TabBar::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // Room for the scroll bar under the chips only while the row does not fit.
    const bool overflows = widget()->sizeHint().width() > width();
    // Only the height changes here and the test looks only at the width, so the resize this causes
    // comes to the same answer and settles. With a scroll bar hint of 12 an overflowing bar is 56
    // high, otherwise 40.
    setFixedHeight(kChipHeight + (overflows ? horizontalScrollBar()->sizeHint().height() + 4 : 0));
}

// At most one chip ends up marked; an index outside the list clears them all.
void TabBar::setSelected(int selected) {
    for (int i = 0; i < chips_.size(); ++i) chips_[i]->setMarked(i == selected);
}

void TabBar::setLabels(const QStringList& labels) {
    // Stops at the shorter list, so surplus labels are ignored and chips without a new label keep
    // the old one.
    for (int i = 0; i < chips_.size() && i < labels.size(); ++i) {
        chips_[i]->setText(labels[i]);
        chips_[i]->updateGeometry();
    }
}

Busy::Busy(QString message, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), ring_(new ProgressRing(scheduler, 36, this)), message_(new QLabel(message, this)) {
    setObjectName("dc_busy");
    message_->setObjectName("dc_busy_text");
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    auto* column = new QVBoxLayout(this);
    // Equal stretches here and at the end keep ring and message centred in the height.
    column->addStretch(1);
    column->addWidget(ring_, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(message_);
    column->addStretch(1);
    restyle();
}

void Busy::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (isRestyleEvent(event)) restyle();
}

void Busy::restyle() {
    if (!hasTheme(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    ring_->setColor(colors.accent);
    applyTextStyle(message_, AppTypography::body(colors.textSecondary));
}

DeviceControlErrorView::DeviceControlErrorView(std::optional<LineIconKind> sign, const QString& message,
                                               std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent) {
    setObjectName("dc_error_view");
    auto* card = new SearchFailedCard(sign, message, QStringLiteral("dc_error_text"), std::move(onRetry));
    // The layout holds the wrapper, not the card, so the card sits inside the dark theme whatever
    // theme surrounds the view.
    auto* dark = new AlwaysDarkTheme(card, this);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(dark);
}

}  // namespace quorvalen
