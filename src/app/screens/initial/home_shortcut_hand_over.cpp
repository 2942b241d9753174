/*
 * Takes shortcut names from a local socket and passes their kinds to a handler, or queues them
 * until there is one. start probes the name and then listens, accept reads and answers one line
 * per connection, and deliver calls the handler or fills the queue. The constructor queues the
 * start's own shortcut before any socket exists, which keeps it first. DesktopHomeShortcuts passes
 * its handler on to this queue.
 */
#include "screens/initial/home_shortcut_hand_over.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include "platform/home_shortcut_hand_over.h"

namespace quorvalen {

HomeShortcutHandOver::HomeShortcutHandOver(QString serverName, const QString& startShortcut)
    : serverName_(std::move(serverName)) {
    if (startShortcut.isEmpty()) return;
    if (const auto kind = kindNamed(startShortcut))
        waiting_.append(*kind);
    else
        qWarning("home_shortcuts: unknown shortcut %s at start", qUtf8Printable(startShortcut));
}

HomeShortcutHandOver::~HomeShortcutHandOver() = default;

std::optional<HomeShortcutKind> HomeShortcutHandOver::kindNamed(const QString& name) {
    if (name == QLatin1String("kivo")) return HomeShortcutKind::kivo;
    if (name == QLatin1String("alignment")) return HomeShortcutKind::alignment;
    return std::nullopt;
}

bool HomeShortcutHandOver::listening() const { return server_ && server_->isListening(); }

bool HomeShortcutHandOver::start() {
    if (listening()) return true;
    // Asked first: with access options the server binds elsewhere and renames over the name, which would
    // take a live instance's socket.
    QLocalSocket probe;
    probe.connectToServer(serverName_);
    // Blocks the calling thread for up to half a second.
    if (probe.waitForConnected(500)) {
        qInfo("home_shortcuts: another instance takes the desktop entry's shortcuts");
        return false;
    }
    // Has to follow the probe, because on Unix it deletes the socket file under that name, whoever
    // made it.
    QLocalServer::removeServer(serverName_);
    server_ = new QLocalServer(this);
    // Takes effect only if set before listen.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(serverName_)) {
        qWarning("home_shortcuts: cannot listen: %s", qUtf8Printable(server_->errorString()));
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &HomeShortcutHandOver::accept);
    return true;
}

void HomeShortcutHandOver::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QPointer<QLocalSocket> guarded(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, guarded] {
            if (!guarded) return;
            // A name may arrive in pieces: "ki" is kept in the socket's property until "vo" and
            // the newline follow. The limit covers all pieces together, and a line that fills it
            // without a newline ends the connection without an answer.
            QByteArray line = guarded->property("line").toByteArray();
            line += guarded->read(platform::kHomeShortcutLineLimit - line.size());
            if (!line.contains('\n')) {
                if (line.size() >= platform::kHomeShortcutLineLimit) guarded->disconnectFromServer();
                else guarded->setProperty("line", line);
                return;
            }
            const QString name = QString::fromUtf8(line.left(line.indexOf('\n')));
            const auto kind = kindNamed(name);
            guarded->write(kind ? "ok\n" : "unknown\n");
            // Closes only after the buffered answer has been written.
            guarded->disconnectFromServer();
            if (!kind) {
                qWarning("home_shortcuts: a second start handed over an unknown shortcut");
                return;
            }
            deliver(*kind);
        });
    }
}

void HomeShortcutHandOver::deliver(HomeShortcutKind kind) {
    if (handler_)
        handler_(kind);
    else
        waiting_.append(kind);
    // Emitted for a pick that is merely queued as well.
    emit picked();
}

void HomeShortcutHandOver::setHandler(HomeShortcuts::PickHandler handler) {
    handler_ = std::move(handler);
    if (!handler_) return;
    // The queue is emptied before the first call, so a handler that leads back here does not get
    // the same picks twice. An empty handler leaves the queue as it is.
    for (const HomeShortcutKind kind : std::exchange(waiting_, {})) handler_(kind);
}

QCoro::Task<void> DesktopHomeShortcuts::listen(PickHandler handler) {
    handOver_->setHandler(std::move(handler));
    co_return;
}

}  // namespace quorvalen
