/*
 * Draws the buttons of the settings screen by hand: section buttons, theme cards, account tiles
 * and toggle rows. Each is a QAbstractButton, so clicks, keyboard use and checked state come from
 * Qt and only the painting is done here. Section buttons and theme cards share a highlight
 * animation whose value runs from 0 to 1; each tick asks for a repaint, and paintEvent blends
 * colors by that value. Theme colors are looked up during painting, so a repaint is enough to pick
 * up a new theme.
 */
#include "screens/settings/settings_widgets.h"

#include <QPainter>

#include "screens/landing/dialogs/lab_controls.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

namespace {

QColor settingsAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

// Shared by measuring and painting, so sizeHint() works with the same font that paintEvent uses.
QFont sized(QFont font, int pixels, QFont::Weight weight) {
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The animation starts settled at its end value, so a new widget does not fade in by itself. The
// owner is its parent and also the connection's context, so both end with the widget. The empty
// qOverload picks the update() that takes no arguments.
FrameAnimation* highlightAnimation(Scheduler& scheduler, bool selected, QWidget* owner) {
    auto* animation = new FrameAnimation(scheduler, Millis(200), owner);
    animation->setValue(selected ? 1.0 : 0.0);
    QObject::connect(animation, &FrameAnimation::ticked, owner, qOverload<>(&QWidget::update));
    return animation;
}

}  // namespace

// ---- SettingsSectionButton ----

SettingsSectionButton::SettingsSectionButton(Scheduler& scheduler, LineIconKind icon, const QString& label,
                                             bool compact, bool selected, QWidget* parent)
    : QAbstractButton(parent),
      icon_(icon),
      compact_(compact),
      selected_(selected),
      highlight_(highlightAnimation(scheduler, selected, this)) {
    setText(label);
    // The tooltip repeats the label because a narrow button cuts the painted text short.
    setToolTip(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(compact ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsSectionButton::setSelected(bool selected) {
    // A repeated call with the same state must not start the animation again.
    if (selected == selected_) return;
    selected_ = selected;
    highlight_->animateTo(selected ? 1.0 : 0.0);
}

QSize SettingsSectionButton::sizeHint() const {
    // Measures with DemiBold, the heavier of the two weights painted, so selection does not
    // outgrow the hint. A label 60 wide gives 12 + 20 + 10 + 60 + 14 = 116; painting then leaves
    // 116 - 42 - 12 = 62 for the text.
    const QFontMetrics metrics(sized(font(), 14, QFont::DemiBold));
    return {12 + 20 + 10 + metrics.horizontalAdvance(text()) + 14, 44};
}

// A compact button may not shrink below its label. The other kind may go down to 80, which leaves
// 26 for text, and the label is then elided.
QSize SettingsSectionButton::minimumSizeHint() const { return compact_ ? sizeHint() : QSize(80, 44); }

void SettingsSectionButton::paintEvent(QPaintEvent*) {
    const AppThemeData& theme = themeDataOf(this);
    const QuorvalenTheme& colors = theme.colors;
    const double t = highlight_->value();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centers the 1-pixel outline on whole pixels, so it stays sharp and is
    // not clipped at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(lerpColor(colors.border, theme.scheme.secondary, t), 1));
    painter.setBrush(lerpColor(theme.scheme.surfaceContainerLowest, settingsAlpha(theme.scheme.secondary, 25), t));
    painter.drawRoundedRect(box, 10, 10);
    const QColor ink = lerpColor(colors.textSecondary, colors.textPrimary, t);
    paintLineIcon(painter, icon_, QRectF(12, (height() - 20) / 2.0, 20, 20), ink);
    // Font weight is not blended like the colors, so it switches halfway through the fade. The
    // font must be set before fontMetrics() is read for the elision.
    painter.setFont(sized(font(), 14, t > 0.5 ? QFont::DemiBold : QFont::Medium));
    painter.setPen(ink);
    const QRectF textBox(42, 0, width() - 42 - 12, height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(textBox.width())));
}

// ---- ThemeModeCard ----

ThemeModeCard::ThemeModeCard(Scheduler& scheduler, LineIconKind icon, const QString& label, bool selected,
                             QWidget* parent)
    : QAbstractButton(parent), icon_(icon), selected_(selected), highlight_(highlightAnimation(scheduler, false, this)) {
    // The card is made anew on every change of mode: the chosen one fades in.
    if (selected) highlight_->animateTo(1.0);
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ThemeModeCard::paintEvent(QPaintEvent*) {
    const AppThemeData& theme = themeDataOf(this);
    const QuorvalenTheme& colors = theme.colors;
    const QColor accent = theme.scheme.secondary;
    const double t = highlight_->value();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline grows from 1 to 1.5 while the box is inset by half of it, 0.5 to 0.75, so its
    // outer edge stays on the widget's edge.
    const double borderWidth = 1.0 + 0.5 * t;
    const QRectF box = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    painter.setPen(QPen(lerpColor(colors.border, accent, t), borderWidth));
    painter.setBrush(lerpColor(theme.scheme.surfaceContainerLowest, settingsAlpha(accent, 30), t));
    painter.drawRoundedRect(box, 12, 12);
    const QColor ink = lerpColor(colors.textSecondary, accent, t);
    // The icon grows from 28 to 30 inside a 30-pixel slot that starts at 14. Its top moves from 15
    // to 14, so its center stays at 29 and it grows in place.
    const double iconSize = 28 + 2 * t;
    paintLineIcon(painter, icon_, QRectF((width() - iconSize) / 2, 14 + (30 - iconSize) / 2, iconSize, iconSize), ink);
    // The weight follows the selected flag and not the fade, so the label does not change width
    // midway.
    painter.setFont(sized(font(), 13, selected_ ? QFont::DemiBold : QFont::Normal));
    painter.setPen(ink);
    const QRectF textBox(6, 50, width() - 12, 24);
    painter.drawText(textBox, Qt::AlignCenter,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(textBox.width())));
}

// ---- AccountActionTile ----

AccountActionTile::AccountActionTile(LineIconKind icon, const QString& label, std::optional<QColor> color,
                                     std::optional<QColor> border, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), color_(std::move(color)), border_(std::move(border)) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// An empty value returns that part to the theme's color.
void AccountActionTile::setColors(std::optional<QColor> color, std::optional<QColor> border) {
    color_ = std::move(color);
    border_ = std::move(border);
    update();
}

void AccountActionTile::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(border_.value_or(colors.divider), 1));
    // Pressed is tested before hover, so a tile held under the pointer gets the stronger tint of
    // 20 and not 10.
    painter.setBrush(isDown() || underMouse() ? settingsAlpha(colors.textPrimary, isDown() ? 20 : 10) : Qt::transparent);
    painter.drawRoundedRect(box, 10, 10);
    const QColor ink = color_.value_or(colors.textPrimary);
    paintLineIcon(painter, icon_, QRectF(14, (height() - 22) / 2.0, 22, 22), ink);
    // Without a color of its own the tile draws the arrow in the secondary text color, quieter
    // than the label; a given color applies to both.
    paintLineIcon(painter, LineIconKind::chevronRight, QRectF(width() - 14 - 20, (height() - 20) / 2.0, 20, 20),
                  color_.value_or(colors.textSecondary));
    painter.setFont(sized(font(), 14, QFont::Medium));
    painter.setPen(ink);
    // The text starts after the icon, 14 + 22 + 12 = 48, and the 40 kept on the right hold the
    // arrow, its margin of 14 and a gap of 6.
    const QRectF textBox(48, 0, width() - 48 - 40, height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(textBox.width())));
}

