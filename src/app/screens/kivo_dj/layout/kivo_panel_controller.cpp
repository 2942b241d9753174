/*
 * Holds the one open panel and puts each request to show or close through an optional asynchronous
 * check. A request is applied at once when unguarded; otherwise a coroutine awaits the check and
 * then applies or drops the change. The shared token in pendingAsk_ ties a running check to its
 * guard, so clearing it cancels the result.
 */
#include "screens/kivo_dj/layout/kivo_panel_controller.h"

#include <QDebug>

namespace quorvalen {

KivoPanelController::~KivoPanelController() = default;

void KivoPanelController::showSmall(QWidget* panel, KivoPanelSide side) { request(Change{panel, side, false}); }

void KivoPanelController::showLarge(QWidget* panel) { request(Change{panel, std::nullopt, true}); }

void KivoPanelController::close() {
    if (!panel_) return;
    request(Change{});
}

void KivoPanelController::request(Change change) {
    if (disposed_) return;
    if (!guardCheck_) {
        apply(change);
        return;
    }
    if (pendingAsk_) {
        drop(change);
        return;
    }
    // Only the pointer's identity matters, not the number.
    auto ask = std::make_shared<int>(0);
    pendingAsk_ = ask;
    auto running = askThenApply(std::move(change), ask);
    (void)running;
}

QCoro::Task<void> KivoPanelController::askThenApply(Change change, std::shared_ptr<int> ask) {
    // The controller may be destroyed while the check is awaited, so members are reached through
    // this pointer afterwards.
    QPointer<KivoPanelController> self(this);
    const QPointer<QWidget> openBefore = panel_;
    // A copy keeps the callable alive if the guard is cleared during the wait.
    const CloseCheck check = guardCheck_;
    bool allowed = false;
    try {
        allowed = co_await check();
    } catch (const std::exception& error) {
        qWarning().noquote() << "kivo_panel_controller: close check failed:" << error.what();
    } catch (...) {
        qWarning().noquote() << "kivo_panel_controller: close check failed";
    }
    if (!self) co_return;
    if (self->pendingAsk_ != ask) {
        self->drop(change);
        co_return;
    }
    self->pendingAsk_.reset();
    if (allowed && self->panel_ == openBefore) self->apply(change);
    else self->drop(change);
}

// The panel already open is spared, so a refused request to show it again does not delete it.
void KivoPanelController::drop(const Change& change) {
    // A panel that is never shown is nobody's: the host owns only the panels it shows.
    if (change.panel && change.panel != panel_) change.panel->deleteLater();
}

void KivoPanelController::apply(const Change& change) {
    clearCloseGuard();  // a new panel starts unguarded
    panel_ = change.panel;
    side_ = change.panel ? change.side : std::nullopt;
    large_ = change.panel && change.large;
    emit changed();
}

void KivoPanelController::guardClose(const QObject* owner, CloseCheck check) {
    // The same owner may replace its check without cancelling the one running.
    if (guardOwner_ != owner) pendingAsk_.reset();
    guardOwner_ = owner;
    guardCheck_ = std::move(check);
}

void KivoPanelController::unguardClose(const QObject* owner) {
    // A late call from an earlier owner leaves the current guard alone.
    if (guardOwner_ == owner) clearCloseGuard();
}

void KivoPanelController::clearCloseGuard() {
    guardOwner_ = nullptr;
    guardCheck_ = {};
    pendingAsk_.reset();
}

void KivoPanelController::dispose() {
    // A check still running finds its token gone and drops its change.
    clearCloseGuard();
    disposed_ = true;
    blockSignals(true);
}

}  // namespace quorvalen
