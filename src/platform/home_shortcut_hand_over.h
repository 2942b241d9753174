#pragma once

// How a second start of the program hands a home shortcut to the running one: it connects to the
// running instance's local socket, writes the shortcut's name and a newline, and reads "ok\n" when
// it was taken. Shared by the host (the second start) and the application module (the running one).

#include <QString>
#include <QtGlobal>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace quorvalen::platform {

// "--home-shortcut=kivo" or "--home-shortcut=alignment": the desktop entry's actions.
inline constexpr const char* kHomeShortcutOption = "--home-shortcut=";
// The longest line either side reads.
inline constexpr int kHomeShortcutLineLimit = 64;

// One socket per user session: in the session's runtime folder when there is one.
inline QString homeShortcutServerName() {
#if defined(_WIN32)
    return QStringLiteral("quorvalen-home-shortcuts");
#else
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) return runtime + QStringLiteral("/quorvalen-home-shortcuts");
    return QStringLiteral("quorvalen-home-shortcuts-%1").arg(::getuid());
#endif
}

// The shortcut name the last such option gives, or empty.
inline QString homeShortcutArgument(const std::vector<std::string>& arguments) {
    QString found;
    const std::string option(kHomeShortcutOption);
    for (const std::string& argument : arguments)
        if (argument.rfind(option, 0) == 0) found = QString::fromStdString(argument.substr(option.size()));
    return found;
}

}  // namespace quorvalen::platform
