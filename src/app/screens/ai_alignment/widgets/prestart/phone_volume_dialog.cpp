/*
 * Shows the phone's media volume and keeps reading it until it is high enough, the user skips, or
 * the dialog closes. A repeating timer starts an asynchronous read, whose result goes through
 * follow, which either updates the bar or finishes with true; the reply to a raise takes the same
 * path. readInFlight_ and raising_ keep timer reads from piling up or starting during a raise.
 * Each continuation checks that the dialog still exists before touching it.
 */
#include "screens/ai_alignment/widgets/prestart/phone_volume_dialog.h"

#include <QEvent>
#include <algorithm>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/ai_alignment/screen/frame_buttons.h"
#include "screens/device_control/search/search_styles.h"
#include "screens/ai_alignment/widgets/prestart/volume_bar.h"
#include "theme/app_theme.h"
#include "widgets/line_icon.h"

namespace quorvalen {

PhoneVolumeDialog::PhoneVolumeDialog(std::shared_ptr<const PhoneVolume> volume, Scheduler& scheduler,
                                     PhoneVolumeReading reading, QWidget* parent)
    : ModalDialog(parent),
      volume_(std::move(volume)),
      reading_(reading),
      icon_(new LineIcon(LineIconKind::speaker, 32)),
      bar_(new VolumeBar(scheduler, reading.level)),
      skip_(new QPushButton),
      raise_(new QPushButton) {
    setObjectName("ai_phone_volume_check");
    setFill(&QuorvalenTheme::background);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(icon_);
    row->addWidget(bar_, 1);

    skip_->setText(pickFor(this, "Skip", "Omitir", "Pular"));
    skip_->setObjectName("ai_phone_volume_skip");
    skip_->setMinimumHeight(48);
    connect(skip_, &QPushButton::clicked, this, [this] { letAlignmentStart(); });
    raise_->setObjectName("ai_phone_volume_raise");
    raise_->setText(pickFor(this, "Raise", "Subir", "Aumentar"));
    raise_->setFixedHeight(48);
    connect(raise_, &QPushButton::clicked, this, [this] {
        // Without a step count there is nothing to compute a target from. With 15 steps, raiseStep
        // gives (1350 + 99) / 100 = 14, the first step at or above 13.5.
        if (reading_.maxStep) raiseTo(raiseStep(*reading_.maxStep));
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(skip_);
    buttons->addWidget(raise_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    column->addLayout(row);
    column->addLayout(buttons);
    showReading();
    applyLook();
    // The weak pointer makes a tick harmless if the dialog is already gone; the destructor cancels
    // the timer as well.
    poll_ = scheduler.repeating(kPoll, [self = QPointer<PhoneVolumeDialog>(this)] {
        if (self) self->readAgain();
    });
}

PhoneVolumeDialog::~PhoneVolumeDialog() { poll_.cancel(); }

QSize PhoneVolumeDialog::sizeHint() const {
    const QSize hint = ModalDialog::sizeHint();
    // Clear of the screen's sides.
    const int width = parentWidget() ? std::min(kMaxWidth, parentWidget()->width() - 32) : kMaxWidth;
    return {width, hint.height()};
}

void PhoneVolumeDialog::changeEvent(QEvent* event) {
    ModalDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyLook();
}

void PhoneVolumeDialog::applyLook() {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    icon_->setColor(colors.warning);
    styleTextButton(skip_, colors.accent);
    stylePrimaryButton(raise_, colors);
}

// A hide while the dialog still counts as open leaves the timer running.
void PhoneVolumeDialog::hideEvent(QHideEvent* event) {
    // Closing the dialog by any means stops the reading.
    if (!isOpen()) poll_.cancel();
    ModalDialog::hideEvent(event);
}

void PhoneVolumeDialog::readAgain() {
    if (!isOpen()) {
        poll_.cancel();
        return;
    }
    // Ticks that arrive during a slow read or a raise are dropped, not queued.
    if (readInFlight_ || raising_) return;
    readInFlight_ = true;
    // The pointer and the volume are passed as parameters, not captured: the lambda object is gone
    // by the time the coroutine resumes, while parameters live in its frame. The shared pointer
    // also keeps the volume alive until the read ends.
    detach([](QPointer<PhoneVolumeDialog> self, std::shared_ptr<const PhoneVolume> volume) -> QCoro::Task<void> {
        const std::optional<PhoneVolumeReading> reading = co_await volume->read();
        if (!self) co_return;
        self->readInFlight_ = false;
        self->follow(reading);
    }(this, volume_),
           "ai_phone_volume_read");
}

// A failed read keeps the last level on show and leaves the next try to the timer.
void PhoneVolumeDialog::follow(const std::optional<PhoneVolumeReading>& reading) {
    if (!isOpen() || !reading) return;
    if (reading->level >= kEnough) {
        letAlignmentStart();
        return;
    }
    reading_ = *reading;
    showReading();
}

void PhoneVolumeDialog::letAlignmentStart() {
    // With another dialog on top this one stays open and keeps its timer, so a later reading that
    // is loud enough tries again.
    if (!isTopmost()) return;
    poll_.cancel();
    finish(true);
}

void PhoneVolumeDialog::raiseTo(int step) {
    // Set before the request starts, so that no timer read begins until the reply is in; the
    // button is disabled for the same time to prevent a second request.
    raising_ = true;
    raise_->setEnabled(false);
    detach([](QPointer<PhoneVolumeDialog> self, std::shared_ptr<const PhoneVolume> volume, int step) -> QCoro::Task<void> {
        const std::optional<PhoneVolumeReading> reply = co_await volume->raiseTo(step);
        if (!self || !self->isOpen()) co_return;
        self->raising_ = false;
        self->raise_->setEnabled(true);
        self->follow(reply);
    }(this, volume_, step),
           "ai_phone_volume_raise");
}

void PhoneVolumeDialog::showReading() {
    bar_->setLevel(reading_.level);
    // Raise is offered only while the latest reading carries a step count.
    raise_->setVisible(reading_.maxStep.has_value());
}

}  // namespace quorvalen
