/*
 * Shows one tappable card per channel and writes the opposite polarity when a card is tapped.
 * refresh() matches the cards to the controller's snapshot, rewires their clicks and then places
 * them by hand in grid_. A tap changes nothing on the card directly: the write goes to the
 * controller, and the card turns when a later refresh() hands it the new state. Resizing only
 * repeats the placement.
 */
#include "screens/device_control/widgets/phase_sub_screen.h"

#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QScrollBar>
#include <cmath>
#include <numbers>

#include "core/motion/motion_settings.h"
#include "screens/device_control/services/device_control_controller.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/animated_drawing.h"
#include "widgets/frame_animation.h"
#include "widgets/line_icon.h"

namespace quorvalen {

PolarityCard::PolarityCard(Scheduler& scheduler, QWidget* parent)
    : QAbstractButton(parent), turn_(new FrameAnimation(scheduler, kTurn, this)) {
    setCursor(Qt::PointingHandCursor);
    connect(turn_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
}

// The first call jumps straight to the state, so a new card does not appear turning; later changes
// animate unless animations are off. The label is set before the early return, so a rename shows
// even when the polarity stays. Repeating the same polarity leaves a running turn undisturbed.
void PolarityCard::set(const QString& label, bool inverted) {
    setText(label);
    if (placed_ && inverted == inverted_) return;
    inverted_ = inverted;
    if (!placed_ || !MotionSettings::animationsEnabled())
        turn_->setValue(inverted ? 1 : 0);
    else
        turn_->animateTo(inverted ? 1 : 0);
    placed_ = true;
    update();
}

QString PolarityCard::polarityText() const { return inverted_ ? QStringLiteral("180\u00b0") : QStringLiteral("0\u00b0"); }

double PolarityCard::iconAngle() const { return turn_->value() * std::numbers::pi; }

void PolarityCard::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const double t = turn_->value();
    // Icon colour and degree text switch at once with inverted_, while the frame and the icon's
    // angle follow the animation.
    const QColor state = inverted_ ? colors.warning : colors.success;
    // The frame follows the same 240 ms turn: from the normal look to the inverted one.
    const QColor frame = lerpColor(withAlphaF(colors.success, 0.25), withAlphaF(colors.warning, 0.6), t);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(frame, 1.2));
    painter.setBrush(colors.surface);
    // Inset by half the 1.2 px pen so the whole stroke stays inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 14, 14);
    painter.setFont(AppTypography::cardTitle(colors.textPrimary).font(font()));
    painter.setPen(colors.textPrimary);
    painter.drawText(QRectF(14, 12, width() - 28, 24), Qt::AlignLeft | Qt::AlignVCenter, text());
    const QRectF icon(14, height() - 14 - 26, 26, 26);
    painter.save();
    // Moving the origin to the icon's centre and back makes it turn in place. QPainter::rotate
    // takes degrees, so halfway through the turn pi/2 becomes 90.
    painter.translate(icon.center());
    painter.rotate(iconAngle() * 180 / std::numbers::pi);
    painter.translate(-icon.center());
    paintLineIcon(painter, LineIconKind::swapVertical, icon, state);
    painter.restore();
    painter.setFont(AppTypography::instructionLarge(state).font(font()));
    painter.setPen(state);
    painter.drawText(QRectF(icon.right() + 8, icon.top() - 4, width() - icon.right() - 22, icon.height() + 8),
                     Qt::AlignLeft | Qt::AlignVCenter, polarityText());
}

// start() must stay last: it can call refresh() at once, which needs grid_.
PhaseSubScreen::PhaseSubScreen(std::shared_ptr<DeviceControlController> controller, Scheduler& scheduler,
                               QWidget* parent)
    : ProcessorTab(std::move(controller), scheduler, parent), grid_(new QWidget(content())) {
    setObjectName("dc_phase");
    column()->addWidget(grid_);
    column()->addStretch(1);
    start();
}

// Rounds up, so cards shrink below their maximum rather than leave a wide gap. With 200 + 10 per
// column, a width of 210 gives 1 column, 211 gives 2 and 360 gives 2. Width 0 still gives 1, which
// keeps the division in layoutCards() valid.
int PhaseSubScreen::columnsFor(int width) {
    return std::max(1, int(std::ceil(double(width) / (PolarityCard::kMaxWidth + kGap))));
}

// Without a snapshot the channel list is empty and fitCount() deletes all cards.
void PhaseSubScreen::refresh() {
    const auto& snapshot = controller().snapshot();
    const std::vector<ChannelState> channels = snapshot ? snapshot->channels() : std::vector<ChannelState>{};
    fitCount(cards_, channels.size(), [this](int index) {
        auto* card = new PolarityCard(scheduler(), grid_);
        card->setObjectName(QStringLiteral("polarity_card_%1").arg(index));
        card->show();
        return card;
    });
    DeviceControlController* c = &controller();
    for (size_t i = 0; i < channels.size(); ++i) {
        PolarityCard* card = cards_[i];
        card->set(channels[i].label(), channels[i].polarityInverted);
        // Drops the click connection of the previous refresh; otherwise one tap would send a write
        // for every refresh so far.
        card->disconnect(this);
        // The write uses the channel's own index, not its position in the list. The polarity is
        // captured as shown, so two taps before the next refresh ask for the same state instead of
        // toggling back.
        const int index = channels[i].index;
        const bool inverted = channels[i].polarityInverted;
        connect(card, &QAbstractButton::clicked, this, [this, c, index, inverted] { send(c->setPolarity(index, !inverted)); });
    }
    layoutCards();
}

void PhaseSubScreen::resizeEvent(QResizeEvent* event) {
    ProcessorTab::resizeEvent(event);
    layoutCards();
}

// A 392 px viewport with 16 px margins leaves 360: 2 columns of 175 px. The third card starts row
// 1 at y 130, and two rows make the grid 250 px high.
void PhaseSubScreen::layoutCards() {
    const QMargins margins = column()->contentsMargins();
    const int width = std::max(1, viewport()->width() - margins.left() - margins.right());
    columns_ = columnsFor(width);
    const int cardWidth =
        std::min(PolarityCard::kMaxWidth, (width - (columns_ - 1) * kGap) / columns_);
    int rows = 0;
    for (size_t i = 0; i < cards_.size(); ++i) {
        const int row = int(i) / columns_;
        const int col = int(i) % columns_;
        cards_[i]->setGeometry(col * (cardWidth + kGap), row * (PolarityCard::kHeight + kGap), cardWidth,
                               PolarityCard::kHeight);
        rows = row + 1;
    }
    // The cards sit in no layout, so the scroll area learns their height only from this.
    grid_->setFixedHeight(rows == 0 ? 0 : rows * PolarityCard::kHeight + (rows - 1) * kGap);
}

}  // namespace quorvalen
