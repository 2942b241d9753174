/*
 * Shows a processor snapshot as the Status page of the quick panel. refresh() takes the
 * controller's current snapshot and pushes it into the model label, the master pill, the canvas
 * and one row per channel, reusing rows between refreshes. A row keeps its previous mute state so
 * that a change can fade its opacity. The input row gets the controller itself rather than the
 * snapshot, and setHeld() drives it separately from refresh().
 */
#include "screens/device_control/quick_panel/status_overview.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/motion/motion_settings.h"
#include "screens/device_control/quick_panel/quick_panel_texts.h"
#include "screens/device_control/quick_panel/system_canvas.h"
#include "screens/device_control/services/device_control_controller.h"
#include "screens/device_control/widgets/overview_sub_screen.h"
#include "theme/always_dark_theme.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "theme/text_style.h"
#include "widgets/animated_drawing.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

namespace {
// Together with the card's left margin of 8 this gives 92, the ruler's left margin in
// StatusOverview. Change the three together or the band strips no longer sit under the ruler.
constexpr int kLabelColumn = 84;
}

StatusPill::StatusPill(QWidget* parent) : QLabel(parent) {
    setContentsMargins(10, 3, 10, 3);
    setAlignment(Qt::AlignCenter);
}

// The colour is kept for paintEvent(), which derives the outline and fill from it. QLabel ignores
// a setText() with unchanged text, so update() makes sure that a change of colour alone is
// painted.
void StatusPill::set(const QString& text, const QColor& color) {
    color_ = color;
    setText(text);
    applyTextStyle(this, AppTypography::chipCompact(color));
    update();
}

void StatusPill::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends this painter before QLabel::paintEvent() opens its own; Qt allows
        // one active painter per widget at a time. The pill goes first so that the text lands on
        // top of it.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the 1-wide outline on whole pixels and keeps it inside the
        // widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(withAlphaF(color_, 0.45), 1));
        painter.setBrush(withAlphaF(color_, 0.14));
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
    QLabel::paintEvent(event);
}

QColor statusMetricColor(const QWidget* widget, bool caution, bool alert) {
    const QuorvalenTheme& theme = QuorvalenTheme::of(widget);
    return alert ? theme.alert : caution ? theme.caution : theme.dim;
}

StatusRow::StatusRow(Scheduler& scheduler, QWidget* parent)
    : FramedCard(scheduler, kChange, parent),
      label_(new QLabel(this)),
      band_(new BandStrip(this)),
      gain_(new OverviewMetric(LineIconKind::tune, this, 11)),
      delay_(new OverviewMetric(LineIconKind::clock, this, 11)),
      polarity_(new OverviewMetric(LineIconKind::swapVertical, this, 11)),
      mute_(new OverviewMetric(LineIconKind::speakerOff, this, 11)),
      dim_(new FrameAnimation(scheduler, kChange, this)),
      opacity_(new QGraphicsOpacityEffect(this)) {
    setObjectName("status_row");
    setCornerRadius(10);
    label_->setObjectName("status_label");
    label_->setFixedWidth(kLabelColumn);
    gain_->setObjectName("status_gain");
    delay_->setObjectName("status_delay");
    polarity_->setObjectName("status_polarity");
    mute_->setObjectName("status_muted");
    auto* column = new QVBoxLayout(this);
    // 8 + the label column and 6 on the right line the band strip up with the ruler.
    column->setContentsMargins(8, 8, 6, 8);
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    top->addWidget(label_);
    top->addWidget(band_, 1);
    column->addLayout(top);
    auto* metrics = new QHBoxLayout;
    // The metrics are indented by the label column, so they start under the left edge of the band
    // strip.
    metrics->setContentsMargins(kLabelColumn, 0, 0, 0);
    metrics->setSpacing(12);
    for (QWidget* metric : {static_cast<QWidget*>(gain_), static_cast<QWidget*>(delay_),
                            static_cast<QWidget*>(polarity_), static_cast<QWidget*>(mute_)})
        metrics->addWidget(metric);
    metrics->addStretch(1);
    column->addLayout(metrics);
    opacity_->setOpacity(1.0);
    setGraphicsEffect(opacity_);
    // A value of 1 means the fade has finished, so a new row rests at its target opacity until a
    // mute change restarts it.
    dim_->setValue(1.0);
    connect(dim_, &FrameAnimation::ticked, this, [this] { opacity_->setOpacity(opacity()); });
}

// Both ends of the fade follow from muted_, so no start value is stored. Just after muting, the
// row goes from 1.0 to 0.45: with the animation at 0.5 it gives 1.0 - 0.55 * 0.5 = 0.725. After
// unmuting the same formula climbs from 0.45 to 1.0.
double StatusRow::opacity() const {
    // The animation runs from the old opacity (0) to the new one (1).
    const double from = muted_ ? 1.0 : kMutedOpacity;
    return from + (targetOpacity() - from) * dim_->value();
}

