/*
 * Draws the preparation as three circles joined by links, each circle coloured by how far its step
 * is. PrepSigns turns three flags into a state and two links per sign; each PrepSign stores them,
 * restyles its label and paints itself. A link is painted in two halves by the signs on its two
 * sides, so both must get the same flag and the row must have no spacing. The label's font and
 * colour are set in applyLook(), while the circle reads the theme at every paint.
 */
#include "screens/ai_alignment/widgets/prepare/prep_signs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"

#include "widgets/animated_drawing.h"

namespace quorvalen {

namespace {

constexpr int kLinkHeight = 2;
constexpr int kIcon = 22;
constexpr int kBadge = 16;

QColor stateColor(const QuorvalenTheme& colors, PrepSignState state) {
    switch (state) {
        case PrepSignState::done: return colors.success;
        case PrepSignState::next: return colors.accent;
        case PrepSignState::notYet: return colors.dim;
    }
    return colors.dim;
}

// A step that isn't done counts as next when the caller says that the steps before it are done. A
// done step stays done even if an earlier one is missing.
PrepSignState signState(bool check, bool firstFalse) {
    if (check) return PrepSignState::done;
    return firstFalse ? PrepSignState::next : PrepSignState::notYet;
}

}  // namespace

PrepSign::PrepSign(LineIconKind icon, const QString& label, const QString& key, QWidget* parent)
    : QWidget(parent), icon_(icon), label_(new QLabel(label, this)) {
    setObjectName(key);
    label_->setObjectName(key + QStringLiteral("_label"));
    label_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::PlainText);
    auto* column = new QVBoxLayout(this);
    // The top margin of 50 keeps the label clear of the circle, which paintEvent() draws straight
    // onto the widget and the layout knows nothing about.
    column->setContentsMargins(0, kCircle + 6, 0, 0);
    column->addWidget(label_);
    setAccessibleName(label);
    applyLook();
}

QString PrepSign::label() const { return label_->text(); }

void PrepSign::setInputs(PrepSignState state, std::optional<bool> left, std::optional<bool> right,
                         std::optional<double> progress) {
    // Equal inputs stop here, so the card can pass its state on at every rebuild without causing a
    // repaint.
    if (state_ == state && left_ == left && right_ == right && progress_ == progress) return;
    state_ = state;
    left_ = left;
    right_ = right;
    progress_ = progress;
    setAccessibleDescription(state == PrepSignState::done ? QStringLiteral("checked") : QString());
    applyLook();
    update();
}

void PrepSign::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyLook();
}

void PrepSign::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyLook();
}

void PrepSign::applyLook() {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    applyTextStyle(label_, AppTypography::labelCompact(state_ == PrepSignState::notYet ? colors.textSecondary
                                                                                         : colors.textPrimary));
    // At most two lines.
    label_->setMaximumHeight(label_->fontMetrics().lineSpacing() * 2 + 2);
}

void PrepSign::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = stateColor(colors, state_);
    // In a sign 100 wide the circle runs from 28 to 72. The links then cover 0 to 24 and 76 to
    // 100, which leaves a gap of 4 on either side.
    const QRectF circle((width() - kCircle) / 2.0, 0, kCircle, kCircle);

    // The links share the width beside the circle.
    const double linkY = circle.center().y() - kLinkHeight / 2.0;
    auto link = [&](std::optional<bool> done, double from, double to) {
        // No value means no neighbour on that side. A sign too narrow for its circle and gap
        // leaves no length to fill.
        if (!done || to <= from) return;
        painter.fillRect(QRectF(from, linkY, to - from, kLinkHeight),
                         *done ? withAlphaF(colors.success, 120 / 255.0) : colors.divider);
    };
    link(left_, 0, circle.left() - 4);
    link(right_, circle.right() + 4, width());

    painter.setPen(QPen(withAlphaF(color, 120 / 255.0), 1.2));
    painter.setBrush(withAlphaF(color, 24 / 255.0));
    painter.drawEllipse(circle.adjusted(0.6, 0.6, -0.6, -0.6));
    paintLineIcon(painter, icon_, QRectF(circle.center() - QPointF(kIcon / 2.0, kIcon / 2.0), QSizeF(kIcon, kIcon)), color);

    if (progress_) {
        painter.setPen(QPen(colors.accent, 2, Qt::SolidLine, Qt::FlatCap));
        painter.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock. Starting
        // at 90 * 16 is the top, and the negative span runs clockwise: a progress of 0.25 gives
        // -1440, a quarter turn. The clamp keeps it within one turn.
        const int span = -int(std::clamp(*progress_, 0.0, 1.0) * 360 * 16);
        painter.drawArc(circle.adjusted(1, 1, -1, -1), 90 * 16, span);
    }
    if (state_ == PrepSignState::done) {
        const QRectF badge(circle.right() - kBadge + 2, circle.bottom() - kBadge + 2, kBadge, kBadge);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.surface);
        // A rim of 1.5 in the surface colour separates the badge from the circle it overlaps.
        painter.drawEllipse(badge.adjusted(-1.5, -1.5, 1.5, 1.5));
        paintLineIcon(painter, LineIconKind::checkCircle, badge, colors.success);
    }
}

PrepSigns::PrepSigns(QWidget* parent) : QWidget(parent) {
    setObjectName("ai_prep_signs");
    connection_ = new PrepSign(LineIconKind::bluetooth, pickFor(this, "Connection", "Conexión", "Conexão"),
                               "ai_prep_item_connected", this);
    channels_ = new PrepSign(LineIconKind::cable, pickFor(this, "Channels", "Canales", "Canais"),
                             "ai_prep_item_channels", this);
    zero_ = new PrepSign(LineIconKind::restart, pickFor(this, "Zero", "Cero", "Zerar"), "ai_prep_item_zeroed", this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (PrepSign* sign : {connection_, channels_, zero_}) row->addWidget(sign, 1, Qt::AlignTop);
    setInputs(false, false, false, std::nullopt);
}

// Each sign is next only when the checks before it hold. With connected true and the other two
// false the states are done, next, notYet; the link between the first two is the done line and the
// other one is plain. The progress goes to the zero sign alone.
void PrepSigns::setInputs(bool connected, bool channels, bool zeroed, std::optional<double> progress) {
    connection_->setInputs(signState(connected, true), std::nullopt, connected, std::nullopt);
    channels_->setInputs(signState(channels, connected), connected, channels, std::nullopt);
    zero_->setInputs(signState(zeroed, connected && channels), channels, std::nullopt, progress);
}

}  // namespace quorvalen
