/*
 * Builds the gain tab: the master gain on top, a note on master writes in progress, and a card
 * with slider and mute chip per channel. refresh() updates it all from the controller's snapshot
 * and runs again when the panel lock or the master lock changes. Slider movement goes to the
 * controller as a preview, and the final value is sent: through sendEdit() under a per-channel key
 * for a channel, through commitMaster() for the master. A held master lock brings up the wait note
 * but leaves the master slider usable; open steps in MasterPanelLock disable it.
 */
#include "screens/device_control/widgets/gain_sub_screen.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "screens/device_control/services/device_control_controller.h"
#include "screens/device_control/state/master_panel_lock.h"
#include "screens/device_control/widgets/param_slider.h"
#include "screens/device_control/widgets/processor_tab_texts.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/animated_drawing.h"
#include "widgets/line_icon.h"
#include "widgets/processor_wait_indicator.h"

namespace quorvalen {

namespace {

// In dB. With the 0.5 step a channel has 84 steps from -33 to 9 and the master 106 from -53 to 0.
constexpr double kGainMin = -33;
constexpr double kGainMax = 9;
constexpr double kMasterMin = -53;
constexpr double kMasterMax = 0;
constexpr double kGainStep = 0.5;

}  // namespace

MuteToggle::MuteToggle(QWidget* parent) : QAbstractButton(parent) {
    setObjectName("mute_toggle");
    setCursor(Qt::PointingHandCursor);
    // Reached with the Tab key, but a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setText(QStringLiteral("Mute"));
}

void MuteToggle::setMuted(bool muted) {
    if (muted == muted_) return;
    muted_ = muted;
    update();
}

QSize MuteToggle::sizeHint() const {
    const QFont font = AppTypography::chipCompact(QColor()).font(this->font());
    // The 38 beside the text are 8 to the left of the icon, 18 for the icon, 4 between and 8 to
    // the right; paintEvent() starts the text at 30, which is 8 + 18 + 4, so both must change
    // together.
    return {QFontMetrics(font).horizontalAdvance(text()) + 16 + 18 + 4, 28};
}

void MuteToggle::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const QColor color = muted_ ? colors.danger : colors.success;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(muted_ ? withAlphaF(colors.danger, 0.16) : QColor(Qt::transparent));
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    paintLineIcon(painter, muted_ ? LineIconKind::speakerOff : LineIconKind::speaker, QRectF(8, (height() - 18) / 2.0, 18, 18),
                  color);
    painter.setFont(AppTypography::chipCompact(color).font(font()));
    painter.setPen(color);
    painter.drawText(QRectF(30, 0, width() - 34, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

MasterWait::MasterWait(DeviceControlController& controller, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), controller_(controller), indicator_(new ProcessorWaitIndicator(scheduler, QString(), this)) {
    setObjectName("dc_master_wait");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(indicator_);
    connect(controller_.masterLock().stateNotifier(), &AsyncMutexStateNotifier::changed, this, [this] { refresh(); });
    refresh();
}

// Also called by GainSubScreen::refresh(), since the gain used when the lock state carries no
// target comes from the snapshot and can change without a lock change.
void MasterWait::refresh() {
    const AsyncMutexState<double>& state = controller_.masterActivity();
    if (!state.held) {
        hide();
        return;
    }
    const auto& snapshot = controller_.snapshot();
    const double target = state.target ? *state.target : (snapshot ? snapshot->masterGainDb() : 0.0);
    QString text = processor_tab_texts::masterWaiting(this) + gainText(target);
    // With nothing queued the count is left out instead of showing 0.
    if (state.waiting > 0)
        text += QStringLiteral(" \u00b7 ") + QString::number(state.waiting) + processor_tab_texts::queued(this);
    indicator_->setMessage(text);
    show();
}

GainRow::GainRow(Scheduler& scheduler, QWidget* parent)
    : FramedCard(scheduler, Millis(200), parent), mute_(new MuteToggle(this)) {
    ParamSliderInputs inputs;
    inputs.steadyRepeat = true;
    slider_ = new ParamSlider(scheduler, inputs, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->addWidget(slider_);
    connect(mute_, &QAbstractButton::clicked, this, [this] {
        // A copy, because the call can lead to set(), which replaces onMute_ while it would still
        // be running.
        const auto onMute = onMute_;
        if (onMute) onMute();
    });
}

// Gives the row the state of one channel together with fresh callbacks. The preview addresses
// channel.index, and the same commit serves the end of a drag and the keypad. A muted channel
// keeps showing its gain, but its slider is disabled.
void GainRow::set(const ChannelState& channel, double gainDb, DeviceControlController& controller,
                  std::function<void(double)> commit, std::function<void()> onMute) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    setFrame(channel.muted ? withAlphaF(colors.danger, 0.4) : colors.border);
    mute_->setMuted(channel.muted);
    const int index = channel.index;
    DeviceControlController* c = &controller;
    onMute_ = std::move(onMute);
    ParamSliderInputs inputs;
    inputs.label = channel.label();
    inputs.value = gainDb;
    inputs.min = kGainMin;
    inputs.max = kGainMax;
    inputs.step = kGainStep;
    inputs.valueText = signedGainText(gainDb);
    inputs.onChanged = [c, index](double db) { c->previewGain(index, db); };
    inputs.onChangeEnd = commit;
    inputs.onKeypadValue = commit;
    inputs.enabled = !channel.muted;
    inputs.trailing = mute_;
    inputs.unit = QStringLiteral("dB");
    inputs.decimals = 1;
    inputs.steadyRepeat = true;
    slider_->setInputs(std::move(inputs));
}

GainSubScreen::GainSubScreen(std::shared_ptr<DeviceControlController> controller, Scheduler& scheduler,
                             QWidget* parent)
    : ProcessorTab(std::move(controller), scheduler, parent) {
    setObjectName("dc_gain");
    masterCard_ = new FramedCard(scheduler, Millis(200), content());
    masterCard_->setObjectName("dc_master_card");
    ParamSliderInputs inputs;
    inputs.steadyRepeat = true;
    master_ = new ParamSlider(scheduler, inputs, masterCard_);
    master_->setObjectName("dc_master_slider");
    lockedReason_ = new QLabel(masterCard_);
    lockedReason_->setObjectName("dc_master_locked_reason");
    lockedReason_->setWordWrap(true);
    auto* card = new QVBoxLayout(masterCard_);
    card->setContentsMargins(14, 10, 14, 12);
    card->setSpacing(8);
    card->addWidget(master_);
    card->addWidget(lockedReason_);
    // The parameter named controller hides the inherited accessor and has been moved from, so the
    // accessor is called through this->.
    wait_ = new MasterWait(this->controller(), scheduler, content());
    // These two take positions 0 and 1 of the column; refresh() relies on that when it inserts
    // rows from 2 on.
    column()->addWidget(masterCard_);
    column()->addWidget(wait_);
    column()->addStretch(1);
    connect(&MasterPanelLock::instance(), &MasterPanelLock::changed, this, [this] { refresh(); });
    connect(this->controller().masterLock().stateNotifier(), &AsyncMutexStateNotifier::changed, this,
            [this] { refresh(); });
    start();
}

void GainSubScreen::commitMaster(double db) {
    // Shown at once, also while an earlier master write still holds the lock.
    controller().previewMasterGain(db);
    send(controller().setMasterGain(db));
}

void GainSubScreen::refresh() {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const auto& snapshot = controller().snapshot();
    // Any open step locks the master, so the slider is freed only when the count is back at 0.
    const bool locked = MasterPanelLock::instance().openSteps() > 0;
    const double master = snapshot ? snapshot->masterGainDb() : 0.0;
    masterCard_->setFrame(colors.border);
    ParamSliderInputs inputs;
    inputs.label = processor_tab_texts::master(this);
    inputs.value = master;
    inputs.min = kMasterMin;
    inputs.max = kMasterMax;
    inputs.step = kGainStep;
    inputs.valueText = gainText(master);
    inputs.onChanged = [this](double db) { controller().previewMasterGain(db); };
    inputs.onChangeEnd = [this](double db) { commitMaster(db); };
    inputs.onKeypadValue = [this](double db) { commitMaster(db); };
    // Without a snapshot there is no known master gain, so the 0.0 shown then cannot be edited
    // either.
    inputs.enabled = !locked && snapshot.has_value();
    inputs.unit = QStringLiteral("dB");
    inputs.decimals = 1;
    inputs.steadyRepeat = true;
    master_->setInputs(std::move(inputs));
    lockedReason_->setVisible(locked);
    lockedReason_->setText(processor_tab_texts::masterLocked(this));
    applyTextStyle(lockedReason_, AppTypography::bodySmall(colors.textSecondary));
    wait_->refresh();

    const std::vector<ChannelState> channels = snapshot ? snapshot->channels() : std::vector<ChannelState>{};
    fitCount(rows_, channels.size(), [this](int index) {
        auto* row = new GainRow(scheduler(), content());
        row->setObjectName(QStringLiteral("gain_row_%1").arg(index));
        // Row 0 goes below the master card and the wait note, at 2, and each later row one
        // further, which keeps the stretch last.
        column()->insertWidget(2 + index, row);
        return row;
    });
    DeviceControlController* c = &controller();
    for (size_t i = 0; i < channels.size(); ++i) {
        // Rows go by position in the list, but keys and controller calls use the channel's own
        // index.
        const int index = channels[i].index;
        const QString key = QStringLiteral("gain/%1").arg(index);
        auto commit = [this, c, index, key](double db) {
            sendEdit(key, c->gainAsSent(db), [c, index, db](MayResend newest) { return c->setGain(index, db, newest); });
        };
        // muted is the state at this refresh, so two taps before the next one both ask for the
        // same state: on an unmuted channel both send true.
        auto onMute = [this, c, index, muted = channels[i].muted] { send(c->setMute(index, !muted)); };
        rows_[i]->set(channels[i], shown(key, channels[i].gainDb), controller(), commit, onMute);
    }
}

}  // namespace quorvalen
