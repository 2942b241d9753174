#pragma once

#include <QColor>
#include <QMargins>
#include <QPalette>
#include <QString>
#include <memory>

#include "theme/quorvalen_theme.h"
#include "theme/text_style.h"

class QWidget;

namespace quorvalen {

struct ColorScheme {
    QColor primary, onPrimary, secondary, onSecondary, error, onError, surface, onSurface;
    QColor primaryContainer, onPrimaryContainer, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    QColor outline, outlineVariant, background, onBackground;
};

// The fifteen role styles of the standard components.
struct TextTheme {
    TextStyle displayLarge, displayMedium, displaySmall;
    TextStyle headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;
};

struct AppBarTheme {
    QColor background, foreground, border;
    int iconSize = 20;
    TextStyle title;
};

struct CardTheme {
    QColor fill, border;
    qreal borderWidth = 0.8;
    qreal cornerRadius = 12;
};

// Filled (primary) and outlined buttons.
struct ButtonTheme {
    QColor fill, foreground, border;
    qreal borderWidth = 0;
    qreal cornerRadius = 8;
    QMargins padding;
    TextStyle label;
};

struct InputTheme {
    QColor fill, label, hint, border, focusedBorder;
    qreal borderWidth = 0.8;
    qreal focusedBorderWidth = 1.2;
    qreal cornerRadius = 6;
    QMargins padding{12, 10, 12, 10};
    TextStyle labelStyle, hintStyle;
};

struct DividerTheme {
    QColor color;
    int space = 1;
    int thickness = 1;
};

struct SwitchTheme {
    QColor thumbSelected, thumb, trackSelected, track, outlineSelected, outline;
};

struct ScrollbarTheme {
    QColor thumb;
    qreal thickness = 4;
    qreal radius = 4;
    bool thumbOnlyWhileScrolling = true;
};

struct TooltipTheme {
    QColor background, border, text;
    int shadowAlpha = 120;
    qreal shadowBlurRadius = 12;
    qreal borderWidth = 0.5;
    qreal cornerRadius = 6;
    int waitMs = 400;
};

// One theme: brightness, colours, text styles and the look of the standard components.
struct AppThemeData {
    bool dark = true;
    QString fontFamily = "Inter";
    QColor scaffoldBackground;
    ColorScheme scheme;
    TextTheme textTheme;
    TooltipTheme tooltip;
    AppBarTheme appBar;
    CardTheme card;
    ButtonTheme elevatedButton;
    ButtonTheme outlinedButton;
    QColor iconButtonForeground;
    InputTheme input;
    DividerTheme divider;
    SwitchTheme switchTheme;
    ScrollbarTheme scrollbar;
    QuorvalenTheme colors;
    const SignalColors* signal = &SignalColors::standard();

    // Colours interpolated at t; brightness and the rest switch at the halfway point.
    static AppThemeData lerp(const AppThemeData& a, const AppThemeData& b, double t);

    // The standard widgets' colours.
    QPalette palette() const;
    QFont font() const;
};

class AppTheme {
public:
    static AppThemeData dark();
    static AppThemeData light();
    // The dark theme built once per process, for the always-dark wrappers.
    static const AppThemeData& sharedDark();
    static TextTheme buildTextTheme(const QColor& primary, const QColor& secondary);
    static TooltipTheme buildTooltipTheme(const QColor& background, const QColor& border, const QColor& text,
                                          int shadowAlpha = 120, qreal shadowBlurRadius = 12);
};

// A widget that sets the theme for the widgets inside it (the root, the always-dark wrappers).
class ThemeScope {
public:
    virtual ~ThemeScope() = default;
    virtual const AppThemeData& themeData() const = 0;
};

// The theme in force for a widget: that of its nearest theme scope. Outside any scope (a
// programming error) the dark theme.
const AppThemeData& themeDataOf(const QWidget* widget);
// The same, or null while the widget is not inside a theme scope yet.
const AppThemeData* findThemeData(const QWidget* widget);

}  // namespace quorvalen
