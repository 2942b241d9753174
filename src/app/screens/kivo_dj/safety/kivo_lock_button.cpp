/*
 * Lets the user lock touches by holding a padlock and unlock them by dragging or stepping a thumb
 * along a rail. KivoLockButton listens to the shared KivoTouchLock and swaps the two controls
 * whenever its locked state differs from the control on show. The controls never swap themselves:
 * they call lock() or unlock() and leave the rest to that signal. WithReminder listens to the same
 * lock and floats a pill over the window, outside the control's own layout. The lock is held
 * through guarded pointers, so its owner may destroy it first.
 */
#include "screens/kivo_dj/safety/kivo_lock_button.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QTouchEvent>
#include <algorithm>
#include <cmath>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "widgets/frame_animation.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {

const QColor kLight = QColor::fromRgba(0xFFDEDEDE);
const QColor kInk = QColor::fromRgba(0xFF0A0A0C);

bool isActivateKey(int key) { return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

OpenPadlock::OpenPadlock(KivoTouchLock& lock, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), lock_(&lock), scheduler_(scheduler), held_(new FrameAnimation(scheduler, kHold, this)) {
    setObjectName(QStringLiteral("kivoLockOpen"));
    setFixedSize(48, 48);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAccessibleName(pickFor(this, "Lock touches: only panic keeps working; to unlock, drag the padlock",
                              "Bloquear los toques: solo el pánico sigue; para desbloquear, arrastra el candado",
                              "Travar os toques: só o pânico continua; para destravar, arraste o cadeado"));
    connect(held_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
}

// Cancels the pending shot so that a hold cut short by destruction does not lock.
OpenPadlock::~OpenPadlock() { completion_.cancel(); }

double OpenPadlock::held() const { return held_->value(); }

// Locks at once, without the hold that pointers need.
void OpenPadlock::activate() {
    if (lock_) lock_->lock();
}

// The first pointer to press owns the hold, and others are ignored until it is dropped. The
// animation just draws the progress; the scheduler's shot, set to the same kHold, is what
// completes the hold.
void OpenPadlock::down(int pointer) {
    if (heldPointer_) return;
    heldPointer_ = pointer;
    held_->setValue(0);
    held_->animateTo(1);
    QPointer<OpenPadlock> self(this);
    completion_ = scheduler_.singleShot(kHold, [self] {
        if (self) self->complete();
    });
}

// Leaving the square ends the hold, and coming back does not resume it: a new press has to start
// from zero. A move to x = 47 keeps the hold, one to x = 49 drops it.
void OpenPadlock::moved(int pointer, const QPointF& at) {
    if (heldPointer_ != pointer) return;
    if (!QRectF(0, 0, 48, 48).contains(at)) drop(pointer);
}

// Also runs on the release after a completed hold, where it clears the owner and empties the ring.
void OpenPadlock::drop(int pointer) {
    if (heldPointer_ != pointer) return;
    heldPointer_.reset();
    completion_.cancel();
    held_->stop();
    held_->setValue(0);
    update();
}

// Fills the ring and asks for the lock once: locking_ is not cleared again in this widget's life.
void OpenPadlock::complete() {
    held_->stop();
    held_->setValue(1);
    update();
    if (locking_) return;
    // Locking rebuilds the control; it waits until this notification is over.
    locking_ = true;
    // The callback captures the lock rather than this padlock, which may be replaced before it
    // runs. With the lock as the timer's context, the call is dropped if the lock is destroyed
    // first.
    QPointer<KivoTouchLock> lock = lock_;
    QTimer::singleShot(0, lock, [lock] { lock->lock(); });
}

bool OpenPadlock::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        // Qt delivers the second press of a quick pair as a double click, so without this case
        // that press would start no hold.
        case QEvent::MouseButtonDblClick:
            focusHighlight_ = false;
            down(kMouse);
            return true;
        case QEvent::MouseMove:
            moved(kMouse, static_cast<QMouseEvent*>(event)->position());
            return true;
        case QEvent::MouseButtonRelease:
            drop(kMouse);
            return true;
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            // Touch points share heldPointer_ with the mouse, which uses kMouse. A stationary
            // point matches no branch, so a still finger goes on holding.
            for (const QEventPoint& point : static_cast<QTouchEvent*>(event)->points()) {
                if (point.state() == QEventPoint::Pressed) down(point.id());
                else if (point.state() == QEventPoint::Released) drop(point.id());
                else if (point.state() == QEventPoint::Updated) moved(point.id(), point.position());
            }
            event->accept();
            return true;
        case QEvent::TouchCancel:
            // A cancel drops whichever pointer holds, without looking at the event's points.
            if (heldPointer_) drop(*heldPointer_);
            return true;
        default: return QWidget::event(event);
    }
}

