/*
 * Draws the quick panel's row of tabs and reports taps on them. A tap only calls onSelect; the
 * highlight moves when the owner answers with PanelTabs::setSelected(). Each tab then runs one
 * value between 0 and 1, from which its painting blends fill, frame and ink.
 */
#include "screens/device_control/quick_panel/panel_tabs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include "core/motion/motion_settings.h"
#include "screens/device_control/quick_panel/quick_panel_texts.h"
#include "theme/quorvalen_theme.h"
#include "widgets/animated_drawing.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

namespace {
// Indexed by tab number, so the order must match the tab texts and the pages the panel makes for
// each index.
constexpr LineIconKind kIcons[PanelTabs::kCount] = {LineIconKind::dashboard, LineIconKind::tune,
                                                    LineIconKind::equalizer, LineIconKind::clock,
                                                    LineIconKind::swapVertical};
}

PanelTab::PanelTab(Scheduler& scheduler, LineIconKind icon, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), change_(new FrameAnimation(scheduler, kChange, this)) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(52);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(change_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
}

void PanelTab::setSelected(bool selected) {
    // PanelTabs::setSelected() calls every tab each time; the unchanged ones stop here and neither
    // animate nor repaint.
    if (selected == selected_) return;
    selected_ = selected;
    if (MotionSettings::animationsEnabled()) change_->animateTo(selected ? 1 : 0);
    else change_->setValue(selected ? 1 : 0);
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    update();
}

void PanelTab::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    const double t = change_->value();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At the height of 52 the box is 45 high: the icon takes 5 to 23 from its top and the label
    // starts at 25.
    const QRectF box = QRectF(rect()).adjusted(2.5, 3.5, -2.5, -3.5);
    painter.setPen(t > 0 ? QPen(withAlphaF(theme.processorAccent, 0.6 * t), 1) : Qt::NoPen);
    painter.setBrush(withAlphaF(theme.processorAccent, 0.18 * t));
    painter.drawRoundedRect(box, 10, 10);
    const QColor ink = lerpColor(theme.faint, theme.textPrimary, t);
    paintLineIcon(painter, icon_, QRectF(box.center().x() - 9, box.top() + 5, 18, 18), ink);
    QFont font = painter.font();
    font.setPixelSize(11);
    // The weight is not blended, so it switches halfway through the change.
    font.setWeight(t > 0.5 ? QFont::DemiBold : QFont::Medium);
    // Set before the label is elided, since fontMetrics() measures with the painter's current
    // font.
    painter.setFont(font);
    painter.setPen(ink);
    const QString label = painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(box.width()) - 4);
    painter.drawText(QRectF(box.left(), box.top() + 25, box.width(), box.height() - 25),
                     Qt::AlignHCenter | Qt::AlignTop, label);
}

PanelTabs::PanelTabs(Scheduler& scheduler, std::function<void(int)> onSelect, QWidget* parent) : QWidget(parent) {
    setObjectName("panel_tabs");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 6);
    row->setSpacing(4);
    for (int i = 0; i < kCount; ++i) {
        auto* tab = new PanelTab(scheduler, kIcons[i], this);
        tab->setObjectName(QStringLiteral("quick_tab_%1").arg(i));
        tab->setText(quick_panel_texts::tab(this, i));
        // Each tab keeps its own copy of the callback and its index.
        connect(tab, &QAbstractButton::clicked, this, [onSelect, i] {
            if (onSelect) onSelect(i);
        });
        row->addWidget(tab, 1);
        tabs_.push_back(tab);
    }
    // Matches the initial selected_ of 0, so the row is right before the owner's first call.
    tabs_[0]->setSelected(true);
}

void PanelTabs::setSelected(int index) {
    selected_ = index;
    // An index outside 0 to 4 would leave no tab highlighted.
    for (int i = 0; i < kCount; ++i) tabs_[i]->setSelected(i == index);
}

void PanelTabs::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The labels are looked up through this widget, so a new parent or language means asking for
    // them again.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::LanguageChange)
        for (int i = 0; i < kCount; ++i) tabs_[i]->setText(quick_panel_texts::tab(this, i));
}

void PanelTabs::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(withAlphaF(QuorvalenTheme::of(this).processorAccent, 0.22), 1));
    painter.drawLine(QPointF(10, height() - 0.5), QPointF(width() - 10, height() - 0.5));
}

}  // namespace quorvalen
