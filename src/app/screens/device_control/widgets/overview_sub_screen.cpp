/*
 * Shows the channels as a list of rows with gain, cuts, delay, inverted polarity and a mute
 * button. refresh() takes the snapshot, matches the number of rows to it and passes each row its
 * channel, whether that channel is unverified and a callback for the mute button. A click on the
 * button runs the row's stored callback, which sends the opposite mute state to the controller.
 * Apart from muting, nothing can be edited here.
 */
#include "screens/device_control/widgets/overview_sub_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "screens/device_control/services/device_control_controller.h"
#include "screens/device_control/widgets/processor_tab_texts.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/animated_drawing.h"
#include "widgets/flow_layout.h"

namespace quorvalen {

namespace {

constexpr Millis kFrameChange{220};

// Formats one side of the summary: a cut that does not count is a dash, 80 gives 80, and from 1000
// Hz on the value is in thousands with one decimal, so 1000 gives 1.0k and 2500 gives 2.5k.
QString cutPart(bool counts, double hz) {
    if (!counts) return QStringLiteral("\u2014");
    if (hz >= 1000) return QString::number(hz / 1000, 'f', 1) + QLatin1Char('k');
    return QString::number(hz, 'f', 0);
}


}  // namespace

// The hpf figure is first and the lpf figure second, and a dash holds the place of one that is
// off, so a single number still tells which cut it belongs to.
QString cutSummary(const ChannelState& channel, const QString& noCrossover) {
    const bool high = channel.hpfOn();
    const bool low = channel.lpfOn();
    if (!high && !low) return noCrossover;
    return cutPart(high, channel.hpfFreqHz) + QStringLiteral(" \u00b7 ") + cutPart(low, channel.lpfFreqHz) +
           QStringLiteral(" Hz");
}

OverviewMetric::OverviewMetric(LineIconKind icon, QWidget* parent, int iconSize)
    : QWidget(parent), icon_(new LineIcon(icon, iconSize, this)), label_(new QLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(icon_);
    row->addWidget(label_);
    label_->setObjectName("overview_metric_text");
}

void OverviewMetric::set(const QString& text, std::optional<QColor> color) {
    // Resolved on each call, so a metric given no colour takes the theme's current one and drops
    // an earlier explicit colour.
    color_ = color.value_or(QuorvalenTheme::of(this).textSecondary);
    label_->setText(text);
    icon_->setColor(color_);
    applyTextStyle(label_, AppTypography::chipCompact(color_));
}

QString OverviewMetric::text() const { return label_->text(); }

OverviewRow::OverviewRow(Scheduler& scheduler, QWidget* parent)
    : FramedCard(scheduler, kFrameChange, parent),
      label_(new QLabel(this)),
      gain_(new OverviewMetric(LineIconKind::tune, this)),
      cuts_(new OverviewMetric(LineIconKind::equalizer, this)),
      delay_(new OverviewMetric(LineIconKind::clock, this)),
      polarity_(new OverviewMetric(LineIconKind::swapHorizontal, this)),
      mute_(new QToolButton(this)) {
    // The fixed width makes the metrics start at the same place in every row, whatever the label.
    label_->setFixedWidth(52);
    label_->setObjectName("overview_label");
    gain_->setObjectName("overview_gain");
    cuts_->setObjectName("overview_cuts");
    delay_->setObjectName("overview_delay");
    polarity_->setObjectName("overview_polarity");
    mute_->setObjectName("overview_mute");
    mute_->setAutoRaise(true);
    mute_->setIconSize(QSize(22, 22));
    mute_->setFixedSize(40, 40);
    connect(mute_, &QToolButton::clicked, this, [this] {
        // A copy: the call rebuilds this row and replaces the callback.
        const auto onMute = onMute_;
        if (onMute) onMute();
    });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 8, 10);
    row->setSpacing(8);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    auto* metrics = new QWidget(this);
    auto* flow = new FlowLayout(metrics, 14, 6);
    for (QWidget* metric : {static_cast<QWidget*>(gain_), static_cast<QWidget*>(cuts_),
                            static_cast<QWidget*>(delay_), static_cast<QWidget*>(polarity_)}) {
        // The metrics were created under the row and move to the widget that carries the flow
        // layout, so they are laid out as one group between label and button.
        metric->setParent(metrics);
        flow->addWidget(metric);
    }
    row->addWidget(metrics, 1, Qt::AlignVCenter);
    row->addWidget(mute_, 0, Qt::AlignVCenter);
}

void OverviewRow::set(const ChannelState& channel, bool unverified, std::function<void()> onMute) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    onMute_ = std::move(onMute);
    // Muted wins over unverified, so a channel that is both gets the danger frame.
    if (channel.muted)
        setFrame(withAlphaF(colors.danger, 0.4));
    else if (unverified)
        setFrame(withAlphaF(colors.warning, 0.5));
    else
        setFrame(colors.border);
    label_->setText(channel.label());
    applyTextStyle(label_, AppTypography::labelNormal(colors.textPrimary));
    gain_->set(signedGainText(channel.gainDb));
    cuts_->set(cutSummary(channel, processor_tab_texts::noCrossover(this)));
    delay_->set(delayText(channel.delayMs));
    polarity_->setVisible(channel.polarityInverted);
    if (channel.polarityInverted) polarity_->set(QStringLiteral("180\u00b0"), colors.warning);
    mute_->setToolTip(processor_tab_texts::mute(this));
    mute_->setIcon(channel.muted ? lineIcon(LineIconKind::speakerOff, colors.danger, 22)
                                 : lineIcon(LineIconKind::speaker, colors.success, 22));
    // QToolButton has no mute state of its own, so it is kept as a dynamic property that can be
    // read back.
    mute_->setProperty("muted", channel.muted);
}

OverviewSubScreen::OverviewSubScreen(std::shared_ptr<DeviceControlController> controller, Scheduler& scheduler,
                                     QWidget* parent)
    : ProcessorTab(std::move(controller), scheduler, parent) {
    setObjectName("dc_overview");
    // The stretch comes first, since refresh() inserts rows at their index and so pushes it down
    // to the end.
    column()->addStretch(1);
    start();
}

void OverviewSubScreen::refresh() {
    const auto& snapshot = controller().snapshot();
    const std::vector<ChannelState> channels = snapshot ? snapshot->channels() : std::vector<ChannelState>{};
    fitCount(rows_, channels.size(), [this](int index) {
        auto* row = new OverviewRow(scheduler(), content());
        row->setObjectName(QStringLiteral("overview_row_%1").arg(index));
        column()->insertWidget(index, row);
        return row;
    });
    const QSet<int> unverified = controller().unverifiedChannels();
    for (size_t i = 0; i < channels.size(); ++i) {
        const ChannelState& channel = channels[i];
        // index and muted are copied, as the callback outlives the local channels.
        rows_[i]->set(channel, unverified.contains(channel.index), [this, index = channel.index, muted = channel.muted] {
            send(controller().setMute(index, !muted));
        });
    }
}

}  // namespace quorvalen
