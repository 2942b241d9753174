#include "run_host.h"

#include <QApplication>

#include "command_line.h"
#include "desktop_seam.h"
#include "home_shortcut_hand_off.h"
#include "host_window.h"
#include "platform/home_shortcut_hand_over.h"

namespace quorvalen::host {

int runHostWindow(const HostProject& project) {
    HostWindow window(project);
    if (!window.open(QStringLiteral("Quorvalen"), QPoint(10, 10), QSize(1280, 720)))
        return 1;
    window.setQuitOnClose(true);
    QApplication::exec();
    return 0;
}

int runHost(int argc, char** argv) {
    AttachParentConsole();
    ComApartment apartment;
    // Taken before QApplication removes the options it understands.
    std::vector<std::string> arguments = CollectCommandLineArguments(argc, argv);

    // Scale by the monitor's exact factor (DPI / 96 on Windows), not a rounded one.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication application(argc, argv);
    // Only the host window's own close ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // A start from a desktop entry action while the program runs: the running one opens it.
    if (handOffHomeShortcut(arguments, platform::homeShortcutServerName())) return 0;
    return runHostWindow(defaultHostProject(std::move(arguments)));
}

}  // namespace quorvalen::host
