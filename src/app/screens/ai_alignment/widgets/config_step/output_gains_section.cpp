/*
 * Draws a row whose switch picks between adjusting and keeping the output gains. A click on the
 * row and a toggle of the switch both end in choose, which passes the wanted mode to the callback
 * without storing it. The section's own mode_ is written by setState, so the owner has to call
 * that after a change for the icon, its colour and the next row click to follow.
 */
#include "screens/ai_alignment/widgets/config_step/output_gains_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "l10n/app_localizations.h"
#include "services/haptic_feedback.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {
constexpr int kRowHeight = 48;
constexpr double kRippleRadius = 8;
}  // namespace

ToggleSwitch::ToggleSwitch(const QString& key, QWidget* parent) : QAbstractButton(parent) {
    setObjectName(key);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    QColor trackColor = isChecked() ? colors.accent : colors.trackInactive;
    if (!isEnabled()) trackColor.setAlphaF(0.45);
    painter.setPen(isChecked() ? Qt::NoPen : QPen(colors.borderStrong, 1));
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The thumb keeps 3 px to the track on all sides. At 44 by 26 the track is 42 by 20, so d is
    // 14 and x is 4 when off and 26 when on.
    const double d = track.height() - 6;
    const double x = isChecked() ? track.right() - 3 - d : track.left() + 3;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? colors.onButtonFill : colors.textSecondary);
    painter.drawEllipse(QRectF(x, track.top() + 3, d, d));
}

OutputGainsSection::OutputGainsSection(QWidget* parent)
    : ThemedSection(parent), icon_(new LineIcon(LineIconKind::tune, 22)), text_(new QLabel),
      switch_(new ToggleSwitch("ai_config_output_gains")) {
    setObjectName("ai_config_output_gains_row");
    setMinimumHeight(kRowHeight);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // Has Qt repaint the row when the pointer enters or leaves, which the hover tint in paintEvent
    // depends on.
    setAttribute(Qt::WA_Hover);
    text_->setText(pickFor(this, "Adjust output gains", "Ajustar ganancias de salida", "Ajustar ganhos de saída"));
    text_->setWordWrap(true);
    setAccessibleName(text_->text());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 4, 4);
    row->setSpacing(12);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addWidget(text_, 1, Qt::AlignVCenter);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    connect(switch_, &QAbstractButton::toggled, this,
            [this](bool on) { choose(on ? OutputGainMode::adjust : OutputGainMode::keep); });
}

void OutputGainsSection::setState(OutputGainMode mode, std::function<void(OutputGainMode)> change) {
    mode_ = mode;
    change_ = std::move(change);
    // Without the blocker, setChecked would emit toggled and choose would report the owner's own
    // state back to it as a user's change, haptic included.
    const QSignalBlocker quiet(switch_);
    switch_->setChecked(mode == OutputGainMode::adjust);
    switch_->setEnabled(bool(change_));
    icon_->setKind(mode == OutputGainMode::adjust ? LineIconKind::tune : LineIconKind::lock);
    refreshLook();
    switch_->update();
}

void OutputGainsSection::choose(OutputGainMode mode) {
    // An empty callback makes the row inert. The test comes before the haptic, so a click that
    // changes nothing gives no feedback either.
    if (!change_) return;
    HapticFeedback::impact(HapticImpact::selection);
    change_(mode);
}

void OutputGainsSection::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the row cancels the click. The new mode is the opposite of mode_, and the
    // switch itself does not move until setState is called.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        choose(mode_ == OutputGainMode::adjust ? OutputGainMode::keep : OutputGainMode::adjust);
    ThemedSection::mouseReleaseEvent(event);
}

void OutputGainsSection::paintEvent(QPaintEvent*) {
    if (!underMouse() || !change_ || !findThemeData(this)) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor hover = QuorvalenTheme::of(this).textPrimary;
    hover.setAlphaF(0.05);
    painter.setPen(Qt::NoPen);
    painter.setBrush(hover);
    painter.drawRoundedRect(QRectF(rect()), kRippleRadius, kRippleRadius);
}

void OutputGainsSection::applyLook() {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    icon_->setColor(mode_ == OutputGainMode::adjust ? colors.accent : colors.textSecondary);
    applyTextStyle(text_, AppTypography::body(colors.textPrimary));
}

}  // namespace quorvalen
