#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "widgets/line_icon.h"

class QLabel;
class QWidget;

namespace quorvalen {

class KivoPressable;

inline constexpr unsigned kLibraryInk = 0xFFFFFFFF;
inline constexpr unsigned kLibraryGrey = 0xFF7A7A84;
inline constexpr unsigned kLibrarySurface = 0xFF17171B;

// A desk button of the library screens: an optional icon and a text, or the icon alone.
KivoPressable* libraryButton(const QString& key, const QString& label, std::optional<LineIconKind> icon,
                             const QString& text, std::function<void()> onTap, QWidget* parent = nullptr);
// The text label inside a libraryButton (null for an icon button).
QLabel* libraryButtonText(KivoPressable* button);
// Greys the text and disables the button, or the reverse.
void setLibraryButtonEnabled(KivoPressable* button, bool enabled);

}  // namespace quorvalen
