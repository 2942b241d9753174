/*
 * Keeps the screen on by asking the screen saver service over D-Bus to hold off, and hands the
 * returned cookie back to end that. The state lives in a shared link, not in the keeper, because a
 * request may still wait for its reply when the keeper is disabled or destroyed. Both clear the
 * wanted flag before releasing, and a reply that comes in later checks the flag and releases its
 * cookie at once.
 */
#include "services/screen_saver_keep_awake.h"

#include <QCoro/QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <optional>

namespace quorvalen {

namespace {
constexpr int kCallTimeoutMs = 3000;

QDBusMessage screenSaverCall(const char* method) {
    return QDBusMessage::createMethodCall(ScreenSaverKeepAwake::kService, ScreenSaverKeepAwake::kPath,
                                          ScreenSaverKeepAwake::kInterface, method);
}
}  // namespace

// Shared with a call still waiting for its reply, so the reply finds it after the keeper is gone.
struct ScreenSaverKeepAwake::Link {
    Link(QDBusConnection bus, QString applicationName) : bus(std::move(bus)), applicationName(std::move(applicationName)) {}

    QDBusConnection bus;
    QString applicationName;
    bool wanted = false;
    bool requesting = false;
    std::optional<uint> cookie;
    bool unavailableLogged = false;

    void release() {
        if (!cookie) return;
        QDBusMessage call = screenSaverCall("UnInhibit");
        call << *cookie;
        // Cleared with the call, so a second release, such as disable() followed by the
        // destructor, sends nothing.
        cookie.reset();
        // Nothing waits for the answer: a service that went away has dropped the request with it.
        bus.send(call);
    }

    void logUnavailable(const QString& reason) {
        if (unavailableLogged) return;
        unavailableLogged = true;
        qInfo().noquote() << "keep_screen_awake: no screen saver service to keep the screen on (" + reason +
                                 "); measuring goes on";
    }
};

ScreenSaverKeepAwake::ScreenSaverKeepAwake(QDBusConnection bus, QString applicationName)
    : link_(std::make_shared<Link>(std::move(bus), std::move(applicationName))) {}

ScreenSaverKeepAwake::~ScreenSaverKeepAwake() {
    link_->wanted = false;
    link_->release();
}

bool ScreenSaverKeepAwake::isEnabled() const { return link_->wanted; }

bool ScreenSaverKeepAwake::isInhibiting() const { return link_->cookie.has_value(); }

QCoro::Task<void> ScreenSaverKeepAwake::enable() {
    // The coroutine holds its own reference and does not touch the keeper after the wait, as the
    // keeper may be gone by then.
    std::shared_ptr<Link> link = link_;
    link->wanted = true;
    // With a request on its way, setting wanted is enough: enable, disable, enable before the
    // reply sends one Inhibit and keeps its cookie.
    if (link->requesting || link->cookie) co_return;
    if (!link->bus.isConnected()) {
        link->logUnavailable(QStringLiteral("no session bus"));
        co_return;
    }
    QDBusMessage call = screenSaverCall("Inhibit");
    call << link->applicationName << QStringLiteral("Measurement running");
    link->requesting = true;
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(link->bus.asyncCall(call, kCallTimeoutMs));
    if (!watcher->isFinished()) co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    link->requesting = false;
    const QDBusPendingReply<uint> reply = *watcher;
    // Covers a missing service and a timeout; with requesting already reset, a later enable()
    // tries again.
    if (reply.isError()) {
        link->logUnavailable(reply.error().name());
        co_return;
    }
    link->cookie = reply.value();
    // Released while the request was on its way.
    if (!link->wanted) link->release();
}

QCoro::Task<void> ScreenSaverKeepAwake::disable() {
    link_->wanted = false;
    link_->release();
    co_return;
}

#ifndef _WIN32
std::shared_ptr<KeepScreenAwake> KeepScreenAwake::desktop() {
    return std::make_shared<ScreenSaverKeepAwake>(QDBusConnection::sessionBus());
}
#endif

}  // namespace quorvalen