void StatusRow::set(const ChannelState& channel) {
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    label_->setText(channel.label());
    applyTextStyle(label_, AppTypography::labelNormal(theme.textPrimary));
    band_->setChannel(channel);
    gain_->set(signedGainText(channel.gainDb), statusMetricColor(this, false, false));
    delay_->set(delayText(channel.delayMs), statusMetricColor(this, false, false));
    polarity_->set(QStringLiteral("180°"), statusMetricColor(this, true, false));
    polarity_->setVisible(channel.polarityInverted);
    mute_->set(quick_panel_texts::muted(this), statusMetricColor(this, false, true));
    mute_->setVisible(channel.muted);
    setFill(withAlphaF(theme.highlight, 0.035));
    setFrame(channel.muted ? withAlphaF(theme.alert, 0.45) : withAlphaF(theme.highlight, 0.07));
    // Compare before muted_ is overwritten, and overwrite it before the animation starts, because
    // opacity() reads the direction of the fade from the new value.
    const bool changed = channel.muted != muted_;
    muted_ = channel.muted;
    // The first fill has no earlier state to fade from, so a channel that is already muted appears
    // dimmed at once. The effect is written directly here instead of waiting for a tick.
    if (first_ || !MotionSettings::animationsEnabled()) {
        dim_->setValue(1.0);
        opacity_->setOpacity(targetOpacity());
    } else if (changed) {
        // Rewinding to 0 makes opacity() begin at the old state's value. A refresh that leaves the
        // mute unchanged skips this branch and does not restart a running fade.
        dim_->setValue(0.0);
        dim_->animateTo(1.0);
    }
    first_ = false;
}

// The base class gets a copy of the controller pointer, and the body later moves the parameter
// into the input row, so nothing after that move may use it. start() stays last, when the widgets
// that refresh() writes to exist.
StatusOverview::StatusOverview(std::shared_ptr<DeviceControlController> controller, Scheduler& scheduler,
                               ProcessorInputRow::Parts inputRow, QWidget* parent)
    : ProcessorTab(controller, scheduler, parent),
      model_(new QLabel(content())),
      master_(new StatusPill(content())),
      inputRow_(new ProcessorInputRow(scheduler, QuorvalenTheme::of(parent).processorAccent, std::move(inputRow),
                                      content())),
      canvas_(new SystemCanvas(scheduler)),
      rowsColumn_(new QVBoxLayout) {
    setObjectName("status_overview");
    model_->setObjectName("status_model");
    master_->setObjectName("status_master");
    auto* head = new QHBoxLayout;
    head->addWidget(model_, 1);
    head->addWidget(master_);
    column()->addLayout(head);
    inputRow_->setController(std::move(controller));
    // held_ begins as true, so the input row is held until setHeld(false) arrives.
    inputRow_->setHeld(held_);
    column()->addWidget(inputRow_);
    column()->addWidget(new InstrumentPlate(canvas_, content()));
    auto* ruler = new SpectrumRuler(content());
    auto* rulerRow = new QHBoxLayout;
    // 92 is the row's left margin of 8 plus the 84 label column, and 6 is the row's right margin.
    rulerRow->setContentsMargins(92, 0, 6, 0);
    rulerRow->addWidget(ruler);
    column()->addLayout(rulerRow);
    rowsColumn_->setSpacing(6);
    column()->addLayout(rowsColumn_);
    // The stretch takes the spare height below the rows. Rows created later go into rowsColumn_,
    // which sits above it, so they stay packed at the top.
    column()->addStretch(1);
    start();
}

QString StatusOverview::masterText(const QWidget* widget, double db) {
    return quick_panel_texts::masterPrefix(widget) + gainText(db);
}

void StatusOverview::setHeld(bool held) {
    if (held == held_) return;
    held_ = held;
    inputRow_->setHeld(held);
}

// Without a snapshot it returns early and the page keeps what it last showed.
void StatusOverview::refresh() {
    const std::optional<ProcessorSnapshot>& snapshot = controller().snapshot();
    if (!snapshot) return;
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    model_->setText(snapshot->profile().modelName);
    applyTextStyle(model_, AppTypography::snapshotName(theme.textPrimary));
    master_->set(masterText(this, snapshot->masterGainDb()), theme.processorAccent);
    // The canvas gets its own immutable copy, so it can repaint during the reveal without
    // depending on the controller's snapshot staying unchanged. SystemPainter compares snapshots
    // by pointer, so each refresh yields a painter that differs from the one before.
    canvas_->setSnapshot(std::make_shared<const ProcessorSnapshot>(*snapshot));
    // The callback builds a row and appends it to the layout. The loop below indexes channels by
    // row, so it relies on rows_ having no more entries than there are channels once this returns.
    fitCount(rows_, snapshot->channels().size(), [this](int) {
        auto* row = new StatusRow(scheduler(), content());
        rowsColumn_->addWidget(row);
        return row;
    });
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i]->set(snapshot->channels()[i]);
}

}  // namespace quorvalen
