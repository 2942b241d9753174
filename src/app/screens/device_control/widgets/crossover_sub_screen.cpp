/*
 * Shows the two cuts of one channel and turns edits on them into controller calls. refresh() reads
 * the controller's snapshot, settles which channel is selected, then fills the badges, the curve
 * and both filter cards from it. Each card gets its values together with callbacks bound to that
 * channel, and passes them on to its slope chip and its slider. Frequencies travel in hertz
 * everywhere except on the slider, which works in their base-10 logarithm.
 */
#include "screens/device_control/widgets/crossover_sub_screen.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "screens/device_control/models/processor_profile.h"
#include "screens/device_control/services/device_control_controller.h"
#include "screens/device_control/widgets/channel_badge.h"
#include "screens/device_control/widgets/curve_card.h"
#include "screens/device_control/widgets/param_slider.h"
#include "screens/device_control/widgets/processor_tab_texts.h"
#include "theme/always_dark_theme.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/animated_drawing.h"
#include "widgets/flow_layout.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

// The slider's ends in its own unit, about 1.301 and 4.301, so each factor of ten in frequency
// takes a third of its travel.
const double kLowest = std::log10(20.0);
const double kHighest = std::log10(20000.0);

// The form with alpha is needed because the menu's highlight is a translucent accent, which a
// plain colour name would turn opaque.
QString hex(const QColor& color) { return color.name(QColor::HexArgb); }

}  // namespace

SlopeChips::SlopeChips(QWidget* parent) : QAbstractButton(parent) {
    setObjectName("slope_chip");
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] { openMenu(); });
}

// The offered slopes and the callback are replaced on every call, even when the slope is the same,
// since the callback may be bound to another channel. The layout is asked for a new size only when
// the slope differs, as the width depends on its label.
void SlopeChips::set(std::vector<Slope> slopes, Slope current, std::function<void(Slope)> onSelected) {
    slopes_ = std::move(slopes);
    onSelected_ = std::move(onSelected);
    if (!(current == current_)) {
        current_ = std::move(current);
        updateGeometry();
    }
    setText(current_.label());
    update();
}

QSize SlopeChips::sizeHint() const {
    const QFont font = AppTypography::chipNormal(QColor()).font(this->font());
    // The parts are a left margin of 12, the label, a gap of 4, the arrow of 18 and a right margin
    // of 8. A label 60 wide gives 102, and paintEvent() then puts the arrow at 76. The two must be
    // changed together.
    return {12 + QFontMetrics(font).horizontalAdvance(current_.label()) + 4 + 18 + 8, 32};
}

void SlopeChips::openMenu() {
    // An earlier menu is closed first, so that one chip does not have two open. Menus delete
    // themselves on closing, and the QPointer turns null when that happens.
    if (menu_) menu_->close();
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    auto* menu = new QMenu(this);
    menu->setObjectName("slope_menu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: 10px; padding: 6px 0; }"
                                       "QMenu::item { color: %3; padding: 0 20px; min-height: 48px; font-size: 14px; }"
                                       "QMenu::item:selected { background: %4; color: %5; }")
                            .arg(hex(colors.surfaceRaised), hex(colors.border), hex(colors.textPrimary),
                                 hex(withAlphaF(colors.accent, 0.12)), hex(colors.accent)));
    for (const Slope& slope : slopes_) {
        QAction* action = menu->addAction(slope.label());
        action->setObjectName(QStringLiteral("slope_") + slope.wire());
        // The slope is captured by value, so the entry stays valid if set() replaces slopes_ while
        // the menu is open. The callback is looked up only when the entry is chosen, so the latest
        // one is used.
        connect(action, &QAction::triggered, this, [this, slope] {
            // Called through a copy, because the callback may lead back to set(), which would
            // replace onSelected_ while it is still running.
            const auto onSelected = onSelected_;
            if (onSelected) onSelected(slope);
        });
    }
    menu_ = menu;
    // Right-aligned under the chip, which sits at the right end of its card.
    menu->popup(mapToGlobal(QPoint(width() - menu->sizeHint().width(), height() + 4)));
}

void SlopeChips::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An off slope is drawn in neutral colours and an active one in the accent, so the chip shows
    // at a glance whether the cut is in use.
    const bool off = current_.isOff();
    const QColor text = off ? colors.textSecondary : colors.accent;
    painter.setPen(QPen(off ? colors.border : withAlphaF(colors.accent, 0.5), 1));
    painter.setBrush(off ? colors.surfaceHighest : withAlphaF(colors.accent, 0.12));
    const QRectF chip = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(chip, 10, 10);
    painter.setFont(AppTypography::chipNormal(text).font(font()));
    painter.setPen(text);
    painter.drawText(QRectF(12, 0, width() - 12 - 26, height()), Qt::AlignLeft | Qt::AlignVCenter, current_.label());
    paintLineIcon(painter, LineIconKind::arrowDropDown, QRectF(width() - 26, (height() - 18) / 2.0, 18, 18), text);
}