void OpenPadlock::keyPressEvent(QKeyEvent* event) {
    if (isActivateKey(event->key())) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OpenPadlock::focusInEvent(QFocusEvent* event) {
    // The highlight is for focus that arrives by Tab or Shift+Tab; a click gives focus without it,
    // and a press clears it.
    focusHighlight_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    QWidget::focusInEvent(event);
}

void OpenPadlock::focusOutEvent(QFocusEvent* event) {
    focusHighlight_ = false;
    update();
    QWidget::focusOutEvent(event);
}

void OpenPadlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double borderWidth = focusHighlight_ ? 2 : 1.5;
    painter.setPen(QPen(focusHighlight_ ? KivoPressable::focusBorder() : QColor::fromRgba(0xFF2A2A2E), borderWidth));
    painter.setBrush(QColor::fromRgba(0xFF1A1A1E));
    // Half the pen width is taken off each side so that the stroke stays inside the widget: 0.75
    // px for the 1.5 px border.
    const double inset = borderWidth / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 12, 12);
    const double value = held_->value();
    if (value > 0) {
        painter.setPen(QPen(kLight, 3, Qt::SolidLine, Qt::FlatCap));
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // ring therefore starts at the top and runs clockwise: a value of 0.25 gives -1440, a
        // quarter turn.
        painter.drawArc(QRectF(5.5, 5.5, 37, 37), 90 * 16, -int(std::round(value * 360 * 16)));
    }
    paintLineIcon(painter, LineIconKind::lockOpen, QRectF(11, 11, 26, 26), kLight);
}

UnlockRail::UnlockRail(KivoTouchLock& lock, double railLength, double height, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), lock_(&lock), railLength_(railLength), height_(height),
      travelled_(new FrameAnimation(scheduler, kSpan, this)) {
    ensureAccessible();
    setObjectName(QStringLiteral("kivoLockRail"));
    setFixedSize(int(std::round(railLength)), int(std::round(height)));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(pickFor(this, "Unlock touches: drag the padlock all the way",
                              "Desbloquear los toques: arrastra el candado hasta el final",
                              "Destravar os toques: arraste o cadeado até o fim"));
    setAccessibleDescription(pickFor(this, "To unlock without dragging, increase to the end: four steps",
                                     "Para destrabar sin arrastrar, aumente hasta el final: cuatro pasos",
                                     "Para destravar sem arrastar, aumente até o fim: quatro passos"));
    connect(travelled_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
    // The thumb is its own node for finding it; its drawing is the rail's.
    auto* thumb = new QWidget(this);
    thumb->setObjectName(QStringLiteral("kivoLockThumb"));
    thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    thumb->setGeometry(thumbRect().toRect());
    // Keeps the child's geometry on the painted thumb, so code that looks it up by name finds it
    // in the right place.
    connect(travelled_, &FrameAnimation::ticked, thumb, [this, thumb] { thumb->setGeometry(thumbRect().toRect()); });
}

int UnlockRail::percentOf(int steps) { return int(std::round(steps * 100.0 / 4)); }

double UnlockRail::travelled() const { return travelled_->value(); }

// Leaves 4 px free at both ends. A 300 px rail shows its text, so its thumb is 64 wide and
// travel() is 228: the left edge runs from 4 to 232, and the right edge ends at 296.
QRectF UnlockRail::thumbRect() const {
    return QRectF(4 + travelled_->value() * travel(), 4, thumbWidth(), height_ - 8);
}

QString UnlockRail::valueText(int steps) const {
    const QString number = QString::number(percentOf(steps));
    return pickFor(this, "%1%", "%1 %", "%1 %").arg(number);
}

// Three steps forward move the thumb to 25, 50 and 75 percent; the fourth unlocks without counting
// itself. A step back at the start does nothing, not even an announcement.
void UnlockRail::step(bool forward) {
    if (forward) {
        if (steps_ + 1 >= 4) {
            if (lock_) lock_->unlock();
            return;
        }
        ++steps_;
    } else {
        if (steps_ <= 0) return;
        --steps_;
    }
    travelled_->animateTo(steps_ / 4.0);
    announce();
}

// Drops progress from both dragging and stepping, and announces the zero value. A rail that is not
// visible is left as it is, so it neither animates nor speaks.
void UnlockRail::goBack() {
    if (!isVisible()) return;
    steps_ = 0;
    travelled_->animateTo(0);
    announce();
}

void UnlockRail::announce() {
    QAccessibleValueChangeEvent change(this, valueText(steps_));
    QAccessible::updateAccessibility(&change);
}

// Turns pixels into a share of the travel: with travel() at 228, 57 px adds 0.25. The guard covers
// rails too short to leave any travel, where the division would fail or reverse the direction.
void UnlockRail::dragBy(double dx) {
    if (travel() <= 0) return;
    travelled_->setValue(std::clamp(travelled_->value() + dx / travel(), 0.0, 1.0));
    // The rail's repaint and the thumb child's geometry both hang on this signal, so it is emitted
    // here to make them follow the drag.
    emit travelled_->ticked();
}

// Unlocking waits for the release, so a thumb pulled to the end and back before letting go does
// not unlock. The clamp in dragBy() makes exactly 1 reachable.
void UnlockRail::letGo() {
    dragX_.reset();
    if (travelled_->value() >= 1) {
        if (lock_) lock_->unlock();
        return;
    }
    goBack();
}

void UnlockRail::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // A press beside the thumb is accepted, so it does not reach the parent, but it starts no
    // drag.
    if (!thumbRect().contains(event->position())) return;
    // Stops a return still in progress, so the thumb is caught where it is.
    travelled_->stop();
    dragX_ = event->position().x();
}

