/*
 * Gives each jingle button its fixed icon and colour; both switches leave the call button to the
 * final return, so every path returns a value and a compiler can still warn of an unhandled
 * button.
 */
#include "screens/kivo_dj/jingles/jingle_button_view.h"

#include "screens/kivo_dj/theme/kivo_palette.h"

namespace quorvalen {

LineIconKind jingleButtonIcon(JingleButton button) {
    switch (button) {
    case JingleButton::siren:
        return LineIconKind::megaphone;
    case JingleButton::horn:
        return LineIconKind::speaker;
    case JingleButton::call:
        break;
    }
    return LineIconKind::phone;
}

QColor jingleButtonColour(JingleButton button) {
    switch (button) {
    case JingleButton::siren:
        return KivoPalette::deckA();
    case JingleButton::horn:
        return KivoPalette::deckB();
    case JingleButton::call:
        break;
    }
    return QColor::fromRgba(0xFFFFB800);
}

}  // namespace quorvalen
