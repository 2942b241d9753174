/*
 * Builds the dark and light themes from one set of paired colour values, blends two themes, and
 * finds the theme that applies to a widget. buildTheme() fills the scheme, text styles and app
 * bar, then setComponentThemes() adds the component looks, and the result is a plain value that
 * can be copied. Lookup climbs the widget's parents to the nearest ThemeScope, with the shared
 * dark theme as the fallback. lerp() mixes only the colours it names or finds in the two field
 * tables; other values come whole from one side.
 */
#include "theme/app_theme.h"

#include <QDebug>
#include <QWidget>

namespace quorvalen {

namespace {

// AppThemeData::lerp() walks this table. A scheme colour that is not in it would jump at the
// halfway point instead of blending.
constexpr QColor ColorScheme::*kSchemeFields[] = {
    &ColorScheme::primary, &ColorScheme::onPrimary, &ColorScheme::secondary, &ColorScheme::onSecondary, &ColorScheme::error, &ColorScheme::onError, &ColorScheme::surface, &ColorScheme::onSurface, &ColorScheme::primaryContainer, &ColorScheme::onPrimaryContainer, &ColorScheme::secondaryContainer, &ColorScheme::onSecondaryContainer, &ColorScheme::tertiary, &ColorScheme::onTertiary, &ColorScheme::surfaceContainerLowest, &ColorScheme::surfaceContainerLow, &ColorScheme::surfaceContainer, &ColorScheme::surfaceContainerHigh, &ColorScheme::surfaceContainerHighest, &ColorScheme::outline, &ColorScheme::outlineVariant, &ColorScheme::background, &ColorScheme::onBackground};

// The text roles that lerp() blends, for the same reason as the scheme fields above.
constexpr TextStyle TextTheme::*kTextRoles[] = {
    &TextTheme::displayLarge, &TextTheme::displayMedium, &TextTheme::displaySmall, &TextTheme::headlineLarge, &TextTheme::headlineMedium, &TextTheme::headlineSmall, &TextTheme::titleLarge, &TextTheme::titleMedium, &TextTheme::titleSmall, &TextTheme::bodyLarge, &TextTheme::bodyMedium, &TextTheme::bodySmall, &TextTheme::labelLarge, &TextTheme::labelMedium, &TextTheme::labelSmall};

// fromRgba() keeps the alpha byte, which the QColor constructor taking a QRgb ignores.
QColor argb(QRgb value) { return QColor::fromRgba(value); }

// Alpha runs from 0 to 255, so 80 is about 31 percent opaque. The colour is taken by value, and
// the caller's copy stays as it was.
QColor withAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

// A spacing of nullopt leaves the style without a letter spacing of its own, which is distinct
// from a spacing of 0.
TextStyle role(qreal size, int weight, std::optional<qreal> spacing, const QColor& color) {
    TextStyle style;
    style.family = "Inter";
    style.size = size;
    style.weight = weight;
    style.letterSpacing = spacing;
    style.color = color;
    return style;
}

// Only the colour blends. Size, weight, spacing and family come from a below t = 0.5 and from b
// from 0.5 on, so text changes its metrics once and not on every step.
TextStyle lerpStyle(const TextStyle& a, const TextStyle& b, double t) {
    TextStyle out = t < 0.5 ? a : b;
    out.color = lerpColor(a.color, b.color, t);
    return out;
}

// The component themes; dark selects the dark column of each value.
void setComponentThemes(AppThemeData& d, bool dark) {
    auto pick = [dark](QRgb darkValue, QRgb lightValue) { return argb(dark ? darkValue : lightValue); };
    d.card.fill = pick(0xFF111114, 0xFFFFFFFF);
    d.card.border = pick(0xFF2A2A2E, 0xFFD6CEC1);

    // The fill is the same in both themes; only the text on it changes.
    d.elevatedButton.fill = argb(0xFFEFB773);
    d.elevatedButton.foreground = pick(0xFF0A0A0C, 0xFF1E1B16);
    d.elevatedButton.border = Qt::transparent;
    d.elevatedButton.cornerRadius = 8;
    d.elevatedButton.padding = QMargins(24, 12, 24, 12);
    // The label copies the foreground's colour, so the foreground has to be set before this line.
    // The outlined button and the input styles below depend on the same order.
    d.elevatedButton.label = role(13, 700, 0.4, d.elevatedButton.foreground);

    d.outlinedButton.fill = Qt::transparent;
    d.outlinedButton.foreground = pick(0xFFDEDEDE, 0xFF1E1B16);
    d.outlinedButton.border = pick(0xFF3D3D3D, 0xFF8F8678);
    d.outlinedButton.borderWidth = 0.8;
    d.outlinedButton.cornerRadius = 6;
    d.outlinedButton.label = role(13, 600, 0.3, d.outlinedButton.foreground);

    d.iconButtonForeground = pick(0xFFDEDEDE, 0xFF1E1B16);

    // This pair equals the one that palette() picks for Base, so plain Qt entry fields and themed
    // inputs share a background.
    d.input.fill = pick(0xFF0A0A0C, 0xFFF1ECE4);
    d.input.label = pick(0xFF999999, 0xFF5C554B);
    d.input.hint = pick(0xFF616161, 0xFF8A8276);
    d.input.border = pick(0xFF2A2A2E, 0xFF8F8678);
    d.input.focusedBorder = pick(0xFF00D4FF, 0xFF006A83);
    d.input.labelStyle = role(13, 500, std::nullopt, d.input.label);
    d.input.hintStyle = role(13, 400, std::nullopt, d.input.hint);

    // The same pair as outlineVariant and the app bar's border in buildTheme().
    d.divider.color = pick(0xFF1F1F1F, 0xFFE8E2D8);

    if (dark) {
        // The values are positional and follow the member order of SwitchTheme: selected thumb,
        // thumb, selected track, track, selected outline, outline. Reordering the struct would
        // silently swap colours. The dark selected track and outline are the thumb's colour at
        // alpha 80 and 60, while the light ones are opaque.
        d.switchTheme = {argb(0xFFEFB773), argb(0xFF242428), withAlpha(argb(0xFFEFB773), 80),
                         argb(0xFF1A1A1E), withAlpha(argb(0xFFEFB773), 60), argb(0xFF2A2A2E)};
    } else {
        d.switchTheme = {argb(0xFF8F5310), argb(0xFF8F8678), argb(0xFFEFB773),
                         argb(0xFFE6DFD4), argb(0xFF8F5310), argb(0xFF8F8678)};
    }
    d.scrollbar.thumb = pick(0xFF3D3D3D, 0xFF8F8678);
}

// The title takes the foreground's colour here as a copy, so lerp() has to blend the title and the
// foreground separately.
AppBarTheme appBarTheme(const QColor& background, const QColor& foreground, const QColor& border) {
    AppBarTheme bar;
    bar.background = background;
    bar.foreground = foreground;
    bar.border = border;
    bar.title = role(16, 700, 0.3, foreground);
    return bar;
}

}  // namespace

// Display, headline and title roles use primary. Body roles use secondary, and the labels are
// split: large takes primary, medium secondary, small the faded colour.
TextTheme AppTheme::buildTextTheme(const QColor& primary, const QColor& secondary) {
    // Alpha 180 of 255 is about 71 percent, so the smallest body and label text lets some of its
    // background through.
    const QColor faded = withAlpha(secondary, 180);
    TextTheme t;
    t.displayLarge = role(57, 700, std::nullopt, primary);
    t.displayMedium = role(45, 700, std::nullopt, primary);
    t.displaySmall = role(36, 700, std::nullopt, primary);
    t.headlineLarge = role(32, 700, std::nullopt, primary);
    t.headlineMedium = role(28, 700, std::nullopt, primary);
    t.headlineSmall = role(24, 600, std::nullopt, primary);
    t.titleLarge = role(22, 700, 0.3, primary);
    t.titleMedium = role(16, 600, 0.2, primary);
    t.titleSmall = role(14, 600, 0.1, primary);
    t.bodyLarge = role(16, 400, std::nullopt, secondary);
    t.bodyMedium = role(14, 400, std::nullopt, secondary);
    t.bodySmall = role(12, 400, std::nullopt, faded);
    t.labelLarge = role(14, 600, 0.4, primary);
    t.labelMedium = role(12, 500, 0.3, secondary);
    t.labelSmall = role(11, 500, 0.2, faded);
    return t;
}

TooltipTheme AppTheme::buildTooltipTheme(const QColor& background, const QColor& border, const QColor& text,
                                         int shadowAlpha, qreal shadowBlurRadius) {
    TooltipTheme theme;
    theme.background = background;
    theme.border = border;
    theme.text = text;
    theme.shadowAlpha = shadowAlpha;
    theme.shadowBlurRadius = shadowBlurRadius;
    return theme;
}

namespace {

// Each pair holds the dark value first and the light value second, and both are full ARGB.
AppThemeData buildTheme(bool dark) {
    auto pick = [dark](QRgb darkValue, QRgb lightValue) { return argb(dark ? darkValue : lightValue); };
    AppThemeData d;
    d.dark = dark;
    d.scaffoldBackground = pick(0xFF0D0D0F, 0xFFF7F4EF);
    ColorScheme& s = d.scheme;
    s.primary = pick(0xFFEFB773, 0xFF8F5310), s.onPrimary = pick(0xFF0A0A0C, 0xFFFFFFFF);
    s.secondary = pick(0xFF00D4FF, 0xFF006A83), s.onSecondary = pick(0xFF0A0A0C, 0xFFFFFFFF);
    s.error = pick(0xFFFF4444, 0xFFB42318), s.onError = argb(0xFFFFFFFF);
    // Surface has the same pair as scaffoldBackground and surfaceContainerLow, so areas filled
    // with any of the three meet without a visible edge.
    s.surface = pick(0xFF0D0D0F, 0xFFF7F4EF), s.onSurface = pick(0xFFDEDEDE, 0xFF1E1B16);
    s.primaryContainer = pick(0xFF1A1A1E, 0xFFF1ECE4), s.onPrimaryContainer = pick(0xFFEFB773, 0xFF8F5310);
    s.secondaryContainer = pick(0xFF1A1A1E, 0xFFF1ECE4), s.onSecondaryContainer = pick(0xFF00D4FF, 0xFF006A83);
    s.tertiary = pick(0xFFF49F57, 0xFF8F5310), s.onTertiary = pick(0xFF0A0A0C, 0xFFFFFFFF);
    s.surfaceContainerLowest = pick(0xFF0A0A0C, 0xFFFCFAF7), s.surfaceContainerLow = pick(0xFF0D0D0F, 0xFFF7F4EF);
    s.surfaceContainer = pick(0xFF111114, 0xFFFFFFFF), s.surfaceContainerHigh = pick(0xFF1A1A1E, 0xFFF1ECE4);
    s.surfaceContainerHighest = pick(0xFF242428, 0xFFE6DFD4);
    s.outline = pick(0xFF2A2A2E, 0xFF8F8678), s.outlineVariant = pick(0xFF1F1F1F, 0xFFE8E2D8);
    s.background = pick(0xFF121212, 0xFFFFFFFF), s.onBackground = pick(0xFFFFFFFF, 0xFF000000);
    d.textTheme = AppTheme::buildTextTheme(pick(0xFFDEDEDE, 0xFF1E1B16), pick(0xFF999999, 0xFF5C554B));
    // The dark tooltip keeps the default shadow, alpha 120 and blur 12. The light theme also uses
    // a dark tooltip, with a weaker shadow of alpha 30 and blur 8.
    d.tooltip = dark ? AppTheme::buildTooltipTheme(argb(0xFF1A1A1E), argb(0xFF2A2A2E), argb(0xFFDEDEDE))
                     : AppTheme::buildTooltipTheme(argb(0xFF1E1B16), argb(0xFF1E1B16), argb(0xFFFFFFFF), 30, 8);
    d.appBar = appBarTheme(pick(0xFF0D0D0F, 0xFFFFFFFF), pick(0xFFDEDEDE, 0xFF1E1B16), pick(0xFF1F1F1F, 0xFFE8E2D8));
    setComponentThemes(d, dark);
    d.colors = dark ? QuorvalenTheme::darkColors() : QuorvalenTheme::lightColors();
    return d;
}

}  // namespace

AppThemeData AppTheme::dark() { return buildTheme(true); }

AppThemeData AppTheme::light() { return buildTheme(false); }

// The theme is built on the first call and lives until the process ends, so callers may keep the
// reference. themeData() and themeDataOf() return it on that basis.
const AppThemeData& AppTheme::sharedDark() {
    static const AppThemeData theme = dark();
    return theme;
}

AppThemeData AppThemeData::lerp(const AppThemeData& a, const AppThemeData& b, double t) {
    // The copy settles everything that is not blended below, such as brightness, sizes and
    // margins: t = 0.49 takes them from a, t = 0.5 from b.
    AppThemeData out = t < 0.5 ? a : b;
    out.scaffoldBackground = lerpColor(a.scaffoldBackground, b.scaffoldBackground, t);
    for (QColor ColorScheme::*field : kSchemeFields) out.scheme.*field = lerpColor(a.scheme.*field, b.scheme.*field, t);
    for (TextStyle TextTheme::*field : kTextRoles)
        out.textTheme.*field = lerpStyle(a.textTheme.*field, b.textTheme.*field, t);
    // The app bar's title is not one of the text roles, so the loop above does not reach it.
    out.appBar.title = lerpStyle(a.appBar.title, b.appBar.title, t);
    // Takes one component and a list of its colour fields, and the fold expression blends each
    // field in turn. The component's other fields keep the value from the copy above.
    auto mix = [&](auto member, auto... fields) {
        ((out.*member.*fields = lerpColor(a.*member.*fields, b.*member.*fields, t)), ...);
    };
    mix(&AppThemeData::tooltip, &TooltipTheme::background, &TooltipTheme::border, &TooltipTheme::text);
    mix(&AppThemeData::appBar, &AppBarTheme::background, &AppBarTheme::foreground, &AppBarTheme::border);
    mix(&AppThemeData::card, &CardTheme::fill, &CardTheme::border);
    mix(&AppThemeData::elevatedButton, &ButtonTheme::fill, &ButtonTheme::foreground, &ButtonTheme::border);
    mix(&AppThemeData::outlinedButton, &ButtonTheme::fill, &ButtonTheme::foreground, &ButtonTheme::border);
    mix(&AppThemeData::input, &InputTheme::fill, &InputTheme::label, &InputTheme::hint, &InputTheme::border,
        &InputTheme::focusedBorder);
    mix(&AppThemeData::divider, &DividerTheme::color);
    mix(&AppThemeData::switchTheme, &SwitchTheme::thumbSelected, &SwitchTheme::thumb, &SwitchTheme::trackSelected,
        &SwitchTheme::track, &SwitchTheme::outlineSelected, &SwitchTheme::outline);
    mix(&AppThemeData::scrollbar, &ScrollbarTheme::thumb);
    out.iconButtonForeground = lerpColor(a.iconButtonForeground, b.iconButtonForeground, t);
    // This is the member lerp() of QuorvalenTheme, which covers its whole colour list.
    out.colors = a.colors.lerp(b.colors, t);
    return out;
}

QPalette AppThemeData::palette() const {
    QPalette p;
    const QuorvalenTheme& c = colors;
    p.setColor(QPalette::Window, scaffoldBackground);
    p.setColor(QPalette::WindowText, c.textPrimary);
    // Dark entry fields are darker than the window, 0A0A0C on 0D0D0F, and light ones are also
    // slightly darker, F1ECE4 on F7F4EF. The two themes need different scheme roles for that.
    p.setColor(QPalette::Base, dark ? scheme.surfaceContainerLowest : scheme.surfaceContainerHigh);
    p.setColor(QPalette::AlternateBase, c.surface);
    p.setColor(QPalette::Text, c.textPrimary);
    p.setColor(QPalette::PlaceholderText, c.textMuted);
    p.setColor(QPalette::Button, c.surfaceRaised);
    p.setColor(QPalette::ButtonText, c.textPrimary);
    p.setColor(QPalette::BrightText, c.highlight);
    p.setColor(QPalette::Highlight, c.accent);
    p.setColor(QPalette::HighlightedText, c.onStrongFill);
    p.setColor(QPalette::ToolTipBase, tooltip.background);
    p.setColor(QPalette::ToolTipText, tooltip.text);
    p.setColor(QPalette::Link, c.info);
    p.setColor(QPalette::Light, c.surfaceHighest);
    p.setColor(QPalette::Midlight, c.surfaceRaised);
    p.setColor(QPalette::Mid, c.border);
    p.setColor(QPalette::Dark, c.divider);
    p.setColor(QPalette::Shadow, c.scrim);
    // The calls above set a role for all colour groups at once, so the disabled colours must come
    // after them or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::WindowText, c.textMuted);
    p.setColor(QPalette::Disabled, QPalette::Text, c.textMuted);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, c.textMuted);
    return p;
}

// Only the family is set; the size and the rest stay those of the application's default font.
QFont AppThemeData::font() const {
    QFont f;
    f.setFamilies({fontFamily});
    return f;
}

// The search includes the widget itself, so a scope gets its own theme. A null widget gives null.
// The pointer refers to data the scope hands out and is best looked up again after a theme change.
const AppThemeData* findThemeData(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        // ThemeScope is not a QWidget base, so the cast goes sideways through the widget's actual
        // type and needs dynamic_cast.
        if (const auto* scope = dynamic_cast<const ThemeScope*>(w)) return &scope->themeData();
    }
    return nullptr;
}

const AppThemeData& themeDataOf(const QWidget* widget) {
    if (const AppThemeData* theme = findThemeData(widget)) return *theme;
    // A null widget ends here too. The warning appears on every such call, while the caller still
    // gets a usable theme.
    qWarning() << "theme: widget outside the application root";
    return AppTheme::sharedDark();
}

}  // namespace quorvalen
