/*
 * Drives the preparation as a small state machine: connecting leads through a sync and an
 * equalizer check to review, and apply() goes from there through applying to done. When the
 * connection is not ready at the start, the device controller's change signal sets off the first
 * refresh(). The long operations are coroutines that hold a shared pointer to their own object;
 * refresh() and apply() look at disposed_ again after a wait, since dispose() can come in between.
 * Step changes go through setStep(), which also replaces the error text and notifies.
 */
#include "screens/device_control/state/processor_prep_controller.h"

#include <algorithm>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/device_control/services/device_control_controller.h"

namespace quorvalen {

std::shared_ptr<ProcessorPrepController> ProcessorPrepController::create(ChannelsByVia channelsByVia,
                                                                         std::shared_ptr<DeviceControlController> controller,
                                                                         ZeroedSettings settings) {
    return std::shared_ptr<ProcessorPrepController>(
        new ProcessorPrepController(std::move(channelsByVia), std::move(controller), std::move(settings)));
}

ProcessorPrepController::ProcessorPrepController(ChannelsByVia channelsByVia,
                                                 std::shared_ptr<DeviceControlController> controller,
                                                 ZeroedSettings settings)
    : channelsByVia_(std::move(channelsByVia)), controller_(std::move(controller)), settings_(std::move(settings)) {}

ProcessorPrepController::~ProcessorPrepController() { QObject::disconnect(listening_); }

std::set<int> ProcessorPrepController::declaredChannels() const {
    std::set<int> channels;
    // The set merges the ways and drops duplicates: lists {0, 1} and {1, 2} give 0, 1, 2.
    for (const auto& [via, list] : channelsByVia_) channels.insert(list.begin(), list.end());
    return channels;
}

std::vector<int> ProcessorPrepController::outOfRangeChannels() const {
    const ProcessorProfile* profile = controller_->profile();
    std::vector<int> out;
    // Channels count from 0, so with 8 channels a declared 7 is in range and a declared 8 is
    // reported.
    for (int channel : declaredChannels())
        if (!profile || channel >= profile->channels) out.push_back(channel);
    return out;
}

// A write outcome outranks the earlier check: gains found curved but then confirmed as zeroed end
// as neutral. Without a write the check decides alone.
EqualizerAtEnd ProcessorPrepController::equalizerAtEnd() const {
    if (!equalizerWrite_) {
        if (equalizer_ == EqualizerCheck::curved) return EqualizerAtEnd::keptCurved;
        if (equalizer_ == EqualizerCheck::unreadable) return EqualizerAtEnd::keptUnchecked;
        return EqualizerAtEnd::neutral;
    }
    return *equalizerWrite_ == InputEqualizerWrite::confirmed || *equalizerWrite_ == InputEqualizerWrite::alreadyThere
               ? EqualizerAtEnd::neutral
               : EqualizerAtEnd::notZeroed;
}

void ProcessorPrepController::notify() {
    if (!disposed_) emit changed();
}

void ProcessorPrepController::setStep(PrepStep step, std::optional<QString> error) {
    step_ = step;
    error_ = std::move(error);
    notify();
}

bool ProcessorPrepController::controllerReady() const {
    return controller_->step() == DeviceControlStep::ready && controller_->snapshot().has_value();
}

QString ProcessorPrepController::controllerErrorOrNotConnected() const {
    return controller_->errorText().value_or(currentL10n().prepProcessorNotConnected());
}

void ProcessorPrepController::startFromExistingConnection() {
    if (disposed_) return;
    // The connection holds a weak pointer, so listening does not keep this object alive; the lock
    // keeps it alive for the length of one callback.
    std::weak_ptr<ProcessorPrepController> weak = weak_from_this();
    listening_ = QObject::connect(controller_.get(), &DeviceControlController::changed, this, [weak] {
        if (auto self = weak.lock()) self->onDeviceChanged();
    });
    if (controllerReady()) {
        setStep(PrepStep::connecting);
        detach(refresh(), "processor_prep");
    } else if (controller_->step() == DeviceControlStep::error) {
        setStep(PrepStep::error, controllerErrorOrNotConnected());
    } else {
        waitingForConnection_ = true;
        setStep(PrepStep::connecting);
    }
}

void ProcessorPrepController::onDeviceChanged() {
    if (disposed_) return;
    if (waitingForConnection_ && controllerReady()) {
        // Cleared before refresh() starts, so that a further change signal during the sync does
        // not start a second one.
        waitingForConnection_ = false;
        detach(refresh(), "processor_prep");
    } else if (waitingForConnection_ && controller_->step() == DeviceControlStep::error) {
        waitingForConnection_ = false;
        setStep(PrepStep::error, controllerErrorOrNotConnected());
    }
    notify();
}

QCoro::Task<void> ProcessorPrepController::refresh() {
    // Keeps the object alive until the coroutine ends, even if its owner lets go during a wait.
    auto self = shared_from_this();
    if (step_ == PrepStep::applying || disposed_) co_return;
    auto syncing = controller_->sync();
    co_await std::move(syncing);
    if (disposed_) co_return;
    if (controller_->step() == DeviceControlStep::error) {
        setStep(PrepStep::error, controller_->errorText());
        co_return;
    }
    // Runs after the sync has succeeded and before review, so that the equalizer result is known
    // when the user decides.
    auto checking = checkEqualizer();
    co_await std::move(checking);
    if (disposed_) co_return;
    rebuildWrites();
    setStep(PrepStep::review);
}

QCoro::Task<void> ProcessorPrepController::checkEqualizer() {
    auto self = shared_from_this();
    if (disposed_) co_return;
    // A new check drops an earlier request and its outcome; after a refresh the user has to ask
    // again.
    zeroEqualizerAsked_ = false;
    equalizerWrite_.reset();
    const ProcessorProfile* profile = controller_->profile();
    if (!controller_->inputEqualizerSpec() && !(profile && profile->inputEqualizer)) {
        equalizer_ = EqualizerCheck::absent;
        co_return;
    }
    auto reading = controller_->readInputEqualizer();
    const bool read = co_await std::move(reading);
    equalizerGains_ = read ? controller_->inputEqualizerGains() : std::nullopt;
    // Empty gains must be caught first: all_of is true for an empty list and would report it as
    // flat.
    if (!equalizerGains_ || equalizerGains_->empty())
        equalizer_ = EqualizerCheck::unreadable;
    else if (std::all_of(equalizerGains_->begin(), equalizerGains_->end(), [](int gain) { return gain == 0; }))
        equalizer_ = EqualizerCheck::flat;
    else
        equalizer_ = EqualizerCheck::curved;
}

void ProcessorPrepController::rebuildWrites() {
    std::set<int> only;
    if (const ProcessorProfile* profile = controller_->profile())
        for (int channel : declaredChannels())
            if (channel >= 0 && channel < profile->channels) only.insert(channel);
    // Makes a new list instead of changing the old one, which may still be shared with a runner.
    writes_ = std::make_shared<PlannedWrites>(buildZeroWrites(controller_, settings_, only));
}

void ProcessorPrepController::alsoZeroEqualizer() {
    zeroEqualizerAsked_ = true;
    notify();
}

QCoro::Task<void> ProcessorPrepController::apply() {
    auto self = shared_from_this();
    if (step_ != PrepStep::review || disposed_) co_return;
    // Plans again from the present state, as the processor may have changed since the review was
    // shown.
    rebuildWrites();
    setStep(PrepStep::applying);
    // The first callback tells the runner when to stop, the second passes progress on to
    // listeners; both hold the object through self.
    auto running = runPlannedWrites(
        writes_, [self] { return self->disposed_; }, [self] { self->notify(); });
    co_await std::move(running);
    if (disposed_) co_return;
    // Read after the channel writes have ended, so a request made while they run still counts.
    if (zeroEqualizerAsked_) {
        zeroingEqualizer_ = true;
        notify();
        auto zeroing = zeroEqualizer();
        equalizerWrite_ = co_await std::move(zeroing);
        zeroingEqualizer_ = false;
        if (disposed_) co_return;
    }
    setStep(PrepStep::done);
}

// Reads the gains first when none are known. A failed read gives failed, and disposal during that
// read gives refused; in both cases zeroInputEqualizer() is not called.
QCoro::Task<InputEqualizerWrite> ProcessorPrepController::zeroEqualizer() {
    auto self = shared_from_this();
    if (!controller_->inputEqualizerGains()) {
        auto reading = controller_->readInputEqualizer();
        if (!co_await std::move(reading)) co_return InputEqualizerWrite::failed;
    }
    if (disposed_) co_return InputEqualizerWrite::refused;
    auto zeroing = controller_->zeroInputEqualizer();
    co_return co_await std::move(zeroing);
}

// Stops incoming device changes and drops the receivers connected to this object's signals.
// Coroutines already under way end at their next look at disposed_.
void ProcessorPrepController::dispose() {
    disposed_ = true;
    QObject::disconnect(listening_);
    QObject::disconnect(this, nullptr, nullptr, nullptr);
}

}  // namespace quorvalen
