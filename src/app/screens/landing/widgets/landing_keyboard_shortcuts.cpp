/*
 * Turns two plain keys into lab actions wherever the focus sits inside the wrapped content. An
 * application-wide event filter catches keys on their way to inner widgets, and keyPressEvent
 * takes those that arrive at the wrapper itself. Both go through handleKey, which holds the
 * conditions and tells the caller whether to stop the event.
 */
#include "screens/landing/widgets/landing_keyboard_shortcuts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "widgets/text_input.h"

namespace quorvalen {

LandingKeyboardShortcuts::LandingKeyboardShortcuts(QWidget* child, Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setObjectName("landing_keyboard_shortcuts");
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    qApp->installEventFilter(this);
}

LandingKeyboardShortcuts::~LandingKeyboardShortcuts() { qApp->removeEventFilter(this); }

bool LandingKeyboardShortcuts::handleKey(const QKeyEvent& event) {
    // Auto-repeat is refused, so holding Space down runs its action once.
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat()) return false;
    if (actions_.isCurrentRoute && !actions_.isCurrentRoute()) return false;
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    if (isTextInput(QApplication::focusWidget())) return false;
    if (event.key() == Qt::Key_Space) {
        // The key counts as handled even when no action is set, so it still goes no further.
        if (actions_.onTakeSnapshot) actions_.onTakeSnapshot();
        return true;
    }
    if (event.key() == Qt::Key_F) {
        if (actions_.onMeasureDelay) actions_.onMeasureDelay();
        return true;
    }
    return false;
}

bool LandingKeyboardShortcuts::eventFilter(QObject* watched, QEvent* event) {
    // Keys bound for a widget inside the lab are looked at before that widget sees them, except a
    // focused button's or switch's: Space presses it, and a key it leaves reaches keyPressEvent.
    if (event->type() == QEvent::KeyPress) {
        auto* target = qobject_cast<QWidget*>(watched);
        // The wrapper's own keys are left to keyPressEvent.
        if (target && target != this && isAncestorOf(target) && !qobject_cast<QAbstractButton*>(target) &&
            handleKey(*static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void LandingKeyboardShortcuts::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Without focus somewhere inside, key presses would not come here at all; focus already held
    // by an inner widget is left alone.
    if (!isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
}

void LandingKeyboardShortcuts::keyPressEvent(QKeyEvent* event) {
    if (handleKey(*event)) event->accept();
    else QWidget::keyPressEvent(event);
}

}  // namespace quorvalen
