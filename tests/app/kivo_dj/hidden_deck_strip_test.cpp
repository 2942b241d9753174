/*
 * Drives the strip that stands in for a hidden deck, from engine state to what is painted and
 * spoken, and from clicks back to the engine and the layout. The first test plays a deck in a desk
 * rig, runs a controller frame, passes the resulting view in the strip's inputs, then presses stop
 * and bring back. The second builds strips on an empty view and compares their texts per language.
 * The strip must be given new inputs before its new state is checked.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

#include "screens/kivo_dj/deck/kivo_hidden_deck_strip.h"
#include "screens/kivo_dj/state/kivo_layout_state.h"
#include "screens/kivo_dj/widgets/kivo_level_meter.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "desk_rig.h"
#include "desk_window.h"
#include "spoken.h"
#include "support/screenshots.h"

namespace quorvalen {
namespace {

using testing::deskWindow;
using testing::spokenName;

TEST(KivoHiddenDeckStripTest, APlayingHiddenDeckStopsAndComesBack) {
    testing::DeskRig rig(false);
    KivoLayoutState layout;
    layout.hide(DeckId::b);
    rig.controls().loadTrack(DeckId::b, std::int64_t(48000) * 200);
    rig.controls().setDeckState(DeckId::b, DeckState::playing);
    rig.controller->onFrame();
    auto window = deskWindow(120, 560, AppLocale::english());
    // The callback and the layout pointer refer to objects declared ahead of the window, so both
    // still exist when the window goes. The struct stays a named local because its view is
    // replaced after the stop.
    KivoHiddenDeckStrip::Inputs inputs{DeckId::b, KivoStageForm::tabletWide, rig.controller->deckB.value(),
                                       KivoMeterView{0.8, KivoMeterZone::yellow}, 0.75, 0.9, &layout,
                                       [&](DeckId deck) { rig.controller->stopHiddenDeck(deck); }};
    auto* strip = new KivoHiddenDeckStrip(inputs, window.get());
    strip->setGeometry(24, 0, KivoHiddenDeckStrip::widthFor(inputs.form), 560);
    window->show();
    // Showing a window takes effect asynchronously, so the clicks and the screenshot wait until
    // the platform has exposed it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(strip->width(), 72);
    EXPECT_EQ(strip->stateWord(), "Playing");
    auto* state = strip->findChild<LineIcon*>(KivoHiddenDeckStrip::stateKey(DeckId::b));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->color().rgba(), 0xFF00FF88u) << "green while playing";
    EXPECT_EQ(spokenName(state), "Playing");
    // 48000 * 200 frames at 48 kHz last 200 seconds, hence 3:20. The escape takes exactly four hex
    // digits, so the 3 after 2212 is already the minutes. The painted text carries that minus
    // sign, while the spoken name below leaves it out.
    EXPECT_EQ(strip->remainingText(), QString::fromUtf8("\u22123:20"));
    EXPECT_EQ(spokenName(strip->findChild<QWidget*>(KivoHiddenDeckStrip::remainingKey(DeckId::b))),
              "Deck B time remaining: 3:20");
    auto* meter = strip->findChild<KivoLevelMeter*>(KivoHiddenDeckStrip::meterKey(DeckId::b));
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->painter().zone, MeterZone::yellow);
    EXPECT_DOUBLE_EQ(meter->painter().level, 0.8);
    EXPECT_EQ(meter->width(), 14);
    EXPECT_TRUE(testing::saveScreenshot(window.get(), "kivo_hidden_deck_strip_playing"));

    QTest::mouseClick(strip->findChild<KivoPressable*>(KivoHiddenDeckStrip::stopKey(DeckId::b)), Qt::LeftButton);
    // The engine is read before another frame runs, so the click itself must have carried the stop
    // through the callback to the engine.
    EXPECT_EQ(rig.engine().readSnapshot().deck(DeckId::b).state, DeckState::stopped) << "the stop halts the deck";
    // The strip shows the view it was given, so the new state takes three steps: a frame updates
    // the controller's deck value, the value is copied into the inputs, and the strip receives
    // them. The icon pointer found earlier is used again afterwards, so the strip has to recolour
    // that icon instead of replacing it.
    rig.controller->onFrame();
    inputs.view = rig.controller->deckB.value();
    strip->setInputs(inputs);
    EXPECT_EQ(strip->stateWord(), "Stopped");
    EXPECT_EQ(state->color().rgba(), 0xFF999999u);

    QTest::mouseClick(strip->findChild<KivoPressable*>(KivoHiddenDeckStrip::bringBackKey(DeckId::b)), Qt::LeftButton);
    EXPECT_EQ(layout.hiddenDeck(), std::nullopt) << "bring back shows both decks";
}

TEST(KivoHiddenDeckStripTest, TextsByLanguageAndNoTimeWithoutRemaining) {
    struct Case {
        AppLocale locale;
        DeckId deck;
        QString back, stop, stopLabel, stopped, meter;
    };
    const Case cases[] = {
        {AppLocale::brazilianPortuguese(), DeckId::a, "Trazer o deck A de volta: os dois decks na tela", "PARAR",
         "Parar o deck A: o som desce em rampa", "Parado", "Nível do sinal do deck A"},
        {AppLocale::spanish(), DeckId::b, "Traer el deck B de vuelta: los dos decks en pantalla", "PARAR",
         "Detener el deck B: el sonido baja en rampa", "Detenido", "Nivel de la señal del deck B"},
        {AppLocale::english(), DeckId::a, "Bring deck A back: both decks on screen", "STOP",
         "Stop deck A: the sound ramps down", "Stopped", "Signal level of deck A"},
    };
    for (const Case& c : cases) {
        auto window = deskWindow(80, 420, c.locale);
        KivoLayoutState layout;
        // The empty view stands for a deck with no remaining time, and the stop callback is left
        // empty because this test presses nothing.
        auto* strip = new KivoHiddenDeckStrip({c.deck, KivoStageForm::phone, {}, {}, 0, 0, &layout, {}}, window.get());
        strip->setGeometry(0, 0, 56, 420);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Qt clamps a geometry to the widget's size limits, so 56 survives only while the phone
        // form's limits allow it.
        EXPECT_EQ(strip->width(), 56);
        EXPECT_EQ(spokenName(strip->findChild<KivoPressable*>(KivoHiddenDeckStrip::bringBackKey(c.deck))), c.back);
        EXPECT_EQ(spokenName(strip->findChild<KivoPressable*>(KivoHiddenDeckStrip::stopKey(c.deck))), c.stopLabel);
        EXPECT_EQ(strip->stateWord(), c.stopped);
        EXPECT_EQ(strip->remainingText(), QString()) << "no time without a remaining duration";
        EXPECT_EQ(spokenName(strip->findChild<QWidget*>(KivoHiddenDeckStrip::remainingKey(c.deck))), QString());
        // Only the label up to the colon is compared, which leaves the reading after it free to
        // vary.
        EXPECT_TRUE(spokenName(strip->findChild<KivoLevelMeter*>(KivoHiddenDeckStrip::meterKey(c.deck))).startsWith(c.meter + ":"));
        if (c.deck == DeckId::a && c.locale.languageCode == "pt")
            EXPECT_TRUE(testing::saveScreenshot(window.get(), "kivo_hidden_deck_strip_phone"));
    }
}

}  // namespace
}  // namespace quorvalen
