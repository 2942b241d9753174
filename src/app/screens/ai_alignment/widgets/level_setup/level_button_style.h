#pragma once

class QPushButton;

namespace quorvalen {

struct QuorvalenTheme;

// The primary filled button of the assistant's views, with the theme's disabled colours.
void stylePrimaryLevelButton(QPushButton* button, const QuorvalenTheme& colors, int radius);
// A borderless text button in the secondary text colour.
void styleTextLevelButton(QPushButton* button, const QuorvalenTheme& colors);
// An outlined button in the text colour.
void styleOutlinedLevelButton(QPushButton* button, const QuorvalenTheme& colors, int radius);

}  // namespace quorvalen
