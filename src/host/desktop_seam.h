#pragma once

#include <QByteArray>

class QWidget;

// The calls that differ between Windows and the other desktops. The Windows versions live in
// desktop_seam_windows.cpp, the others in desktop_seam_linux.cpp; CMake compiles one of them.
// Both sides leave DPI to Qt: it is per-monitor aware, scales by the monitor's DPI and follows
// DPI changes of a window moved between monitors.
namespace quorvalen::host {

// Makes console output visible when started from a console or under a debugger.
void AttachParentConsole();

// The main thread's single-threaded COM apartment, for the lifetime of this object.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool entered_ = false;
};

// Gives the window's title bar the user's dark or light application theme.
void UpdateTheme(QWidget& window);

// True for a native message that announces a change of the desktop's colours or theme.
bool isThemeChangeMessage(const QByteArray& eventType, void* message);

}  // namespace quorvalen::host