FilterCard::FilterCard(Scheduler& scheduler, QWidget* parent)
    : FramedCard(scheduler, Millis(200), parent), title_(new QLabel(this)), chips_(new SlopeChips(this)) {
    slider_ = new ParamSlider(scheduler, ParamSliderInputs{}, this);
    // The effect belongs to the slider once it is set there; dim_ is kept only to change and read
    // the opacity. The title and the slope chip stay outside it, so an off cut can still be
    // switched on.
    dim_ = new QGraphicsOpacityEffect(slider_);
    slider_->setGraphicsEffect(dim_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(title_, 1);
    header->addWidget(chips_);
    column->addLayout(header);
    column->addWidget(slider_);
}

// Clamping comes first because the logarithm of zero is minus infinity. 1000 Hz gives 3, and
// anything below 20 Hz lands on the slider's low end.
double FilterCard::positionOf(double hz) { return std::log10(std::clamp(hz, 20.0, 20000.0)); }

// The unit changes at 1000: 80 gives "80 Hz" and 1250 gives "1.25 kHz".
QString FilterCard::frequencyText(double hz) {
    if (hz >= 1000) return QString::number(hz / 1000, 'f', 2) + QStringLiteral(" kHz");
    return QString::number(hz, 'f', 0) + QStringLiteral(" Hz");
}

double FilterCard::sliderOpacity() const { return dim_->opacity(); }

void FilterCard::set(Inputs inputs) {
    inputs_ = std::move(inputs);
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    setFrame(colors.border);
    title_->setText(inputs_.title);
    applyTextStyle(title_, AppTypography::cardTitle(colors.textPrimary));
    chips_->set(inputs_.slopes, inputs_.slope, inputs_.onSlope);

    const bool on = !inputs_.slope.isOff();
    dim_->setOpacity(on ? 1.0 : 0.4);
    // The slider's callbacks hold their own copies, so they do not depend on inputs_, which the
    // next set() overwrites. Either callback may be empty and is tested before use.
    const auto commit = inputs_.onFrequency;
    const auto preview = inputs_.onPreview;
    ParamSliderInputs slider;
    slider.label = processor_tab_texts::cutFrequency(this);
    slider.value = positionOf(inputs_.frequencyHz);
    slider.min = kLowest;
    slider.max = kHighest;
    slider.step = 0;
    slider.valueText = frequencyText(inputs_.frequencyHz);
    // Movement goes to the preview and the end of a change to the commit. Both turn the position
    // back into hertz, so position 3 is passed on as 1000.
    slider.onChanged = [preview](double position) {
        if (preview) preview(std::pow(10.0, position));
    };
    slider.onChangeEnd = [commit](double position) {
        if (commit) commit(std::pow(10.0, position));
    };
    slider.enabled = on;
    slider.unit = QStringLiteral("Hz");
    // Keypad input is already in hertz, as its limits are, and must not go through the power of
    // ten.
    slider.onKeypadValue = [commit](double hz) {
        if (commit) commit(hz);
    };
    slider.keypadValue = inputs_.frequencyHz;
    slider.keypadMin = 20;
    slider.keypadMax = 20000;
    slider.decimals = 0;
    // Each step starts from the one before, so the steps of one repeat never send one value twice.
    slider.onNudge = [this, commit](int direction) {
        // The stepped value is stored before it is committed, so a further step works even if no
        // set() has come in between. Only the stored number moves here; the slider's inputs are
        // renewed by set().
        inputs_.frequencyHz = steppedCutHz(direction, inputs_.frequencyHz);
        if (commit) commit(inputs_.frequencyHz);
    };
    slider.steadyRepeat = false;
    slider_->setInputs(std::move(slider));
}

CrossoverSubScreen::CrossoverSubScreen(std::shared_ptr<DeviceControlController> controller, Scheduler& scheduler,
                                       QWidget* parent)
    : ProcessorTab(std::move(controller), scheduler, parent), badgeRow_(new QWidget(content())) {
    setObjectName("dc_crossover");
    new FlowLayout(badgeRow_, 8, 8);
    curve_ = new CurveCard(scheduler, nullptr);
    // The curve is made without a parent and handed to the dark wrapper, and it is the wrapper
    // that goes into the column.
    auto* dark = new AlwaysDarkTheme(curve_, content());
    highPass_ = new FilterCard(scheduler, content());
    highPass_->setObjectName("filter_card_hpf");
    lowPass_ = new FilterCard(scheduler, content());
    lowPass_->setObjectName("filter_card_lpf");
    reset_ = new QPushButton(content());
    reset_->setObjectName("crossover_reset");
    reset_->setFlat(true);
    reset_->setCursor(Qt::PointingHandCursor);
    connect(reset_, &QPushButton::clicked, this, [this] { send(this->controller().resetCrossover(selectedChannel_)); });
    column()->addWidget(badgeRow_);
    column()->addWidget(dark);
    column()->addWidget(highPass_);
    column()->addWidget(lowPass_);
    column()->addWidget(reset_, 0, Qt::AlignHCenter);
    column()->addStretch(1);
    // Comes last, when every widget that refresh() uses has been made.
    start();
}

// Any number is accepted here; refresh() brings it into range once there are channels.
void CrossoverSubScreen::selectChannel(int channel) {
    selectedChannel_ = channel;
    refresh();
}

void CrossoverSubScreen::refresh() {
    const auto& snapshot = controller().snapshot();
    // With no channels the clamp below would have an upper bound of -1, under its lower one, which
    // std::clamp does not allow. The widgets then keep what they last showed.
    if (!snapshot || snapshot->channels().empty()) return;
    const std::vector<ChannelState>& channels = snapshot->channels();
    // The channel count may have changed since the last refresh: with 4 channels a selection of 6
    // becomes 3. This must precede the badges and the curve, which both use the result.
    selectedChannel_ = std::clamp(selectedChannel_, 0, int(channels.size()) - 1);
    // Badges are kept between refreshes and made only for positions that lack one. A badge's click
    // is tied to its position in the row, not to a channel's own index.
    fitCount(badges_, channels.size(), [this](int index) {
        auto* badge = new ChannelBadge(scheduler(), badgeRow_);
        badge->setObjectName(QStringLiteral("channel_badge_%1").arg(index));
        connect(badge, &QAbstractButton::clicked, this, [this, index] { selectChannel(index); });
        badgeRow_->layout()->addWidget(badge);
        return badge;
    });
    const QSet<int> unverified = controller().unverifiedChannels();
    for (size_t i = 0; i < channels.size(); ++i)
        badges_[i]->set(channels[i], int(i) == selectedChannel_, unverified.contains(channels[i].index));

    const ChannelState& channel = channels[size_t(selectedChannel_)];
    curve_->setChannel(channel);
    // The edits below use the channel's own index. They hold it by value, so a callback still
    // addresses the channel it was built for after the selection moves.
    const int index = channel.index;
    DeviceControlController* c = &controller();
    using FrequencyWrite = QCoro::Task<WriteOutcome> (DeviceControlController::*)(int, double, MayResend);
    using SlopeWrite = QCoro::Task<WriteOutcome> (DeviceControlController::*)(int, Slope);
    using Preview = void (DeviceControlController::*)(int, double);
    // Builds the inputs of either card; the member pointers choose which cut is written. The same
    // key goes to shown() and sendEdit(), so the displayed value and the edit refer to one cut.
    // The callbacks outlive this call and therefore capture copies, not the references the helper
    // itself works with.
    auto filter = [&](FilterCard* card, const QString& title, const QString& key, double hz, const Slope& slope,
                      FrequencyWrite write, Preview preview, SlopeWrite writeSlope) {
        card->set({title, shown(key, hz), slope, snapshot->profile().slopes,
                   [this, c, index, key, write](double target) {
                       // The edit is registered with the frequency in the form it is sent, while
                       // the write itself gets the target as chosen.
                       sendEdit(key, DeviceControlController::frequencyAsSent(target),
                                [c, index, target, write](MayResend newest) { return (c->*write)(index, target, newest); });
                   },
                   [c, index, preview](double target) { (c->*preview)(index, target); },
                   [this, c, index, writeSlope](Slope chosen) { send((c->*writeSlope)(index, chosen)); }});
    };
    // The key joins the cut and the channel: index 2 gives "hpf/2" here and "lpf/2" below, so
    // edits of the two cuts stay apart.
    filter(highPass_, processor_tab_texts::highPassTitle(this), QStringLiteral("hpf/%1").arg(index), channel.hpfFreqHz,
           channel.hpfSlope, &DeviceControlController::setHpfFreq, &DeviceControlController::previewHpfFreq,
           &DeviceControlController::setHpfSlope);
    filter(lowPass_, processor_tab_texts::lowPassTitle(this), QStringLiteral("lpf/%1").arg(index), channel.lpfFreqHz,
           channel.lpfSlope, &DeviceControlController::setLpfFreq, &DeviceControlController::previewLpfFreq,
           &DeviceControlController::setLpfSlope);

    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    // Text, icon and style are set on every refresh rather than once, so they follow the current
    // language and theme.
    reset_->setText(processor_tab_texts::resetCrossover(this));
    reset_->setIcon(lineIcon(LineIconKind::restart, colors.alert, 18));
    reset_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 8px 14px; font-weight: 600; }")
                              .arg(colors.alert.name()));
}

}  // namespace quorvalen