void UnlockRail::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!dragX_) return;
    const double x = event->position().x();
    dragBy(x - *dragX_);
    // The reference follows the pointer even when the thumb is clamped. After overshooting the end
    // by 30 px, moving back 10 px already pulls the thumb back 10 px.
    dragX_ = x;
}

void UnlockRail::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (dragX_) letGo();
}

bool UnlockRail::event(QEvent* event) {
    if (event->type() == QEvent::TouchCancel && dragX_) {
        letGo();
        return true;
    }
    return QWidget::event(event);
}

void UnlockRail::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Right) {
        // Using an arrow key turns the highlight on even if the focus came from a click.
        focusHighlight_ = true;
        step(true);
        return;
    }
    if (event->key() == Qt::Key_Left) {
        focusHighlight_ = true;
        step(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

void UnlockRail::focusInEvent(QFocusEvent* event) {
    focusHighlight_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    QWidget::focusInEvent(event);
}

// Steps count only while the rail keeps the focus; losing it sends the thumb back to the start.
void UnlockRail::focusOutEvent(QFocusEvent* event) {
    focusHighlight_ = false;
    goBack();
    update();
    QWidget::focusOutEvent(event);
}

void UnlockRail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double borderWidth = focusHighlight_ ? 2 : 1.5;
    const double inset = borderWidth / 2;
    painter.setPen(QPen(focusHighlight_ ? KivoPressable::focusBorder() : kLight, borderWidth));
    painter.setBrush(kInk);
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), height_ / 2 - inset,
                            height_ / 2 - inset);
    // The hint, right-aligned behind the thumb.
    const QRectF hint(thumbWidth() + 16, 0, railLength_ - thumbWidth() - 28, height_);
    QRectF arrow(hint.right() - 22, (height_ - 22) / 2, 22, 22);
    paintLineIcon(painter, LineIconKind::doubleArrowRight, arrow, QColor::fromRgba(0xFF999999));
    if (isTextShown()) {
        const TextStyle style = KivoTextStyles::bold13();
        painter.setFont(style.font(font()));
        painter.setPen(style.color);
        // On a 300 px rail the hint spans 80 to 288 and the arrow starts at 266, so the text gets
        // 80 to 262. The lower bound keeps the width from going negative.
        const QRectF textBox(hint.left(), 0, std::max(0.0, arrow.left() - 4 - hint.left()), height_);
        const QString text = pickFor(this, "drag to unlock", "arrastra para desbloquear", "arraste para destravar");
        // Word wrap may use two lines, so the text is elided at twice the box width rather than at
        // one line's length.
        painter.drawText(textBox, Qt::AlignRight | Qt::AlignVCenter | Qt::TextWordWrap,
                         painter.fontMetrics().elidedText(text, Qt::ElideRight, int(textBox.width() * 2)));
    }
    // The thumb with its glow.
    const QRectF thumb = thumbRect();
    // Six faint shapes overlap, so the glow is strongest near the thumb and fades outwards. They
    // grow from -0.5 px at ring 1, hidden under the thumb, to 7 px at ring 6.
    for (int ring = 6; ring >= 1; --ring) {
        QColor glow = KivoPalette::lockThumbGlow();
        glow.setAlphaF(glow.alphaF() * 0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        const double grow = ring * 1.5 - 2;
        painter.drawRoundedRect(thumb.adjusted(-grow, -grow, grow, grow), 20 + grow, 20 + grow);
    }
    painter.setBrush(kLight);
    // The radius stops at half the height: a 48 px high thumb gets 20, a 36 px one gets 18.
    painter.drawRoundedRect(thumb, std::min(20.0, thumb.height() / 2), std::min(20.0, thumb.height() / 2));
    paintLineIcon(painter, LineIconKind::lock, QRectF(thumb.center() - QPointF(12, 12), QSizeF(24, 24)), kInk);
}

