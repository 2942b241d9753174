/*
 * Runs an action after a press has been held long enough, or after a yes to a question. A left
 * press starts the hold animation, each tick repaints the ring and checks for the full value, and
 * a release or leaving the tile sets it back to 0. With accessible navigation on, the press starts
 * no animation and the release opens the question; the keys open it in either mode. Both paths end
 * in the onHeld_ of that moment, copied before the call.
 */
#include "screens/system_view/widgets/held_target.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "core/async/detach.h"
#include "core/motion/accessible_navigation.h"
#include "l10n/app_localizations.h"
#include "screens/system_view/widgets/framed_target.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "widgets/frame_animation.h"
#include "widgets/question_dialog.h"

namespace quorvalen {

namespace {
constexpr int kSide = 56;
constexpr int kRing = 48;

// The progress ring over the tile, in warning amber on a transparent track.
class HoldRing : public QWidget {
public:
    HoldRing(const FrameAnimation& hold, QWidget* parent) : QWidget(parent), hold_(hold) {
        setObjectName("held_target_ring");
        setFixedSize(kRing, kRing);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (hold_.value() <= 0 || !findThemeData(this)) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(QuorvalenTheme::of(this).warning, 3);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        // Half of the 3-pixel pen lies outside the path, so the inset of 1.5 keeps the arc inside
        // the widget.
        const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        // Qt counts these angles in sixteenths of a degree, anticlockwise from three o'clock: 90 *
        // 16 starts at the top and the minus sign runs clockwise, so a value of 0.25 gives -1440,
        // a quarter turn.
        painter.drawArc(box, 90 * 16, -int(hold_.value() * 360 * 16));
    }

private:
    const FrameAnimation& hold_;
};
}  // namespace

HeldTarget::HeldTarget(Scheduler& scheduler, QString label, QString question, QString confirmLabel,
                       std::function<void()> onHeld, QWidget* sign, Millis holdFor, QWidget* parent)
    : QWidget(parent),
      onHeld_(std::move(onHeld)),
      tile_(new FramedTarget(scheduler, label, [] {}, {}, sign, kSide, false, this)),
      hold_(new FrameAnimation(scheduler, holdFor, this)) {
    // The ring keeps a reference to hold_, so it can only be built once hold_ exists.
    ring_ = new HoldRing(*hold_, this);
    setFixedSize(kSide, kSide);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Presses must reach this widget and not the tile, whose empty tap function only keeps it from
    // being drawn dimmed.
    tile_->setAttribute(Qt::WA_TransparentForMouseEvents);
    tile_->setFocusPolicy(Qt::NoFocus);
    ring_->move((kSide - kRing) / 2, (kSide - kRing) / 2);
    setTexts(std::move(label), std::move(question), std::move(confirmLabel));
    connect(hold_, &FrameAnimation::ticked, this, &HeldTarget::onHoldTick);
}

void HeldTarget::setTexts(QString label, QString question, QString confirmLabel) {
    label_ = std::move(label);
    question_ = std::move(question);
    confirmLabel_ = std::move(confirmLabel);
    tile_->setTooltipText(label_);
    tile_->setToolTip(QString());  // the tile ignores the pointer: no tooltip on hover
    setAccessibleName(label_);
}

double HeldTarget::holdValue() const { return hold_->value(); }

void HeldTarget::onHoldTick() {
    ring_->update();
    if (hold_->value() < 1.0) return;
    // The reset comes before the action, so the full value is gone by then and nothing touches
    // this object after the action returns.
    resetHold();
    if (onHeld_) {
        auto action = onHeld_;
        action();
    }
}

void HeldTarget::resetHold() {
    if (hold_->value() != 0.0 || hold_->isRunning()) hold_->setValue(0);
}

void HeldTarget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    if (AccessibleNavigation::isActive()) return;
    hold_->setValue(0);
    hold_->animateTo(1);
}

void HeldTarget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    resetHold();
    if (AccessibleNavigation::isActive() && rect().contains(event->position().toPoint())) ask();
}

void HeldTarget::mouseMoveEvent(QMouseEvent* event) {
    // Leaving the tile cancels the press for good: coming back with the button still down does not
    // restart the hold.
    if (pressed_ && !rect().contains(event->position().toPoint())) {
        pressed_ = false;
        resetHold();
    }
    QWidget::mouseMoveEvent(event);
}

void HeldTarget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        ask();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HeldTarget::ask() {
    const AppLocalizations* table = AppLocalizations::of(this);
    const QString cancel = (table ? *table : currentL10n()).pick("Cancel", "Cancelar", "Cancelar");
    auto* dialog = new QuestionDialog(QStringLiteral("held_target"), {QString(), question_, cancel, confirmLabel_},
                                      QuestionDialog::Tone::accent);
    auto asking = ModalDialog::open(this, dialog, QStringLiteral("held_target_question"));
    // The lambda captures nothing: its parameters live in the coroutine frame, while a closure
    // would be gone after the first suspension. The QPointer turns null if the target is deleted
    // while the question is open.
    detach(
        [](QCoro::Task<std::optional<QVariant>> asking, QPointer<HeldTarget> self) -> QCoro::Task<void> {
            const std::optional<QVariant> answer = co_await std::move(asking);
            if (!self || !answer || !answer->toBool() || !self->onHeld_) co_return;
            auto action = self->onHeld_;
            action();
        }(std::move(asking), QPointer<HeldTarget>(this)),
        "held_target");
}

}  // namespace quorvalen
