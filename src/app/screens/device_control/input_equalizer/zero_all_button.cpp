/*
 * Turns a full-length hold, or a confirmed question, into one call of the zero-all callback. A
 * refresh condenses the controller's state into usable_, which the mouse, key and animation
 * handlers check before they act. A press starts the hold animation; its ticks repaint the ring
 * and, at full value, run the callback. Keys and accessible navigation go through a dialog
 * instead, and the controller is consulted again once the answer is in. Nothing here listens to
 * the controller, so the owner has to call refresh when its state changes.
 */
#include "screens/device_control/input_equalizer/zero_all_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include "core/async/detach.h"
#include "core/motion/accessible_navigation.h"
#include "screens/device_control/input_equalizer/equalizer_signs.h"
#include "screens/device_control/input_equalizer/input_equalizer_texts.h"
#include "screens/device_control/services/device_control_controller.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "widgets/frame_animation.h"
#include "widgets/question_dialog.h"

namespace quorvalen {

namespace texts = input_equalizer_texts;

namespace {
// The hold ring, 40 by 40 with a stroke of 3, filled to the hold's value.
class ZeroAllRing : public QWidget {
public:
    // Keeps a reference to the button's animation, so a paint reads the current value; the
    // animation has to exist for as long as the ring can be painted.
    ZeroAllRing(const FrameAnimation& hold, QWidget* parent) : QWidget(parent), hold_(hold) {
        setObjectName("input_eq_zero_all_ring");
        setFixedSize(40, 40);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!findThemeData(this)) return;
        const QuorvalenTheme& theme = QuorvalenTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // An inset of half the stroke keeps the 3 px line inside the 40 by 40 widget instead of
        // cutting off its outer half.
        const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        painter.setPen(QPen(theme.border, 3));
        painter.drawEllipse(box);
        if (hold_.value() <= 0) return;
        painter.setPen(QPen(theme.warning, 3, Qt::SolidLine, Qt::FlatCap));
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. Starting at
        // 90 * 16 and sweeping by a negative span fills clockwise from the top: a value of 0.25
        // gives -1440, a quarter turn.
        painter.drawArc(box, 90 * 16, -int(hold_.value() * 360 * 16));
    }

private:
    const FrameAnimation& hold_;
};
}  // namespace

// The animation is made in the initializer list because the ring, built in the body, takes a
// reference to it.
ZeroAllButton::ZeroAllButton(Scheduler& scheduler, std::shared_ptr<DeviceControlController> controller,
                             std::function<void()> onZeroAll, QWidget* parent)
    : QWidget(parent),
      controller_(std::move(controller)),
      onZeroAll_(std::move(onZeroAll)),
      label_(new QLabel),
      hold_(new FrameAnimation(scheduler, kHold, this)) {
    setObjectName("input_eq_zero_all");
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    QFont font = label_->font();
    font.setPointSizeF(13);
    font.setWeight(QFont::DemiBold);
    label_->setFont(font);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* area = new QWidget;
    // The offsets centre things on (32, 28): the 40 px ring at (12, 8), the turning sign of 20 at
    // (22, 18) and the warning of 22 at (21, 17).
    area->setFixedSize(64, 56);
    area->setAttribute(Qt::WA_TransparentForMouseEvents);
    ring_ = new ZeroAllRing(*hold_, area);
    ring_->move(12, 8);
    zeroing_ = new Turning(scheduler, 20, area);
    zeroing_->setObjectName("input_eq_zeroing");
    zeroing_->move(22, 18);
    warning_ = new LineIcon(LineIconKind::warning, 22, area);
    warning_->setObjectName("input_eq_zero_all_not_confirmed");
    warning_->move(21, 17);
    flattening_ = new FlatteningSign(area);
    flattening_->setObjectName("input_eq_zero_all_sign");
    flattening_->move(21, 17);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(label_);
    row->addWidget(area);
    label_->hide();
    connect(hold_, &FrameAnimation::ticked, this, &ZeroAllButton::onHoldTick);
    refresh();
}

void ZeroAllButton::setShowLabel(bool show) { label_->setVisible(show); }

double ZeroAllButton::holdValue() const { return hold_->value(); }

