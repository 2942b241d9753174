#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "screens/initial/home_shortcuts.h"

class QLocalServer;

namespace quorvalen {

// The running instance's side of the desktop entry's actions: a local socket on which a second
// start hands over the shortcut it was started with (platform/home_shortcut_hand_over.h). Picks
// that arrive before a handler is set wait for it, the start's own shortcut first. UI thread only.
class HomeShortcutHandOver : public QObject {
    Q_OBJECT
public:
    // startShortcut: the name this start was given, or empty.
    HomeShortcutHandOver(QString serverName, const QString& startShortcut);
    ~HomeShortcutHandOver() override;

    // Listens unless another live instance already does; a socket left by a crashed one is replaced.
    bool start();
    bool listening() const;
    // Takes the handler of picks and gives it the waiting ones.
    void setHandler(HomeShortcuts::PickHandler handler);

    static std::optional<HomeShortcutKind> kindNamed(const QString& name);

signals:
    // After each pick handed over (a window may come to the front).
    void picked();

private:
    void accept();
    void deliver(HomeShortcutKind kind);

    QString serverName_;
    QLocalServer* server_ = nullptr;
    HomeShortcuts::PickHandler handler_;
    QList<HomeShortcutKind> waiting_;
};

// The home shortcuts of the desktop entry: picks come through the hand-over; the entry's actions
// are fixed, so publishing has nothing to change.
class DesktopHomeShortcuts final : public HomeShortcuts {
public:
    explicit DesktopHomeShortcuts(HomeShortcutHandOver& handOver) : handOver_(&handOver) {}
    QCoro::Task<void> listen(PickHandler handler) override;

private:
    HomeShortcutHandOver* handOver_;
};

}  // namespace quorvalen
