#pragma once

class QWidget;

namespace quorvalen {

// Whether the widget is, or lies inside, a field the user types into (line and text edits, spin
// boxes, editable combo boxes): keys that edit text belong to it, not to shortcuts.
bool isTextInput(const QWidget* widget);

}  // namespace quorvalen
