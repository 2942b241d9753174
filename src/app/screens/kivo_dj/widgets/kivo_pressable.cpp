/*
 * Implements a button with two modes, chosen by whether a press action is set. In tap mode the
 * base class turns mouse input into clicked, which runs the tap action. In hold mode event() takes
 * mouse and touch input itself and passes it through pointerDown() and pointerUp() to press() and
 * release(), which pair each reported press with one release. Activation keys and assistive
 * technology go through activate() in both modes. The accessibility node keeps no state and asks
 * the button each time.
 */
#include "screens/kivo_dj/widgets/kivo_pressable.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <mutex>

namespace quorvalen {

namespace {

// One button node: the child's own nodes are left out and the tap action is offered only while
// the button is enabled.
class PressableNode : public QAccessibleWidget {
public:
    explicit PressableNode(KivoPressable* button) : QAccessibleWidget(button, QAccessible::Button) {}

    KivoPressable* button() const { return static_cast<KivoPressable*>(widget()); }

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    // An explicit toggled value wins over Qt's own checked state, and a button with neither is
    // announced without an on or off state.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.disabled = !button()->usable();
        if (const std::optional<bool> toggled = button()->toggled()) {
            state.checkable = true;
            state.checked = *toggled;
        } else if (button()->isCheckable()) {
            state.checkable = true;
            state.checked = button()->isChecked();
        }
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && button()->accessibleName().isEmpty()) return button()->text();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override {
        if (!button()->usable()) return {};
        return {pressAction()};
    }

    void doAction(const QString& name) override {
        // activate() checks usable() again, so an action list read before the button was disabled
        // cannot press it.
        if (name == pressAction()) button()->activate();
    }
};

// Qt tries an object's own class name first and then those of its base classes, so subclasses can
// get this node too. Null leaves the object to other factories.
QAccessibleInterface* pressableNodeFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(KivoPressable::staticMetaObject.className()) && object && object->isWidgetType())
        return new PressableNode(static_cast<KivoPressable*>(object));
    return nullptr;
}

bool isActivateKey(int key) { return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

KivoPressable::KivoPressable(Options options, QWidget* child, QWidget* parent)
    : QAbstractButton(parent), options_(std::move(options)), child_(child) {
    static std::once_flag factory;
    std::call_once(factory, [] { QAccessible::installFactory(pressableNodeFactory); });
    setObjectName(options_.key);
    setAccessibleName(options_.label);
    setText(options_.label);
    if (options_.toggled) setToggled(*options_.toggled);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    if (child_) {
        // Mouse events over the child reach the button, so the whole box responds.
        child_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Texts inside keep their own text colour, not the button text of the palette.
        child_->setForegroundRole(QPalette::WindowText);
        layout->addWidget(child_, 0, Qt::AlignCenter);
    }
    // holds() is asked at each click, so setting or clearing the hold actions later switches the
    // mode without reconnecting.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!holds() && options_.enabled && options_.onTap) options_.onTap();
    });
    // The actions move out of options_ and straight back into it; the call is made for the touch
    // attribute that is set along with them.
    setHoldActions(std::move(options_.onPress), std::move(options_.onRelease));
    setPressableEnabled(options_.enabled);
}

void KivoPressable::setColours(const QColor& fill, const QColor& border) {
    options_.fill = fill;
    options_.border = border;
    update();
}

void KivoPressable::setRadius(qreal radius) {
    options_.radius = radius;
    update();
}

// An empty onPress makes this a tap button, whatever onRelease holds.
void KivoPressable::setHoldActions(std::function<void()> onPress, std::function<void()> onRelease) {
    options_.onPress = std::move(onPress);
    options_.onRelease = std::move(onRelease);
    // Hold buttons read raw touches; tap buttons take the mouse events made from them.
    setAttribute(Qt::WA_AcceptTouchEvents, holds());
}

// A click does not flip the state, because nextCheckState() does nothing; the owner has to call
// this for each change.
void KivoPressable::setToggled(bool toggled) {
    options_.toggled = toggled;
    setCheckable(true);
    setChecked(toggled);
}

// The flag is kept apart from the widget's own state: under a disabled parent pressableEnabled()
// can still be true while usable() is false.
void KivoPressable::setPressableEnabled(bool enabled) {
    options_.enabled = enabled;
    setEnabled(enabled);
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    if (!enabled) setFocusHighlight(false);
}

// A 30 by 20 child gives 46 by 32 with the margins, which is raised to 48 by 48.
QSize KivoPressable::sizeHint() const {
    QSize hint = layout() ? layout()->sizeHint() : QSize();
    return hint.expandedTo(minimumSizeHint());
}

