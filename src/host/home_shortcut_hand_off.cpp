/*
 * Sends a requested home shortcut as one line over a local socket to the running instance and
 * waits for a one-line answer. The result turns on delivery, not on acceptance: once the line is
 * written, this start reports true whatever the reply.
 */
#include "home_shortcut_hand_off.h"

#include <QLocalSocket>

#include "platform/home_shortcut_hand_over.h"

namespace quorvalen::host {

bool handOffHomeShortcut(const std::vector<std::string>& arguments, const QString& serverName) {
    const QString shortcut = platform::homeShortcutArgument(arguments);
    if (shortcut.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(1000)) return false;
    // The limit counts bytes including the newline, hence the minus one.
    socket.write(shortcut.toUtf8().left(platform::kHomeShortcutLineLimit - 1) + '\n');
    if (!socket.waitForBytesWritten(1000)) return false;
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() < platform::kHomeShortcutLineLimit) {
        // The two seconds apply to each wait, not to the whole reply.
        if (!socket.waitForReadyRead(2000)) break;
        reply += socket.read(platform::kHomeShortcutLineLimit - reply.size());
    }
    if (reply == "ok\n") {
        qInfo("host: handed the home shortcut %s to the running instance", qUtf8Printable(shortcut));
        return true;
    }
    qWarning("host: the running instance did not take the home shortcut %s", qUtf8Printable(shortcut));
    return true;
}

}  // namespace quorvalen::host