ReminderPill::ReminderPill(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("kivoLockReminder"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(8);
    auto* padlock = new LineIcon(LineIconKind::lock, 20);
    padlock->setColor(kLight);
    const QString text = pickFor(this, "Locked: drag the padlock", "Bloqueada: arrastra el candado", "Travada: arraste o cadeado");
    auto* words = new QLabel(text);
    applyTextStyle(words, KivoTextStyles::heavy15());
    auto* arrow = new LineIcon(LineIconKind::arrowForward, 20);
    arrow->setColor(kLight);
    row->addWidget(padlock);
    row->addWidget(words);
    row->addWidget(arrow);
    setAccessibleName(text);
    // The height is set before adjustSize(), which then takes the width from the words; no layout
    // sizes the pill in the window.
    setFixedHeight(44);
    // Room for the shadow is left to the window; the pill keeps its own size.
    adjustSize();
}

void ReminderPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kLight, 1.5));
    painter.setBrush(QColor::fromRgba(0xFF242428));
    // The 44 px height less the 1.5 px stroke is 42.5, and half of that, 21.25, makes the ends
    // full half circles.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 21.25, 21.25);
}

WithReminder::WithReminder(KivoTouchLock& lock, QWidget* control, QWidget* parent) : QWidget(parent), lock_(&lock) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(control);
    // Watches its own events through the same filter that place() later puts on its ancestors, so
    // one handler covers both.
    installEventFilter(this);
    connect(&lock, &KivoTouchLock::changed, this, &WithReminder::place);
}

// The pill is a child of the window, not of this widget, so it has to be deleted here. If the
// window went first, the guarded pointer is null and the delete does nothing.
WithReminder::~WithReminder() { delete pill_; }

// Only observes: the base call lets the event continue to its target.
bool WithReminder::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange: place(); break;
        default: break;
    }
    return QObject::eventFilter(watched, event);
}

// Brings the pill in line with the lock and the widget's position; it may be called at any time
// and repeatedly. While this widget is its own window there is nothing to overlay, so no pill is
// shown.
void WithReminder::place() {
    QWidget* top = window();
    const bool shown = lock_ && lock_->reminding() && isVisible() && top != this;
    if (!shown) {
        if (pill_) pill_->hide();
        return;
    }
    // A pill belongs to one window, so moving the control to another one means building a new pill
    // there.
    if (!pill_ || overlayParent_ != top) {
        delete pill_;
        pill_ = new ReminderPill(top);
        overlayParent_ = top;
        // Ancestors' moves move the control too.
        for (QWidget* w = parentWidget(); w && w != top; w = w->parentWidget()) w->installEventFilter(this);
    }
    // The corner is in the window's coordinates because the window is the pill's parent.
    const QPoint corner = mapTo(top, QPoint(0, height() + 10));
    pill_->move(corner);
    // Read before show(), so that the alert is sent when the pill appears and not on each move
    // while it is visible.
    const bool wasHidden = pill_->isHidden();
    pill_->show();
    pill_->raise();
    if (wasHidden) {
        QAccessibleEvent alert(pill_.data(), QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

KivoLockButton::KivoLockButton(KivoTouchLock& lock, double railLength, double height, Scheduler& scheduler,
                               QWidget* parent)
    : QWidget(parent), lock_(&lock), railLength_(railLength), height_(height), scheduler_(scheduler),
      holder_(new QWidget), reminder_(nullptr) {
    auto* holderLayout = new QHBoxLayout(holder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    // The reminder wraps the holder rather than a control, so it survives the swaps. It must exist
    // before follow(), which resizes it.
    reminder_ = new WithReminder(lock, holder_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(reminder_);
    connect(&lock, &KivoTouchLock::changed, this, &KivoLockButton::follow);
    follow();
}

// The lock's signal also serves the reminder, so it can arrive with the locked state unchanged;
// the control is then kept, along with any drag or hold in progress.
void KivoLockButton::follow() {
    if (!lock_) return;
    const bool locked = lock_->locked();
    const bool isRail = qobject_cast<UnlockRail*>(control_) != nullptr;
    if (control_ && isRail == locked) return;
    // Deletion is deferred because the old control may still be running: the rail calls unlock()
    // from its own event handlers. Hiding it takes it off the screen and out of the layout
    // meanwhile.
    if (control_) control_->deleteLater(), control_->hide();
    if (locked) control_ = new UnlockRail(*lock_, railLength_, height_, scheduler_, holder_);
    else control_ = new OpenPadlock(*lock_, scheduler_, holder_);
    holder_->layout()->addWidget(control_);
    control_->show();
    // Sizes are settled from the inside out, since each outer widget measures the one within it.
    holder_->adjustSize();
    reminder_->adjustSize();
    adjustSize();
}

}  // namespace quorvalen
