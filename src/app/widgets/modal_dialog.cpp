/*
 * Shows a dialog as a popup route and hands its answer to a coroutine waiting for it. open()
 * pushes the route, connects its popped signal and the scrim, then suspends on the future of
 * completion_. finish() and dismiss() set answer_ and go through close() to onPopped(), which
 * completes that future. The destructor completes it too, with no answer, so a caller is not left
 * waiting.
 */
#include "widgets/modal_dialog.h"

#include <QCoro/QCoroFuture>
#include <QPainter>

#include "navigation/navigator.h"
#include "navigation/navigator_key.h"
#include "theme/quorvalen_theme.h"
#include "widgets/dialog_layer.h"

namespace quorvalen {

namespace {

Navigator* navigatorOf(QWidget* context) {
    for (QWidget* widget = context; widget; widget = widget->parentWidget())
        if (auto* navigator = qobject_cast<Navigator*>(widget)) return navigator;
    return appNavigatorKey().currentState();
}

}  // namespace

ModalDialog::ModalDialog(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground, false);
    setFocusPolicy(Qt::StrongFocus);
}

ModalDialog::~ModalDialog() { completion_.complete(std::nullopt); }

void ModalDialog::finish(QVariant answer) {
    // Without a route, before opening or after closing, the call is ignored, so a late answer
    // changes nothing.
    if (!route_) return;
    answer_ = std::move(answer);
    close();
}

void ModalDialog::dismiss() {
    if (!route_) return;
    answer_.reset();
    close();
}

void ModalDialog::close() {
    Navigator* navigator = qobject_cast<Navigator*>(route_->parent());
    if (!navigator) return;
    // pop() takes the current route, so with another route above this one it would close the wrong
    // one.
    if (navigator->currentRoute() == route_.data())
        navigator->pop();
    else
        navigator->removeRoute(route_.data());
    // A removed route is not popped: answer here.
    onPopped();
}

bool ModalDialog::isTopmost() const {
    if (!route_) return false;
    auto* navigator = qobject_cast<Navigator*>(route_->parent());
    return navigator && navigator->currentRoute() == route_.data();
}

void ModalDialog::onPopped() {
    // Cleared before completing, so that code resumed by the answer already finds the dialog
    // closed.
    route_ = nullptr;
    completion_.complete(answer_);
}

bool ModalDialog::canOpen(QWidget* context) { return navigatorOf(context) != nullptr; }

QCoro::Task<std::optional<QVariant>> ModalDialog::open(QWidget* context, ModalDialog* dialog, QString routeName) {
    Navigator* navigator = navigatorOf(context);
    if (!navigator) {
        qWarning() << "modal_dialog: no navigator to show a dialog on";
        delete dialog;
        co_return std::nullopt;
    }
    QFuture<std::optional<QVariant>> answer = dialog->completion_.future();
    Route* route = navigator->pushPopup(dialog, routeName);
    dialog->route_ = route;
    if (!dialog->dismissOnBack_) route->setPopGuard([] { return false; });
    QObject::connect(route, &Route::popped, dialog, [dialog] { dialog->onPopped(); });
    if (auto* layer = qobject_cast<DialogLayer*>(dialog->parentWidget())) {
        QObject::connect(layer, &DialogLayer::scrimPressed, dialog, [dialog, layer] {
            // Dialogs sharing a layer each hear the press; with two stacked, only the top one may
            // close.
            if (dialog->dismissOnTapOutside_ && layer->topPopup() == dialog) dialog->dismiss();
        });
    }
    // The dialog may be gone by the time the answer arrives, so nothing after this line touches
    // it.
    const std::optional<QVariant> result = co_await answer;
    co_return result;
}

void ModalDialog::setFrame(double radius, double borderWidth, QColor QuorvalenTheme::*border) {
    radius_ = radius;
    borderWidth_ = borderWidth;
    border_ = border;
    update();
}

void ModalDialog::setFill(QColor QuorvalenTheme::*fill) {
    fill_ = fill;
    update();
}

void ModalDialog::setFramePainted(bool painted) {
    framePainted_ = painted;
    update();
}

void ModalDialog::paintEvent(QPaintEvent*) {
    if (!framePainted_) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors.*border_, borderWidth_));
    painter.setBrush(colors.*fill_);
    // The pen is centred on the outline: at width 1 the inset is 0.5, which keeps the outer half
    // of the border inside the widget.
    const double inset = borderWidth_ / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius_, radius_);
}

}  // namespace quorvalen
