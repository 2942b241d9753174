/*
 * Shows a ViaCard in the window of a started AppHarness and compares its child widgets, found by
 * object name, with the SystemVia it was given. The fixture turns a SystemVia and a fold flag into
 * ViaCardInputs whose callbacks write to a shared list of actions and read a shared map of states.
 * A test fills that map before the card is built or given new inputs, then lets settle() deliver
 * events and move the virtual clock before it looks at the result. The last test builds no card
 * and checks the outputs phrase by itself.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include "core/motion/motion_settings.h"
#include "navigation/navigator.h"
#include "providers/app_scope.h"
#include "rta_app.h"
#include "scene_ways.h"
#include "screens/system_view/widgets/via_card.h"
#include "screens/system_view/widgets/via_card_parts.h"
#include "support/app_harness.h"
#include "support/screenshots.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen::testing {
namespace {

using via_card::MuteTarget;
using via_card::MutedOutputs;
using via_card::Setting;

// A way of two outputs with its settings, as the system view gives it to a card.
SystemVia twoOutputWay() {
    SystemVia via = cones("grave", 12, 2, 2);
    via.label = "Grave";
    // Outputs are indices from 0 while the card counts from 1, so {2, 3} reads "3, 4" on the
    // badge.
    via.outputs = {2, 3};
    via.gainDb = -3.0;
    via.highPass = SystemViaFilter{80, "LR 24", 24};
    via.lowPass = SystemViaFilter{2500, "LR 24", 24};
    via.delayMs = 1.25;
    // One input for each output, in the same order. Both are known and equal here, which the
    // unfolded test needs to tap the input; the uneven test leaves the second one unknown.
    via.inputs = {QStringLiteral("A"), QStringLiteral("A")};
    return via;
}

class ViaCardScreen : public ::testing::Test {
protected:
    AppHarness app;
    // Bound while the fixture is constructed, so app must stay declared above it.
    VirtualScheduler& clock = app.scheduler();
    QWidget* page = nullptr;
    // The page becomes its parent through the layout, so the fixture never deletes it. Tests that
    // find parts use it only after open().
    ViaCard* card = nullptr;
    // What the callbacks reported, in the order of the calls.
    QList<QString> actions;
    // Read through settingStateOf when the card asks. Tests that change it follow with
    // setInputs(), so the card is filled again from the new states.
    QMap<SystemSetting, SettingState> states;

    // The switch is static and outlives the fixture, so it goes back on here, even when a failed
    // assertion ended the test early.
    void TearDown() override { MotionSettings::setAnimationsEnabled(true); }

    // The callbacks capture this, so the inputs must not be used after the fixture is gone.
    ViaCardInputs inputsOf(SystemVia via, bool unfolded) {
        ViaCardInputs in;
        in.via = std::move(via);
        in.ink = QuorvalenTheme::darkColors().inkBass;
        in.gainSpanDb = 6;
        in.unfolded = unfolded;
        in.onTap = [this] { actions << "tap"; };
        in.onMute = [this] { actions << "mute"; };
        in.onPolarity = [this] { actions << "polarity"; };
        in.onOpenPanel = [this] { actions << "panel"; };
        // The setting is recorded by its enum number: a tap on the gain gives "adjust 0", one on
        // the high-pass "adjust 1".
        in.onAdjust = [this](SystemSetting s) { actions << "adjust " + QString::number(int(s)); };
        in.settingStateOf = [this](SystemSetting s) -> std::optional<SettingState> {
            // QMap::value() would give a default-constructed state for a missing key; nullopt
            // keeps "no state" apart from a real one.
            if (!states.contains(s)) return std::nullopt;
            return states.value(s);
        };
        return in;
    }
    // Returns void because ASSERT_TRUE can only stand in such a function.
    void open(SystemVia via, bool unfolded, int width = 560) {
        ASSERT_TRUE(app.start());
        // The extra 40 makes up for the page's left and right margins of 20: the default 560 asks
        // for a window 600 wide.
        app.window().resize(width + 40, 360);
        app.window().show();
        page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(20, 20, 20, 20);
        card = new ViaCard(clock, inputsOf(std::move(via), unfolded));
        layout->addWidget(card);
        // The stretch takes the spare height below, so the card is not pulled to the height of the
        // page.
        layout->addStretch(1);
        app.navigator().pushPage(page, QStringLiteral("card_host"));
        settle(Millis(400));
    }
    // The first delivery handles events already waiting, so work they schedule is on the clock
    // before it advances; the second handles what that work posted.
    void settle(Millis budget) {
        QCoreApplication::sendPostedEvents();
        clock.advance(budget);
        QCoreApplication::sendPostedEvents();
    }
    template <typename T = QWidget>
    T* find(const QString& key) const {
        // Searches all depths and gives null when the name or the type does not match. Tests use
        // the null to show that a part is absent.
        return card->findChild<T*>(key);
    }
};

TEST_F(ViaCardScreen, FoldedAndUnfolded) {
    open(twoOutputWay(), false);
    EXPECT_EQ(card->objectName(), "system_view_card_grave");
    // The class label comes from the model, so only the count and the sign are fixed text here.
    EXPECT_EQ(card->whatPlays(), QString::fromUtf8("2 × ") + twoOutputWay().transducerClass->label());
    auto* badge = find<via_card::OutputsBadge>("system_view_outputs_grave");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), "3, 4");
    EXPECT_EQ(badge->toolTip(), "outputs 3, 4");
    // Folded, the filter setting exists but is hidden, whereas the gain cannot be found under its
    // tappable name at all. Hence one check on visibility and one on null.
    EXPECT_FALSE(find<Setting>("system_view_adjust_highPass_grave")->isVisible());
    EXPECT_EQ(find("system_view_adjust_gain_grave"), nullptr) << "folded, the gain readout is not tappable";
    saveScreenshot(card, "via_card_folded");

    card->setInputs(inputsOf(twoOutputWay(), true));
    settle(Millis(400));
    auto* high = find<Setting>("system_view_adjust_highPass_grave");
    ASSERT_TRUE(high && high->isVisible());
    EXPECT_EQ(high->text(), "80 Hz");
    // 2500 Hz changes unit and reads "2.5 kHz", while 80 above stays in Hz.
    EXPECT_EQ(find<Setting>("system_view_adjust_lowPass_grave")->text(), "2.5 kHz");
    EXPECT_EQ(find<Setting>("system_view_adjust_delay_grave")->text(), "1.25 ms");
    EXPECT_EQ(find<Setting>("system_view_polarity_grave")->text(), "normal");
    QTest::mouseClick(find("system_view_adjust_gain_grave"), Qt::LeftButton);
    QTest::mouseClick(high, Qt::LeftButton);
    QTest::mouseClick(find<Setting>("system_view_polarity_grave"), Qt::LeftButton);
    QTest::mouseClick(find("system_view_input_grave"), Qt::LeftButton);
    QTest::mouseClick(find("system_view_mute_grave"), Qt::LeftButton);
    // Sent to the card itself and not to a child, so it counts as a tap.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(30, 20));
    // The whole list is compared, so a click on a part that also reached the card would show up as
    // an extra "tap".
    EXPECT_EQ(actions, (QList<QString>{"adjust 0", "adjust 1", "polarity", "adjust 6", "mute", "tap"}));
    saveScreenshot(card, "via_card_unfolded");
}

TEST_F(ViaCardScreen, SettingsInOneRowFrom340) {
    MotionSettings::setAnimationsEnabled(false);
    open(twoOutputWay(), true);
    auto* high = find<Setting>("system_view_adjust_highPass_grave");
    auto* delay = find<Setting>("system_view_adjust_delay_grave");
    // The settings' common block is resized by hand, which tests its own limit whatever width the
    // page gives the card.
    auto* block = high->parentWidget();
    for (const auto& [width, rows] : {std::pair{339, 2}, std::pair{340, 1}}) {
        // The positions are read right after the resize, with no settle(), so the block has to be
        // laid out at once; the animations were switched off for this test.
        block->resize(width, block->heightForWidth(width));
        // Two rows are recognised by the delay lying lower than the high-pass: at 339 it does, at
        // 340 both have the same top or the delay is higher.
        EXPECT_EQ(delay->y() > high->y() ? 2 : 1, rows) << width;
    }
}

TEST_F(ViaCardScreen, AllMutedAndHalfMuted) {
    SystemVia muted = twoOutputWay();
    // The model keeps the full mute apart from the list of muted outputs, so both are set to
    // agree.
    muted.allMuted = true;
    muted.mutedOutputs = {2, 3};
    open(muted, false);
    auto* target = find<MuteTarget>("system_view_mute_grave");
    EXPECT_TRUE(target->isFilled());
    EXPECT_EQ(target->iconKind(), LineIconKind::speakerOff);
    EXPECT_FALSE(target->findChild<QWidget*>("system_view_mute_half")->isVisible());
    EXPECT_EQ(card->accent(), QuorvalenTheme::of(card).danger);
    // The pill and the list of muted numbers share this object name; the type given to find()
    // tells which of the two is shown.
    auto* pill = find<via_card::Pill>("system_view_muted_grave");
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->text(), "MUTED");
    saveScreenshot(card, "via_card_all_muted");

    SystemVia half = twoOutputWay();
    // Index 3 is output 4, the only number expected below. The mute also has to be listed as
    // uneven, since the two outputs now differ.
    half.mutedOutputs = {3};
    half.unevenSettings = {SystemSetting::mute};
    card->setInputs(inputsOf(half, false));
    settle(Millis(400));
    // The target was found before setInputs(), so this relies on the card keeping the same widget
    // when its inputs change.
    EXPECT_FALSE(target->isFilled());
    EXPECT_TRUE(target->findChild<QWidget*>("system_view_mute_half")->isVisible());
    EXPECT_EQ(target->iconKind(), LineIconKind::speakerOff);
    auto* numbers = find<MutedOutputs>("system_view_muted_grave");
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(numbers->numbers(), QStringList{"4"});
    EXPECT_EQ(numbers->accessibleName(), "muted: output 4");
    saveScreenshot(card, "via_card_half_muted");
}

TEST_F(ViaCardScreen, WritesOnTheirWayAndRefused) {
    // Set before open(), so the first fill of the card already finds both settings on their way.
    states[SystemSetting::mute] = SettingState::onItsWay;
    states[SystemSetting::polarity] = SettingState::onItsWay;
    SystemVia half = twoOutputWay();
    // The same half mute shows its half fill in the test above; here the pending write must hide
    // it.
    half.mutedOutputs = {3};
    half.unevenSettings = {SystemSetting::mute};
    open(half, true);
    auto* target = find<MuteTarget>("system_view_mute_grave");
    EXPECT_EQ(target->ringColour(), QuorvalenTheme::of(card).info);
    EXPECT_DOUBLE_EQ(target->ringWidth(), 3.0);
    EXPECT_FALSE(target->findChild<QWidget*>("system_view_mute_half")->isVisible()) << "no half fill on its way";
    // A pending write colours the ring of the mute target only, and the card's border stays plain.
    EXPECT_EQ(card->borderColour(), QuorvalenTheme::of(card).border);
    // A setting on its way keeps its value clear of its sign, though the card was filled before it was shown.
    auto* polarity = find<Setting>("system_view_polarity_grave");
    ASSERT_NE(polarity, nullptr);
    auto* sign = polarity->findChild<via_card::StateSign*>();
    auto* value = polarity->findChild<via_card::Swapping*>();
    ASSERT_TRUE(sign && value);
    EXPECT_TRUE(sign->isVisible());
    EXPECT_LE(value->geometry().right(), sign->geometry().left());
    saveScreenshot(card, "via_card_on_its_way");

    // Polarity is still on its way, so this also shows that one refused setting is enough for the
    // warning border.
    states[SystemSetting::mute] = SettingState::refused;
    card->setInputs(inputsOf(half, true));
    settle(Millis(400));
    EXPECT_EQ(card->borderColour(), QuorvalenTheme::of(card).warning);
    EXPECT_DOUBLE_EQ(card->borderWidth(), 1.4);
    saveScreenshot(card, "via_card_refused");

    // With no states left, the warning border can only come from the unverified flag.
    states.clear();
    SystemVia unverified = twoOutputWay();
    unverified.unverified = true;
    card->setInputs(inputsOf(unverified, false));
    settle(Millis(400));
    EXPECT_EQ(card->borderColour(), QuorvalenTheme::of(card).warning) << "an unverified output gives the amber border";
}

TEST_F(ViaCardScreen, UnevenAndMissingValues) {
    SystemVia uneven = twoOutputWay();
    uneven.gainDb.reset();
    uneven.highPass.reset();
    uneven.lowPass.reset();
    uneven.polarityInverted.reset();
    uneven.invertedOutputs = {3};
    // High-pass and low-pass are both empty, but only the high-pass is listed as uneven: it reads
    // "≠" and the low-pass "—".
    uneven.unevenSettings = {SystemSetting::gain, SystemSetting::highPass, SystemSetting::polarity};
    uneven.inputs = {QStringLiteral("A"), std::nullopt};
    open(uneven, true);
    EXPECT_EQ(find<Setting>("system_view_adjust_highPass_grave")->text(), QString::fromUtf8("≠"));
    EXPECT_EQ(find<Setting>("system_view_adjust_lowPass_grave")->text(), QString::fromUtf8("—"));
    auto* input = find<via_card::InputTag>("system_view_input_grave");
    EXPECT_EQ(input->label(), QString::fromUtf8("A · —"));
    EXPECT_FALSE(input->isTappable()) << "an unknown input cannot be adjusted";
    EXPECT_EQ(find("system_view_adjust_routing_grave"), nullptr);
    QTest::mouseClick(find<Setting>("system_view_polarity_grave"), Qt::LeftButton);
    // The same click gives "polarity" when the outputs agree.
    EXPECT_EQ(actions.back(), "panel") << "differing polarity opens the quick panel";
    auto* byOutput = find<Setting>("system_view_polarity_grave")->findChild<via_card::PolarityByOutput*>();
    ASSERT_NE(byOutput, nullptr);
    // Outputs {2, 3} with only 3 inverted give normal for output 4's neighbour, output 3, and
    // inverted for output 4.
    EXPECT_EQ(byOutput->accessibleName(), "Output 3: normal, Output 4: inverted");
    saveScreenshot(card, "via_card_uneven");
}

TEST_F(ViaCardScreen, AnUndeclaredOutputShowsItsMarksFolded) {
    SystemVia output;
    output.id = "out6";
    output.label = "Output 6";
    // Index 5 is the sixth output, in line with the id and the label.
    output.outputs = {5};
    output.gainDb = 0;
    output.delayMs = 0.8;
    output.polarityInverted = true;
    ASSERT_TRUE(app.start());
    app.window().resize(600, 300);
    app.window().show();
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    // Built here and not through open(), because open() offers no way to change saysWhatPlays
    // before the card is made.
    ViaCardInputs in = inputsOf(output, false);
    in.saysWhatPlays = false;
    card = new ViaCard(clock, in);
    layout->addWidget(card);
    layout->addStretch(1);
    app.navigator().pushPage(holder, QStringLiteral("card_host"));
    settle(Millis(400));
    // The badge is still built under its name and only hidden.
    EXPECT_FALSE(find("system_view_outputs_out6")->isVisible());
    saveScreenshot(card, "via_card_undeclared_output");
}

TEST_F(ViaCardScreen, TextsInTheThreeLanguages) {
    SystemVia muted = twoOutputWay();
    muted.allMuted = true;
    // Without a class the card falls back on a phrase of its own, which can then be checked in
    // each language.
    muted.transducerClass.reset();
    muted.polarityInverted = true;
    open(muted, true);
    struct Case {
        AppLocale locale;
        const char* pill;
        const char* what;
        const char* polarity;
        const char* tooltip;
    } cases[] = {
        {AppLocale::spanish(), "MUDO", "sin transductor", "invertida", "Entrada"},
        {AppLocale::brazilianPortuguese(), "MUDO", "sem transdutor", "invertida", "Entrada"},
        {AppLocale{"en", ""}, "MUTED", "no transducer", "inverted", "Input"},
    };
    // One card stays open through all the cases, so its texts must follow a change of locale while
    // shown. Spanish and Portuguese share "MUDO"; "sin" and "sem" tell them apart.
    for (const Case& c : cases) {
        app.scope().locale().setLocale(c.locale);
        QCoreApplication::sendPostedEvents();
        settle(Millis(400));
        EXPECT_EQ(find<via_card::Pill>("system_view_muted_grave")->text(), QString::fromUtf8(c.pill));
        EXPECT_EQ(card->whatPlays(), QString::fromUtf8(c.what));
        EXPECT_EQ(find<Setting>("system_view_polarity_grave")->text(), QString::fromUtf8(c.polarity));
        EXPECT_EQ(find("system_view_input_grave")->toolTip(), QString::fromUtf8(c.tooltip));
    }
}

TEST(ViaCardTexts, OutputsPhraseByThePluralRule) {
    AppHarness app;
    ASSERT_TRUE(app.start());
    // Indices from 0 again: {2, 4} gives "salidas 3, 5", and a list of one takes the singular,
    // "salida 3".
    struct Case {
        AppLocale locale;
        QList<int> outputs;
        const char* phrase;
    } cases[] = {
        {AppLocale{"en", ""}, {0}, "output 1"},
        {AppLocale{"en", ""}, {0, 1}, "outputs 1, 2"},
        {AppLocale::spanish(), {2}, "salida 3"},
        {AppLocale::spanish(), {2, 4}, "salidas 3, 5"},
        {AppLocale::brazilianPortuguese(), {2}, "saída 3"},
        {AppLocale::brazilianPortuguese(), {2, 4}, "saídas 3, 5"},
    };
    for (const Case& c : cases) {
        app.scope().locale().setLocale(c.locale);
        QCoreApplication::sendPostedEvents();
        // No locale is passed, so the phrase must follow the one just set on the app's scope.
        EXPECT_EQ(via_card::outputsPhrase(&app.window(), c.outputs), QString::fromUtf8(c.phrase));
    }
}

}  // namespace
}  // namespace quorvalen::testing
