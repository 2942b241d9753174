/*
 * Switches the theme of a running app and reads the colours back through widgets, palettes, the
 * tooltip and grabbed pictures; the colour table, the component themes and the text styles are
 * checked without an app. A theme is looked up from a widget, which is how an InstrumentPlate can
 * keep its child dark while the page around it turns light. With animations on, a switch takes 200
 * ms of scheduler time. The animation setting is shared by the process, so the tests that turn it
 * off turn it on again at their end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QSet>
#include <QStyle>
#include <QToolTip>

#include "core/motion/motion_settings.h"
#include "navigation/navigator.h"
#include "rta_app.h"
#include "support/app_harness.h"
#include "support/screenshots.h"
#include "theme/always_dark_theme.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "theme/brand_images.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen {
namespace {

using testing::AppHarness;
using testing::AppHarnessOptions;

// The widget belongs to the navigator's current route, so it has to be fetched again after a push
// or a pop.
QWidget* currentPage(AppHarness& app) { return app.navigator().currentRoute()->content(); }

TEST(ThemeModeTest, StoredModesGiveTheirThemes) {
    struct Case {
        const char* label;
        // Null stands for a key that is not written at all. A JSON value lets a case store a text
        // where a number is expected.
        nlohmann::json stored;
        bool desktopDark;
        ThemeMode mode;
        bool dark;
    };
    // The desktop's brightness counts in system mode alone: "one" stays light on a dark desktop. A
    // number out of range such as 7 falls back to dark, and so does the text "1", which is not
    // converted to a number.
    const Case cases[] = {
        {"missing", nullptr, false, ThemeMode::dark, true},
        {"zero", 0, false, ThemeMode::dark, true},
        {"one", 1, true, ThemeMode::light, false},
        {"two_light_desktop", 2, false, ThemeMode::system, false},
        {"two_dark_desktop", 2, true, ThemeMode::system, true},
        {"seven", 7, false, ThemeMode::dark, true},
        {"text", "1", false, ThemeMode::dark, true},
    };
    for (const Case& c : cases) {
        AppHarnessOptions options;
        if (!c.stored.is_null()) options.preferences["app_theme_mode"] = c.stored;
        options.desktopDark = c.desktopDark;
        AppHarness app(options);
        ASSERT_TRUE(app.start()) << c.label;
        EXPECT_EQ(app.scope().themeMode().themeMode(), c.mode) << c.label;
        EXPECT_EQ(themeDataOf(currentPage(app)).dark, c.dark) << c.label;
        const QColor expected = c.dark ? QColor::fromRgba(0xFF0D0D0F) : QColor::fromRgba(0xFFF7F4EF);
        EXPECT_EQ(QuorvalenTheme::of(currentPage(app)).background, expected) << c.label;
        // Plain Qt widgets draw from the palette and know nothing of QuorvalenTheme, so the
        // palette has to agree with it.
        EXPECT_EQ(app.root().palette().color(QPalette::Window), expected) << c.label;
    }
}

TEST(ThemeModeTest, SystemModeIsStoredAndFollowsTheDesktopWithA200msSwitch) {
    MotionSettings::setAnimationsEnabled(true);
    AppHarnessOptions options;
    options.desktopDark = false;
    AppHarness app(options);
    ASSERT_TRUE(app.start());
    const QColor dark = QuorvalenTheme::darkColors().surface;
    const QColor light = QuorvalenTheme::lightColors().surface;
    // Nothing is stored, so the app starts dark although the desktop is light. Choosing system
    // mode below therefore causes a real change.
    EXPECT_EQ(QuorvalenTheme::of(currentPage(app)).surface, dark);

    app.scope().themeMode().setThemeMode(ThemeMode::system);
    EXPECT_EQ(app.storedPreferences()["app_theme_mode"], 2);
    // After 96 of the 200 ms the colour must match neither end; the 104 ms further down complete
    // the switch.
    app.scheduler().advance(Millis(96));
    const QColor halfway = QuorvalenTheme::of(currentPage(app)).surface;
    EXPECT_NE(halfway, dark);
    EXPECT_NE(halfway, light);
    // The signal colours take no part in the transition and keep their value in the middle of it.
    EXPECT_EQ(SignalColors::of(currentPage(app)).coherenceTrace, QColor::fromRgba(0x99FF0000));
    app.scheduler().advance(Millis(104));
    EXPECT_EQ(QuorvalenTheme::of(currentPage(app)).surface, light);
    EXPECT_FALSE(app.root().themeAnimating());

    // The mode is still system, so the desktop's change alone starts a second switch, which is
    // unfinished at 199 ms and done at 200.
    app.brightness().setDark(true);
    app.scheduler().advance(Millis(199));
    EXPECT_NE(QuorvalenTheme::of(currentPage(app)).surface, dark);
    app.scheduler().advance(Millis(1));
    EXPECT_EQ(QuorvalenTheme::of(currentPage(app)).surface, dark);
}

TEST(ThemeModeTest, WithAnimationsOffTheSwitchIsImmediate) {
    MotionSettings::setAnimationsEnabled(false);
    AppHarness app;
    ASSERT_TRUE(app.start());
    app.scope().themeMode().setThemeMode(ThemeMode::light);
    // The scheduler has not been advanced, so the final colour must be in place as soon as
    // setThemeMode returns.
    EXPECT_EQ(QuorvalenTheme::of(currentPage(app)).surface, QuorvalenTheme::lightColors().surface);
    EXPECT_EQ(app.storedPreferences()["app_theme_mode"], 1);
    MotionSettings::setAnimationsEnabled(true);
}

TEST(TooltipThemeTest, TooltipsWaitFourHundredMsAndFollowTheTheme) {
    MotionSettings::setAnimationsEnabled(false);
    AppHarness app;
    ASSERT_TRUE(app.start());
    // The delay is a hint of the application style and not of a widget. It is asked for again
    // after the switch, which must not lose it.
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 400);
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), QColor::fromRgba(0xFF1A1A1E));
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipText), QColor::fromRgba(0xFFDEDEDE));
    EXPECT_EQ(QToolTip::font().pixelSize(), 12);
    app.scope().themeMode().setThemeMode(ThemeMode::light);
    // The tip stays dark in the light theme as well, with a text that is brighter than in the dark
    // one.
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), QColor::fromRgba(0xFF1E1B16));
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipText), QColor::fromRgba(0xFFFFFFFF));
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 400);
    MotionSettings::setAnimationsEnabled(true);
}

TEST(TooltipThemeTest, ATipIsARoundedPaddedPanelWithAShadowAndKeepsItsWholeText) {
    MotionSettings::setAnimationsEnabled(false);
    AppHarness app;
    ASSERT_TRUE(app.start());
    app.window().show();
    QWidget* anchor = currentPage(app);
    const QString text = QStringLiteral("Abrir la política de privacidad");
    QToolTip::showText(anchor->mapToGlobal(QPoint(40, 40)), text, anchor);
    QLabel* tip = nullptr;
    // QToolTip gives no access to its widget, so it is searched for among the top-level windows by
    // Qt's internal class name. Hidden ones are passed over, since a tip from an earlier moment
    // may still exist.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible()) tip = qobject_cast<QLabel*>(widget);
    ASSERT_NE(tip, nullptr);
    const QImage picture = tip->grab().toImage();
    EXPECT_TRUE(testing::saveScreenshot(tip->grab(), "tooltip_spanish"));
    // The panel inside the window leaves room for a shadow blurred over 12 px and moved 4 px down.
    const QRect panel = tip->rect().adjusted(12, 8, -12, -16);
    // The margins of panel follow from the shadow: 12 px of blur on each side, moved 4 px down,
    // leaves 12 - 4 = 8 above and 12 + 4 = 16 below. The pixel at 0, 0 is the outermost corner of
    // that border.
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << "outside the panel and its shadow the tip is see-through";
    EXPECT_LT(qAlpha(picture.pixel(panel.topLeft())), 255) << "the corner is rounded off";
    // Two pixels below the top edge lies within the 6 px padding and, at the middle of the width,
    // away from the round corners, so the bare fill shows.
    EXPECT_EQ(QColor::fromRgba(picture.pixel(panel.center().x(), panel.top() + 2)), QColor::fromRgba(0xFF1A1A1E));
    const QRgb shadow = picture.pixel(panel.center().x(), panel.bottom() + 4);
    EXPECT_GT(qAlpha(shadow), 0) << "a shadow below the panel";
    EXPECT_LT(qAlpha(shadow), 120);
    // A sum of zero means that all three channels are zero: the shadow is pure black and differs
    // in its alpha alone.
    EXPECT_EQ(qRed(shadow) + qGreen(shadow) + qBlue(shadow), 0);
    // Padding 10 beside and 6 above and below the text, and room for all of it.
    const QRect textArea = tip->contentsRect().marginsRemoved(QMargins(tip->margin(), tip->margin(), tip->margin(),
                                                                       tip->margin()));
    EXPECT_EQ(textArea.left() - panel.left(), 10);
    // right() is the last column inside a QRect, on both sides of the subtraction, so the
    // difference is the padding with no correction by one.
    EXPECT_EQ(panel.right() - textArea.right(), 10);
    EXPECT_EQ(textArea.top() - panel.top(), 6);
    // The text has to fit on one line at its full width, or its end would be cut off.
    EXPECT_GE(textArea.width(), tip->fontMetrics().horizontalAdvance(text));
    QToolTip::hideText();
    MotionSettings::setAnimationsEnabled(true);
}

TEST(QuorvalenThemeTest, SeventyOneNamedColoursWithBothValues) {
    const auto names = QuorvalenTheme::colorNames();
    EXPECT_EQ(names.size(), 71);
    // The count alone would accept a name listed twice; the set does not.
    QSet<QString> unique;
    for (const char* name : names) unique.insert(QString::fromLatin1(name));
    EXPECT_EQ(unique.size(), 71);
    EXPECT_EQ(QString(names.first()), "background");
    EXPECT_EQ(QString(names.last()), "formNotice");

    const QuorvalenTheme dark = QuorvalenTheme::darkColors();
    const QuorvalenTheme light = QuorvalenTheme::lightColors();
    EXPECT_EQ(dark.colors().size(), 71);
    // The values are written alpha first, 0xAARRGGBB, so both shadows are black and the light
    // theme's is the stronger: 0x32 against 0x28.
    EXPECT_EQ(dark.shadow.rgba(), 0x28000000u);
    EXPECT_EQ(light.shadow.rgba(), 0x32000000u);
    EXPECT_EQ(dark.faint.rgba(), 0x62FFFFFFu);
    EXPECT_EQ(light.inkBass.rgba(), 0xFFA40980u);
    EXPECT_EQ(dark.plate, light.plate);

    const QuorvalenTheme mid = dark.lerp(light, 0.5);
    // Halfway between 0D0D0F and F7F4EF. Red is (13 + 247) / 2 = 130 = 0x82, green is 128.5 and is
    // rounded up to 0x81, and blue is (15 + 239) / 2 = 127 = 0x7F. The shadow's alpha is blended
    // too: (40 + 50) / 2 = 45 = 0x2D.
    EXPECT_EQ(mid.background, QColor(0x82, 0x81, 0x7F));
    EXPECT_EQ(mid.shadow.alpha(), 0x2D);
    // At 0 and 1 the whole theme has to come back exactly, so that a finished transition equals
    // the plain theme.
    EXPECT_EQ(dark.lerp(light, 0.0), dark);
    EXPECT_EQ(dark.lerp(light, 1.0), light);
}

TEST(AppThemeTest, ComponentThemesPerBrightnessAndTheirTransition) {
    const AppThemeData dark = AppTheme::dark();
    const AppThemeData light = AppTheme::light();
    EXPECT_EQ(dark.elevatedButton.fill, light.elevatedButton.fill);
    EXPECT_EQ(dark.elevatedButton.label.color.rgba(), 0xFF0A0A0Cu);
    EXPECT_EQ(light.elevatedButton.label.color.rgba(), 0xFF1E1B16u);
    EXPECT_EQ(dark.switchTheme.trackSelected.rgba(), 0x50EFB773u);
    EXPECT_EQ(light.switchTheme.thumbSelected.rgba(), 0xFF8F5310u);
    EXPECT_EQ(light.input.focusedBorder.rgba(), 0xFF006A83u);
    EXPECT_EQ(light.tooltip.shadowAlpha, 30);
    EXPECT_EQ(dark.scheme.surfaceContainerHighest.rgba(), 0xFF242428u);
    EXPECT_EQ(light.scheme.outline.rgba(), 0xFF8F8678u);

    // The expected values are blended one by one from the same two ends. Samples from the card,
    // the scheme, the text theme and the app bar show whether a part was left out of the blend.
    const AppThemeData mid = AppThemeData::lerp(dark, light, 0.5);
    EXPECT_EQ(mid.card.fill, lerpColor(dark.card.fill, light.card.fill, 0.5));
    EXPECT_EQ(mid.scheme.primary, lerpColor(dark.scheme.primary, light.scheme.primary, 0.5));
    EXPECT_EQ(mid.textTheme.titleLarge.color, lerpColor(dark.textTheme.titleLarge.color, light.textTheme.titleLarge.color, 0.5));
    EXPECT_EQ(mid.appBar.background, lerpColor(dark.appBar.background, light.appBar.background, 0.5));
    EXPECT_EQ(AppThemeData::lerp(dark, light, 1.0).divider.color, light.divider.color);
}

TEST(QuorvalenThemeTest, SignalColoursAreFixed) {
    const SignalColors& signal = SignalColors::standard();
    ASSERT_EQ(signal.savedGraphPalette.size(), 11);
    EXPECT_EQ(signal.savedGraphPalette.first().rgba(), 0xFFE4FF1Au);
    EXPECT_EQ(signal.savedGraphPalette.last().rgba(), 0xFF5F5CFFu);
    ASSERT_EQ(signal.hueTrack.size(), 7);
    // Hue runs in a circle, so the track ends on the colour it begins with.
    EXPECT_EQ(signal.hueTrack.first(), signal.hueTrack.last());
    EXPECT_EQ(AppTheme::dark().signal, AppTheme::light().signal);
}

TEST(InstrumentPlateTest, KeepsPanelsDarkInTheLightThemeAndKeepsTheirWidget) {
    MotionSettings::setAnimationsEnabled(false);
    AppHarness app;
    ASSERT_TRUE(app.start());
    auto* chart = new QLabel("chart");
    // The plate takes the chart as its child. The label plain sits on the same page outside the
    // plate and shows what happens without one.
    auto* plate = new InstrumentPlate(chart, currentPage(app));
    auto* plain = new QLabel("plain", currentPage(app));
    EXPECT_FALSE(plate->showsPlate());

    app.scope().themeMode().setThemeMode(ThemeMode::light);
    EXPECT_TRUE(plate->showsPlate());
    // The same pointer means that the chart was kept and not built again, so whatever state it
    // holds survives the switch.
    EXPECT_EQ(plate->child(), chart);
    EXPECT_TRUE(themeDataOf(chart).dark);
    EXPECT_EQ(QuorvalenTheme::of(chart).textPrimary, QuorvalenTheme::darkColors().textPrimary);
    // A QLabel draws its text from the palette, so a dark theme found by lookup would not be
    // enough to change what is seen.
    EXPECT_EQ(chart->palette().color(QPalette::WindowText), QuorvalenTheme::darkColors().textPrimary);
    EXPECT_EQ(QuorvalenTheme::of(plain).textPrimary, QuorvalenTheme::lightColors().textPrimary);
    const QImage shot = plate->grab().toImage();
    // Reads the fill near the lower edge, which must be the plate's near-black and not the light
    // page behind it.
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() - 2), QColor::fromRgba(0xFF0A0A0C));

    app.scope().themeMode().setThemeMode(ThemeMode::dark);
    EXPECT_FALSE(plate->showsPlate());
    EXPECT_EQ(plate->child(), chart);
    MotionSettings::setAnimationsEnabled(true);
}

TEST(BrandImagesTest, FollowTheBrightnessAndAreBundled) {
    MotionSettings::setAnimationsEnabled(false);
    AppHarness app;
    ASSERT_TRUE(app.start());
    EXPECT_EQ(BrandImages::of(currentPage(app)).wordmark, "assets/images/tolvar_neon.webp");
    app.scope().themeMode().setThemeMode(ThemeMode::light);
    const BrandImages light = BrandImages::of(currentPage(app));
    EXPECT_EQ(light.wordmark, "assets/images/tolvar_neon_claro.webp");
    EXPECT_EQ(light.logo, "assets/images/home/stage/logo_claro.webp");
    // Both sets are loaded whatever theme is active. The bytes are decoded as well, because a
    // damaged file or an image format that Qt cannot read would still load as bytes but give a
    // null image.
    for (const BrandImages& images : {BrandImages::dark(), BrandImages::light()}) {
        for (const QString& key : {images.logo, images.wordmark}) {
            const auto bytes = app.scope().assets().load(key);
            ASSERT_TRUE(bytes) << key.toStdString();
            EXPECT_FALSE(QImage::fromData(*bytes).isNull()) << key.toStdString();
        }
    }
    MotionSettings::setAnimationsEnabled(true);
}

TEST(TypographyTest, NamedStylesAndTextTheme) {
    const QFont card = AppTypography::cardTitle(QColor::fromRgba(0xFFDEDEDE)).font(AppTheme::dark().textTheme.bodyMedium.font());
    EXPECT_EQ(card.pixelSize(), 16);
    EXPECT_EQ(card.weight(), QFont::Bold);
    EXPECT_EQ(card.families().value(0), "Inter");
    // The style names no family of its own and leaves it to the font it is laid over.
    EXPECT_FALSE(AppTypography::chartTick(Qt::red).family.size());
    // Size and weight are optional in a style, so reading them with * relies on the style setting
    // them.
    EXPECT_EQ(*AppTypography::instructionLarge(Qt::red).size, 22);
    EXPECT_EQ(*AppTypography::chartTick(Qt::red).weight, 500);

    const TextTheme dark = AppTheme::dark().textTheme;
    // The alpha comes first here too: 0xB4 is 180 of 255, so the small texts are a grey seen at
    // about 71 percent.
    EXPECT_EQ(dark.bodySmall.color.rgba(), 0xB4999999u);
    EXPECT_EQ(dark.labelSmall.color.rgba(), 0xB4999999u);
    EXPECT_EQ(dark.titleLarge.letterSpacing, 0.3);
    EXPECT_EQ(*dark.headlineSmall.weight, 600);
    EXPECT_EQ(AppTheme::light().textTheme.bodyMedium.color.rgba(), 0xFF5C554Bu);
}

}  // namespace
}  // namespace quorvalen
