/*
 * Joins the input-source selector and the phone-sound button to the audio probe and the device
 * controller. The probe writes each output into output_, whose listener refreshes the selector's
 * hint and the button; controller changes refresh both too, and a starting or ending measurement
 * refreshes the button. Nothing derived is stored except phoneOnProcessor_, as reading() works out
 * the place from the latest output and profile on each call.
 */
#include "screens/device_control/input_row/processor_input_row.h"

#include <QGuiApplication>
#include <QHBoxLayout>

#include "screens/device_control/input_row/input_source_selector.h"
#include "screens/device_control/input_row/phone_sound_button.h"
#include "screens/device_control/services/device_control_controller.h"
#include "services/main_measurement_activity.h"

namespace quorvalen {

ProcessorInputRow::ProcessorInputRow(Scheduler& scheduler, QColor accent, Parts parts, QWidget* parent)
    : QWidget(parent),
      parts_(std::move(parts)),
      phoneSound_(std::make_unique<PhoneSound>(parts_.channels, parts_.session)),
      output_(std::nullopt),
      selector_(new InputSourceSelector(scheduler, std::move(accent), phoneOnProcessor_, this)),
      phoneArea_(new QWidget(this)),
      button_(new PhoneSoundButton(phoneArea_)) {
    setObjectName("processor_input_row");
    phoneArea_->setObjectName("phone_sound_area");
    phoneArea_->setMaximumWidth(PhoneSoundButton::kMaxWidth);
    auto* area = new QHBoxLayout(phoneArea_);
    area->setContentsMargins(0, 0, 0, 0);
    area->addWidget(button_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The options line up with the phone-sound box under its caption.
    row->addWidget(selector_, 1, Qt::AlignBottom);
    row->addWidget(phoneArea_, 0, Qt::AlignBottom);

    // The output may have changed while the application was in the background, so it is read again
    // on return.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) phoneSound_->reread();
    });
    // The listener is added before the watch starts, because the watch reports the current output
    // at once.
    outputKey_ = output_.addListener([this] {
        updateHint();
        updateButton();
    });
    measurementKey_ = MainMeasurementActivity::running().addListener([this] { updateButton(); });
    subscription_ = phoneSound_->watch([this](const ActiveAudioOutput& output) { output_.setValue(output); });
    updateHint();
    updateButton();
}

ProcessorInputRow::~ProcessorInputRow() {
    // The selector follows phoneOnProcessor_: it goes first.
    delete selector_;
    // The measurement state is shared and outlives the row, so the listener, which captures this,
    // has to be removed.
    MainMeasurementActivity::running().removeListener(measurementKey_);
    // The watch ends before output_ is disposed, since its callback writes into output_.
    subscription_.reset();
    phoneSound_->dispose();
    output_.dispose();
    phoneOnProcessor_.dispose();
}

void ProcessorInputRow::setController(std::shared_ptr<DeviceControlController> controller) {
    if (controller == controller_) return;
    // The old controller may live on elsewhere; without this its changes would still refresh the
    // row.
    disconnect(changed_);
    controller_ = std::move(controller);
    if (controller_)
        changed_ = connect(controller_.get(), &DeviceControlController::changed, this, [this] {
            updateHint();
            updateButton();
        });
    selector_->setController(controller_);
    updateHint();
    updateButton();
}

void ProcessorInputRow::setHeld(bool held) {
    held_ = held;
    selector_->setHeld(held);
    updateButton();
}

PhoneSoundReading ProcessorInputRow::reading() const {
    if (!output_.value()) return PhoneSoundReading::unknown();
    // Without a snapshot the profile is null, and a Bluetooth output then reads as elsewhere,
    // never as the processor.
    const ProcessorProfile* profile =
        controller_ && controller_->snapshot() ? &controller_->snapshot()->profile() : nullptr;
    return PhoneSoundReading::of(*output_.value(), profile);
}

void ProcessorInputRow::updateHint() { phoneOnProcessor_.setValue(reading().place == PhoneSoundPlace::onProcessor); }

void ProcessorInputRow::updateButton() {
    const bool read = controller_ && controller_->snapshot();
    phoneArea_->setVisible(read);
    if (!read) return;
    // A running measurement locks the button just as setHeld(true) does, without changing held_.
    button_->set(reading(), held_ || MainMeasurementActivity::running().value(), [this] { openSystemChoice(); });
}

void ProcessorInputRow::openSystemChoice() {
    // The question is asked at each tap; an unset function counts as no open session.
    if (parts_.isAlignmentSessionOpen && parts_.isAlignmentSessionOpen()) return;
    phoneSound_->reread();
}

}  // namespace quorvalen
