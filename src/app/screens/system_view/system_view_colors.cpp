/*
 * Maps a role key to a theme field through one pointer-to-member lookup, so the fixed dark colour
 * and the ink of a given theme come from the same field.
 */
#include "screens/system_view/system_view_colors.h"

#include "theme/quorvalen_theme.h"

namespace quorvalen {

namespace {
QColor QuorvalenTheme::*inkOf(const QString& role) {
    if (role == QLatin1String("sub")) return &QuorvalenTheme::inkSub;
    if (role == QLatin1String("grave")) return &QuorvalenTheme::inkBass;
    if (role == QLatin1String("medio")) return &QuorvalenTheme::inkMid;
    if (role == QLatin1String("driver")) return &QuorvalenTheme::inkDriver;
    if (role == QLatin1String("tweeter")) return &QuorvalenTheme::inkTweeter;
    return &QuorvalenTheme::inkOther;
}
}  // namespace

QColor viaColorOf(const QString& role) {
    // Built on the first call and kept, so this colour does not follow theme changes.
    static const QuorvalenTheme dark = QuorvalenTheme::darkColors();
    return dark.*inkOf(role);
}

QColor viaInkOf(const QString& role, const QuorvalenTheme& theme) { return theme.*inkOf(role); }

}  // namespace quorvalen