void ZeroAllButton::refresh() {
    const DeviceControlController& c = *controller_;
    // Needs an open controller with gains read, no finding and no zeroing under way.
    usable_ = !c.isClosed() && c.inputEqualizerGains() && !c.inputEqualizerFinding() && !c.isZeroingInputEqualizer();
    // Losing usability in the middle of a press drops the hold, so it cannot run on to the
    // callback.
    if (!usable_) {
        pressed_ = false;
        resetHold();
    }
    setEnabled(usable_);
    label_->setText(texts::zeroAll(this));
    setAccessibleName(texts::zeroAllHold(this));
    setToolTip(texts::zeroAllHold(this));
    const bool zeroing = c.isZeroingInputEqualizer();
    // A running zeroing takes precedence over an earlier unconfirmed one, so exactly one of the
    // three signs is set visible.
    const bool warning = !zeroing && c.inputEqualizerZeroNotConfirmed();
    zeroing_->setVisible(zeroing);
    warning_->setVisible(warning);
    flattening_->setVisible(!zeroing && !warning);
    if (findThemeData(this)) {
        const QuorvalenTheme& theme = QuorvalenTheme::of(this);
        const QColor ink = usable_ ? theme.textPrimary : theme.textMuted;
        zeroing_->setColor(theme.processorAccent);
        warning_->setColor(theme.warning);
        flattening_->setColor(ink);
        // The palette goes to the label, not the button; setting the button's own would send it a
        // PaletteChange and call refresh again.
        QPalette palette = label_->palette();
        palette.setColor(QPalette::WindowText, ink);
        label_->setPalette(palette);
    }
}

void ZeroAllButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::ParentChange)
        refresh();
}

void ZeroAllButton::onHoldTick() {
    ring_->update();
    if (hold_->value() < 1.0) return;
    // Rewinding before the callback means a further tick finds a value below 1 and cannot run it
    // twice for one hold.
    resetHold();
    pressed_ = false;
    if (usable_ && onZeroAll_) {
        // A local copy keeps the function alive even if the call destroys this button.
        auto action = onZeroAll_;
        action();
    }
}

void ZeroAllButton::resetHold() {
    if (hold_->value() != 0.0 || hold_->isRunning()) hold_->setValue(0);
    ring_->update();
}

void ZeroAllButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !usable_) return QWidget::mousePressEvent(event);
    pressed_ = true;
    // With accessible navigation the press is just remembered; the release decides whether to ask.
    if (AccessibleNavigation::isActive()) return;
    hold_->setValue(0);
    hold_->animateTo(1);
}

void ZeroAllButton::mouseReleaseEvent(QMouseEvent* event) {
    // After a completed hold pressed_ is already false, so the release that follows goes to the
    // base class.
    if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    resetHold();
    // Moving off the button before letting go cancels the tap.
    if (AccessibleNavigation::isActive() && usable_ && rect().contains(event->position().toPoint())) ask();
}

void ZeroAllButton::keyPressEvent(QKeyEvent* event) {
    if (usable_ && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
        return ask();
    QWidget::keyPressEvent(event);
}

void ZeroAllButton::ask() {
    auto* dialog = new QuestionDialog(QStringLiteral("input_eq_zero_all_question"),
                                      {QString(), texts::zeroAllQuestion(this), texts::cancel(this), texts::zeroAll(this)},
                                      QuestionDialog::Tone::accent);
    if (auto* yes = dialog->findChild<QPushButton*>("input_eq_zero_all_question_confirm"))
        yes->setObjectName("input_eq_zero_all_yes");
    auto asking = ModalDialog::open(this, dialog, QStringLiteral("input_eq_zero_all_question"));
    // The lambda captures nothing and takes parameters instead: these move into the coroutine
    // frame, while captures would be gone with the temporary lambda at the first suspension.
    detach(
        [](QCoro::Task<std::optional<QVariant>> asking, QPointer<ZeroAllButton> self) -> QCoro::Task<void> {
            const std::optional<QVariant> answer = co_await std::move(asking);
            // The equalizer may have stopped being usable while the question was open.
            if (!self || !answer || !answer->toBool() || !self->onZeroAll_) co_return;
            // Recomputes usable_ from the controller before the flag is trusted for the decision
            // below.
            self->refresh();
            if (!self->usable_) co_return;
            auto action = self->onZeroAll_;
            action();
        }(std::move(asking), QPointer<ZeroAllButton>(this)),
        "input_eq");
}

}  // namespace quorvalen
