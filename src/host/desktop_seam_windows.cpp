/*
 * The Windows side of the desktop calls: console output, the COM apartment, the title bar's theme
 * and the command line. Each function stands alone and keeps no shared state; where a system call
 * fails, the theme stays as it was and the argument list comes back empty.
 */
#include <windows.h>

#include <dwmapi.h>
#include <io.h>
#include <objbase.h>
#include <shellapi.h>

#include <QWidget>
#include <cstdio>
#include <iostream>

#include "command_line.h"
#include "desktop_seam.h"

namespace quorvalen::host {
namespace {

constexpr DWORD kUseImmersiveDarkMode = 20;  // DWMWA_USE_IMMERSIVE_DARK_MODE
constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

}  // namespace

void AttachParentConsole() {
    if (::AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    // The debugger test comes first, so an ordinary start without a parent console does not pop up
    // a new one.
    if (!::IsDebuggerPresent() || !::AllocConsole())
        return;
    FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&reopened, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    // Qt's message handler writes through these same C streams.
    std::ios::sync_with_stdio();
}

ComApartment::ComApartment() {
    // Success includes S_FALSE, for a thread already in such an apartment, and that call needs its
    // CoUninitialize too. A failed call must not be balanced, hence the flag.
    entered_ = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

ComApartment::~ComApartment() {
    if (entered_)
        ::CoUninitialize();
}

void UpdateTheme(QWidget& window) {
    DWORD lightTheme = 0;
    DWORD size = sizeof(lightTheme);
    // A missing value, or one that is not a DWORD, leaves the title bar unchanged.
    if (::RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, RRF_RT_REG_DWORD, nullptr,
                       &lightTheme, &size) != ERROR_SUCCESS)
        return;
    const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
    ::DwmSetWindowAttribute(reinterpret_cast<HWND>(window.winId()), kUseImmersiveDarkMode, &dark, sizeof(dark));
}

bool isThemeChangeMessage(const QByteArray& eventType, void* message) {
    // The event type has to be checked before the cast: message points to a MSG only for this
    // type.
    if (eventType != "windows_generic_MSG" || message == nullptr)
        return false;
    const MSG* msg = static_cast<const MSG*>(message);
    return msg->message == WM_DWMCOLORIZATIONCOLORCHANGED;
}

std::vector<std::string> CollectCommandLineArguments(int, const char* const*) {
    int count = 0;
    wchar_t** split = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (split == nullptr)
        return {};
    // The cast below reads wchar_t text as char16_t, which needs units of equal size.
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    // The strings are copied here, before LocalFree releases the one block that holds the array
    // and its texts.
    std::vector<std::string> arguments = argumentsFromWide(count, reinterpret_cast<const char16_t* const*>(split));
    ::LocalFree(split);
    return arguments;
}

}  // namespace quorvalen::host
