/*
 * Edits the processor's master gain through one slider and disables it while a step holds the
 * master. The constructor builds the widgets once; setInputs and the lock's changed signal both
 * end in refresh, which copies the snapshot, the write state and the lock into them. A drag goes
 * straight to previewMasterGain, while the end of a drag and a keypad value pass through
 * writeVolume to onWrite. The lock is read when the write is handed over and once more when it
 * runs.
 */
#include "screens/system_view/processor/main_volume_adjustment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "screens/device_control/services/device_control_controller.h"
#include "screens/device_control/state/master_panel_lock.h"
#include "screens/device_control/widgets/param_slider.h"
#include "screens/system_view/processor/adjustment_parts.h"
#include "screens/system_view/processor/setup_texts.h"
#include "theme/quorvalen_theme.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {
// The controller comes by value, so the coroutine's frame keeps it alive until the write ends.
QCoro::Task<WriteOutcome> unlessLocked(std::shared_ptr<DeviceControlController> d, double db) {
    // Read again when the queue runs it: a step opened meanwhile holds the master.
    if (MasterPanelLock::instance().openSteps() >= 1) co_return WriteOutcome::failed;
    auto writing = d->setMasterGain(db);
    co_return co_await std::move(writing);
}
}  // namespace

MainVolumeAdjustment::MainVolumeAdjustment(Scheduler& scheduler, MainVolumeInputs inputs, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), inputs_(std::move(inputs)) {
    setObjectName("processor_adjustment_main_volume");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The closure reads inputs_ when the button is pressed, so an onClose given later by setInputs
    // is the one called.
    heading_ = new Heading(scheduler_, [this] {
        if (inputs_.onClose) inputs_.onClose();
    }, this);
    column->addWidget(heading_);
    column->addSpacing(12);
    ParamSliderInputs first;
    first.steadyRepeat = true;
    first.readout = readoutOf(parent, std::nullopt);
    slider_ = new ParamSlider(scheduler_, first, this);
    slider_->setObjectName("processor_adjustment_main_volume_slider");
    column->addWidget(slider_);
    lockLine_ = new QWidget(this);
    lockLine_->setObjectName("processor_adjustment_main_volume_locked");
    auto* line = new QHBoxLayout(lockLine_);
    line->setContentsMargins(0, 8, 0, 0);
    line->setSpacing(6);
    auto* lock = new LineIcon(LineIconKind::lock, 18);
    line->addWidget(lock, 0, Qt::AlignTop);
    lockText_ = new QLabel;
    lockText_->setWordWrap(true);
    QFont font = lockText_->font();
    font.setPixelSize(13);
    lockText_->setFont(font);
    line->addWidget(lockText_, 1, Qt::AlignTop);
    column->addWidget(lockLine_);
    column->addStretch(1);
    connect(&MasterPanelLock::instance(), &MasterPanelLock::changed, this, [this] { refresh(); });
    refresh();
}

MainVolumeAdjustment::~MainVolumeAdjustment() = default;

bool MainVolumeAdjustment::locked() const { return MasterPanelLock::instance().openSteps() > 0; }

void MainVolumeAdjustment::setInputs(MainVolumeInputs inputs) {
    inputs_ = std::move(inputs);
    refresh();
}

void MainVolumeAdjustment::writeVolume(double db) {
    if (MasterPanelLock::instance().openSteps() >= 1 || !inputs_.onWrite) return;
    auto d = inputs_.controller;
    // d is fixed here: a write still waiting in the queue goes to the controller the value was
    // chosen for, even if setInputs brings another.
    inputs_.onWrite([d, db] { return unlessLocked(d, db); });
}

void MainVolumeAdjustment::refresh() {
    const auto& snapshot = inputs_.controller ? inputs_.controller->snapshot() : std::nullopt;
    setVisible(snapshot.has_value());
    // Without a snapshot the hidden children keep their old contents; everything below needs a
    // value to show.
    if (!snapshot) return;
    const QuorvalenTheme& theme = themeFor(this);
    heading_->set(setup_texts::master(this), std::nullopt, inputs_.state == SettingState::refused);
    const bool onItsWay = inputs_.state == SettingState::onItsWay;
    if (onItsWay && !sign_) sign_ = new OnItsWaySign(scheduler_, this);
    if (!onItsWay && sign_) {
        // The slider still holds the sign as its trailing part, so deletion waits for the event
        // loop, after setInputs below has passed null.
        sign_->deleteLater();
        sign_ = nullptr;
    }
    const double value = snapshot->masterGainDb();
    auto d = inputs_.controller;
    ParamSliderInputs in;
    in.label = setup_texts::master(this);
    in.value = value;
    in.min = kMin;
    in.max = kMax;
    // From -53 to 0 in steps of 0.5 the slider has 106 steps.
    in.step = 0.5;
    in.valueText = formatOf(this).gain(value);
    in.accent = stateColorOf(inputs_.state, theme);
    in.enabled = !locked();
    in.trailing = sign_;
    in.unit = QStringLiteral("dB");
    in.keypadValue = value;
    in.keypadMin = kMin;
    in.keypadMax = kMax;
    in.decimals = 1;
    in.steadyRepeat = true;
    in.readout = readoutOf(this, std::nullopt);
    in.onChanged = [d](double v) {
        // The copy holds the controller through the call even if the preview leads back to
        // refresh, which replaces this closure.
        const auto device = d;
        device->previewMasterGain(v);
    };
    in.onChangeEnd = [this](double v) { writeVolume(v); };
    in.onKeypadValue = [this](double v) { writeVolume(v); };
    slider_->setInputs(std::move(in));
    lockLine_->setVisible(locked());
    lockLine_->findChild<LineIcon*>()->setColor(theme.warning);
    lockText_->setStyleSheet(QStringLiteral("color:%1;").arg(theme.warning.name()));
    lockText_->setText(setup_texts::masterLocked(this));
}

}  // namespace quorvalen
