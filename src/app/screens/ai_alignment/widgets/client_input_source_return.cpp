/*
 * Offers a button that puts the processor back on the client's input source and shows how far that
 * has come. Changes from the device controller, changes from its input source lock and the
 * widget's own isReturning_ flag all lead to rebuild, which derives the whole look from the
 * current state. giveBack raises the flag around the callback it was given; it doesn't touch the
 * device itself.
 */
#include "screens/ai_alignment/widgets/client_input_source_return.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "screens/ai_alignment/screen/frame_buttons.h"
#include "screens/device_control/services/device_control_controller.h"
#include "screens/device_control/widgets/input_source_label.h"
#include "theme/app_theme.h"
#include "widgets/line_icon.h"
#include "widgets/progress_ring.h"

namespace quorvalen {

ClientInputSourceReturn::ClientInputSourceReturn(Scheduler& scheduler, InputSource clientSource,
                                                 std::shared_ptr<DeviceControlController> device,
                                                 std::function<QCoro::Task<void>()> onReturn, QWidget* parent)
    : QWidget(parent),
      clientSource_(clientSource),
      onReturn_(std::move(onReturn)),
      button_(new QPushButton),
      ring_(new ProgressRing(scheduler, 16, button_)) {
    setObjectName("ai_client_input_source_return");
    button_->setObjectName("ai_client_input_source");
    button_->setFixedHeight(48);
    button_->setIconSize(QSize(18, 18));
    ring_->setObjectName("ai_client_input_source_ring");
    // The 16-pixel ring in a button 48 high sits in the middle with 16 above and below, at the
    // left where the icon otherwise is.
    ring_->move(16, 16);
    ring_->hide();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, [this] { detach(giveBack(), "ai_client_input_source"); });
    setDevice(std::move(device));
    // Still needed after setDevice, which returns early for a null device because device_ is null
    // too.
    rebuild();
}

void ClientInputSourceReturn::setDevice(std::shared_ptr<DeviceControlController> device) {
    if (device == device_) return;
    // The old controller may live on through other owners, so its signals are cut before the
    // pointer is replaced.
    disconnect(deviceSubscription_);
    disconnect(lockSubscription_);
    device_ = std::move(device);
    if (device_) {
        deviceSubscription_ =
            connect(device_.get(), &DeviceControlController::changed, this, &ClientInputSourceReturn::rebuild);
        lockSubscription_ = connect(device_->inputSourceLock().stateNotifier(), &AsyncMutexStateNotifier::changed, this,
                                    &ClientInputSourceReturn::rebuild);
    }
    rebuild();
}

// The widget can be destroyed while the callback is awaited, so whatever is used after the wait
// must not depend on this.
QCoro::Task<void> ClientInputSourceReturn::giveBack() {
    QPointer<ClientInputSourceReturn> self(this);
    // A local copy keeps the callable alive in the coroutine frame even if the widget and its
    // member go away.
    std::function<QCoro::Task<void>()> run = onReturn_;
    isReturning_ = true;
    rebuild();
    // Clearing in a destructor lowers the flag on a normal end and on an exception alike, and does
    // nothing when the widget is gone.
    struct Clear {
        QPointer<ClientInputSourceReturn> self;
        ~Clear() {
            if (!self) return;
            self->isReturning_ = false;
            self->rebuild();
        }
    } clear{self};
    if (run) co_await run();
}

void ClientInputSourceReturn::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    rebuild();
}

void ClientInputSourceReturn::rebuild() {
    const std::optional<InputSource> current =
        device_ && device_->snapshot() ? device_->snapshot()->inputSource() : std::nullopt;
    // An unknown source compares as not the same, yet doesn't count as differing below, and it
    // keeps the button disabled.
    const bool same = current == clientSource_;
    // Only ever set, never cleared: once another source was seen, the widget stays visible after
    // the processor is back, and can then show the check mark.
    if (current && !same) hasDiffered_ = true;
    setVisible(hasDiffered_);
    const bool locked = device_ && device_->inputSourceActivity().held;
    button_->setEnabled(current && !same && !isReturning_ && !locked);
    button_->setText(pickFor(this, "Client's input: ", "Entrada del cliente: ", "Entrada do cliente: ") +
                     inputSourceLabel(clientSource_));
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    styleOutlinedButton(button_, colors.textPrimary, colors.borderStrong);
    ring_->setVisible(isReturning_);
    ring_->setColor(colors.accent);
    // The order is the priority: a return under way hides the other signs, and being back on the
    // source wins over an earlier unconfirmed write.
    if (isReturning_) {
        button_->setIcon(QIcon());
        button_->setProperty("sign", "returning");
    } else if (same) {
        button_->setIcon(lineIcon(LineIconKind::check, colors.success, 18));
        button_->setProperty("sign", "back");
    } else if (device_ && device_->unconfirmedInputSource() == clientSource_) {
        button_->setIcon(lineIcon(LineIconKind::warning, colors.warning, 18));
        button_->setProperty("sign", "unconfirmed");
    } else {
        button_->setIcon(lineIcon(LineIconKind::undo, colors.textPrimary, 18));
        button_->setProperty("sign", "undo");
    }
}

}  // namespace quorvalen
