/*
 * Shows the wait while a processor is being connected. Data enters in
 * ConnectingProcessor::refresh(), which reads the target and the optional progress from the shared
 * connection, hands the progress to the ring and fills the three labels. Nothing here listens to
 * the connection, so whoever owns the view has to call refresh() when the connection moves on; the
 * view repeats it by itself only at construction and on palette or parent changes. The ring treats
 * a missing progress as a reason to turn and a present one as an arc length.
 */
#include "screens/device_control/search/connecting_processor.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/motion/motion_settings.h"
#include "screens/device_control/models/processor_profile.h"
#include "screens/device_control/search/processor_search_texts.h"
#include "screens/device_control/search/search_styles.h"
#include "screens/device_control/services/processor_connection.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/frame_animation.h"
#include "widgets/line_icon.h"
#include "widgets/plain_text_label.h"

namespace quorvalen {

namespace texts = processor_search_texts;

namespace {
constexpr int kRingSize = 96;
constexpr double kStroke = 4;
}  // namespace

ConnectionProgressRing::ConnectionProgressRing(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), turn_(new FrameAnimation(scheduler, Millis(1400), this)) {
    setObjectName("processor_connection_progress");
    setFixedSize(kRingSize, kRingSize);
    // A tick only schedules a repaint; paintEvent() reads the animation's value itself.
    // qOverload<>() picks the update() that takes no arguments.
    connect(turn_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
}

void ConnectionProgressRing::setProgress(std::optional<double> progress) {
    progress_ = progress;
    updateTurning();
    update();
}

bool ConnectionProgressRing::isTurning() const { return turn_->isRunning(); }

void ConnectionProgressRing::updateTurning() {
    // The optional is tested, not its number, so a progress of 0.0 already stops the turn.
    if (progress_ || !isVisible() || !MotionSettings::animationsEnabled()) turn_->stop();
    else turn_->repeat();
}

void ConnectionProgressRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // isVisible() is already true here, so a turn held back while the ring was hidden starts now.
    updateTurning();
}

void ConnectionProgressRing::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // No frames are needed while hidden; showEvent() decides anew whether to turn.
    turn_->stop();
}

void ConnectionProgressRing::paintEvent(QPaintEvent*) {
    if (!hasTheme(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the ellipse, so the inset keeps the stroke from being cut at the edge.
    // From 96 px the ring gets 88, the badge 68 and the icon 40.
    const QRectF ring = QRectF(rect()).adjusted(kStroke, kStroke, -kStroke, -kStroke);
    painter.setPen(QPen(colors.border, kStroke));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    const QRectF badge = ring.adjusted(10, 10, -10, -10);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.surface);
    painter.drawEllipse(badge);
    paintLineIcon(painter, LineIconKind::speaker, badge.adjusted(14, 14, -14, -14), colors.accent);
    QPen arc(colors.accent, kStroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(arc);
    painter.setBrush(Qt::NoBrush);
    if (progress_) {
        // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock. Starting
        // at 90 * 16 puts the start at the top, and the negative span runs clockwise: 0.25 gives
        // -1440, a quarter ending at three o'clock. The clamp keeps out-of-range progress within
        // one full circle.
        const int span = int(-360 * 16 * std::clamp(*progress_, 0.0, 1.0));
        painter.drawArc(ring, 90 * 16, span);
    } else if (turn_->isRunning()) {
        // The 100-degree arc keeps its length while its start moves clockwise: a value of 0 starts
        // at the top, 0.25 at three o'clock.
        painter.drawArc(ring, int((90 - 360 * turn_->value()) * 16), -100 * 16);
    }
}

ConnectingProcessor::ConnectingProcessor(std::shared_ptr<ProcessorConnection> connection, Scheduler& scheduler,
                                         QWidget* parent)
    : QWidget(parent),
      connection_(std::move(connection)),
      ring_(new ConnectionProgressRing(scheduler, this)),
      model_(new QLabel(this)),
      name_(new QLabel(this)),
      stage_(new QLabel(this)) {
    setObjectName("connecting_processor");
    model_->setObjectName("connecting_model");
    name_->setObjectName("connecting_name");
    stage_->setObjectName("connecting_stage");
    for (QLabel* label : {model_, name_, stage_}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
    }
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(ring_, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(model_);
    column->addWidget(name_);
    column->addWidget(stage_);
    column->addStretch(1);
    refresh();
}

void ConnectingProcessor::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The theme and the language are looked up through this widget, so a new parent can change
    // both.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) refresh();
}

void ConnectingProcessor::refresh() {
    const std::optional<DiscoveredProcessor>& target = connection_->connectingTo();
    // Comes before the theme check, so the ring has the right progress even while the labels can't
    // be styled yet.
    ring_->setProgress(connection_->connectProgress());
    if (!hasTheme(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    model_->setText(target && target->profile ? target->profile->modelName : texts::tolvarProcessor(this));
    const QString advertised = target ? target->name : QString();
    name_->setText(advertised);
    // Hiding the empty label also removes its row from the layout, so no gap stays between model
    // and stage.
    name_->setVisible(!advertised.isEmpty());
    // The stage follows the presence of a progress, not its size: reading at 0.0 already shows the
    // reading text.
    stage_->setText(connection_->connectProgress() ? texts::readingProcessor(this) : texts::connecting(this));
    applyTextStyle(model_, AppTypography::cardTitle(colors.textPrimary));
    applyTextStyle(name_, AppTypography::bodySmall(colors.textSecondary));
    applyTextStyle(stage_, AppTypography::body(colors.textSecondary));
}

}  // namespace quorvalen