bool KivoPressable::usable() const { return options_.enabled && isEnabled(); }

void KivoPressable::activate() {
    if (!usable()) return;
    if (!holds()) {
        if (options_.onTap) options_.onTap();
        return;
    }
    press();
    release();
}

// Enabling is checked here but not in release(), so a press that was reported can still be ended
// after the button is disabled.
void KivoPressable::press() {
    if (!usable() || down_) return;
    down_ = true;
    if (options_.onPress) options_.onPress();
}

void KivoPressable::release() {
    if (!down_) return;
    // Cleared before the callback, so a release() nested inside it does nothing.
    down_ = false;
    if (options_.onRelease) options_.onRelease();
}

// The first pointer owns the press until it lifts. If finger 0 goes down, then finger 1 goes down
// and up, only finger 0's lift releases. The mouse takes part as pointer -1.
void KivoPressable::pointerDown(int pointer) {
    if (pointer_) return;
    pointer_ = pointer;
    press();
}

void KivoPressable::pointerUp(int pointer) {
    if (pointer_ != pointer) return;
    pointer_.reset();
    release();
}

bool KivoPressable::event(QEvent* event) {
    // Hold buttons are handled before the disabled check of the base class, so that a release
    // still arrives after the button was disabled during its press.
    if (holds()) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            // Qt sends the second of two quick presses as a double click, so without this case
            // fast repeated hits would be lost.
            case QEvent::MouseButtonDblClick:
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                    setFocusHighlight(false);
                    pointerDown(kMouse);
                }
                // Other mouse buttons are swallowed too, so the base class does not start a click
                // of its own.
                return true;
            case QEvent::MouseButtonRelease:
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) pointerUp(kMouse);
                return true;
            case QEvent::MouseMove:
                return true;
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd: {
                setFocusHighlight(false);
                // While one finger is down, another finger's press or lift arrives as a
                // TouchUpdate, so the state of each point decides, not the event type.
                for (const QEventPoint& point : static_cast<QTouchEvent*>(event)->points()) {
                    if (point.state() == QEventPoint::Pressed) pointerDown(point.id());
                    else if (point.state() == QEventPoint::Released) pointerUp(point.id());
                }
                // Accepting the touch keeps its later events coming here and stops Qt from making
                // mouse events of it, which would press again.
                event->accept();
                return true;
            }
            case QEvent::TouchCancel:
                // A cancelled touch brings no release, so the owning pointer is ended here and
                // onRelease still runs.
                if (pointer_) pointerUp(*pointer_);
                return true;
            default:
                break;
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        setFocusHighlight(false);
    }
    return QAbstractButton::event(event);
}

// Activation keys act on key down and do not reach the base class. Auto-repeat is swallowed, so a
// held key activates once.
void KivoPressable::keyPressEvent(QKeyEvent* event) {
    if (isActivateKey(event->key())) {
        setFocusHighlight(hasFocus());
        if (!event->isAutoRepeat()) activate();
        return;
    }
    if (hasFocus()) setFocusHighlight(true);
    QAbstractButton::keyPressEvent(event);
}

void KivoPressable::keyReleaseEvent(QKeyEvent* event) {
    // activate() already ran on key down; the base class must not see this release as part of a
    // click.
    if (isActivateKey(event->key())) return;
    QAbstractButton::keyReleaseEvent(event);
}

// Focus gained by a click or from code does not show the highlight; a later key press can still
// turn it on.
void KivoPressable::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    setFocusHighlight(reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                      reason == Qt::ShortcutFocusReason);
    QAbstractButton::focusInEvent(event);
}

void KivoPressable::focusOutEvent(QFocusEvent* event) {
    setFocusHighlight(false);
    QAbstractButton::focusOutEvent(event);
}

void KivoPressable::setFocusHighlight(bool shown) {
    if (focusHighlight_ == shown) return;
    focusHighlight_ = shown;
    update();
}

void KivoPressable::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor border = focusHighlight_ ? focusBorder() : options_.border;
    const qreal width = focusHighlight_ ? 2.0 : options_.borderWidth;
    // A stroke is centred on its path, so an inset of half its width keeps it inside the widget:
    // 0.75 for the default border, 1 for the highlight.
    const qreal inset = width / 2;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), options_.radius, options_.radius);
    painter.fillPath(path, options_.fill);
    // A QPen of width 0 would still draw a one-pixel line, so no border means no stroke.
    if (width > 0) painter.strokePath(path, QPen(border, width));
}

}  // namespace quorvalen