// ---- SettingsToggleRow ----

SettingsToggleRow::SettingsToggleRow(const QString& key, std::optional<LineIconKind> icon, const QString& title,
                                     const QString& explanation, bool on, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), explanation_(explanation) {
    setObjectName(key);
    setText(title);
    // Being checkable lets Qt flip the state on a click anywhere in the row; the switch is only a
    // picture of isChecked().
    setCheckable(true);
    setChecked(on);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsToggleRow::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 10, 10);
    double left = 14;
    if (icon_) {
        paintLineIcon(painter, *icon_, QRectF(left, (height() - 22) / 2.0, 22, 22), colors.textPrimary);
        left += 34;
    }
    const QRectF track(width() - 14 - 44, (height() - 24) / 2.0, 44, 24);
    // The text ends 12 before the switch. In a row 400 wide the switch starts at 342, which leaves
    // 342 - 12 - 48 = 282 with an icon and 316 without.
    const double textWidth = track.left() - 12 - left;
    painter.setFont(sized(font(), 14, QFont::DemiBold));
    painter.setPen(colors.textPrimary);
    painter.drawText(QRectF(left, 9, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(textWidth)));
    painter.setFont(sized(font(), 12, QFont::Normal));
    painter.setPen(colors.textSecondary);
    // The title takes 9 to 31 and the explanation 31 to 51, both fixed from the top, so a row
    // lower than 51 would cut the second line.
    painter.drawText(QRectF(left, 31, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(explanation_, Qt::ElideRight, int(textWidth)));
    paintLabSwitch(painter, track, isChecked(), colors);
}

}  // namespace quorvalen
