/*
 * Ties one InputEqualizerView to the controller found at construction and closes the route once
 * the connection moves on. The constructor builds the page, the first show subscribes to the
 * connection, and onConnectionChanged() compares controllers from then on. Both that check and the
 * view's back button end in leave().
 */
#include "screens/device_control/input_equalizer/input_equalizer_screen.h"

#include <QVBoxLayout>

#include "navigation/navigator.h"
#include "providers/app_scope.h"
#include "screens/device_control/input_equalizer/input_equalizer_view.h"
#include "screens/device_control/services/input_equalizer_custom_store.h"
#include "screens/device_control/services/processor_connection.h"

namespace quorvalen {

InputEqualizerScreen::InputEqualizerScreen(AppScope& scope, Navigator& navigator, QWidget* parent)
    : QWidget(parent),
      navigator_(navigator),
      connection_(ProcessorConnection::instance()),
      customStore_(std::make_unique<InputEqualizerCustomStore>(scope.preferences())) {
    setObjectName("input_eq_screen");
    if (connection_) device_ = connection_->controller();
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(8, 8, 8, 0);
    if (!device_) {
        auto* empty = new QWidget;
        empty->setObjectName("input_eq_empty");
        fill->addWidget(empty);
        return;
    }
    view_ = new InputEqualizerView(scope.scheduler(), device_, [this] { leave(); }, *customStore_);
    fill->addWidget(view_);
}

InputEqualizerScreen::~InputEqualizerScreen() { QObject::disconnect(watch_); }

void InputEqualizerScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A valid watch_ means an earlier show has subscribed already, so showing the page again adds
    // no second connection.
    if (watch_ || !connection_) return;
    watch_ = connect(connection_.get(), &ProcessorConnection::changed, this, &InputEqualizerScreen::onConnectionChanged);
    // Catches a controller swapped between construction and the first show, for which no signal
    // could arrive.
    onConnectionChanged();
}

void InputEqualizerScreen::onConnectionChanged() {
    if (device_ && connection_->controller() != device_) leave();
}

void InputEqualizerScreen::leave() {
    if (leaving_) return;
    for (Route* route : navigator_.routes()) {
        QWidget* content = route->content();
        if (!content || (content != this && !content->isAncestorOf(this))) continue;
        // The current route may refuse the pop, and leaving_ then stays false so a later call can
        // try again.
        if (navigator_.currentRoute() == route) leaving_ = navigator_.maybePop();
        else {
            leaving_ = true;
            navigator_.removeRoute(route);
        }
        return;
    }
}

}  // namespace quorvalen
