/*
 * Checks the desk's pressable button and the play, cue and sync row built from it. The first test
 * drives one hold button and one tap button by finger, mouse, key and accessibility action, and
 * through changes of the enabled state. The others give the row a set of inputs and compare its
 * colours, sizes, names and enabled buttons, or replace the inputs in the middle of a press.
 * Callbacks append words to a list, so both the order and the number of calls are compared in one
 * step.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "screens/kivo_dj/widgets/kivo_transport.h"
#include "widgets/line_icon.h"
#include "desk_window.h"
#include "support/screenshots.h"

namespace quorvalen {
namespace {

using testing::deskWindow;

// Gives an empty list both when the widget has no accessible node and when the node offers no
// action interface, so a test can treat either as nothing to press.
QStringList actionsOf(QWidget* widget) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    return node && node->actionInterface() ? node->actionInterface()->actionNames() : QStringList();
}

// Collects deck calls as text such as "play-b", in the order they come. The callbacks hold the
// record's address, so tests declare it before the window or row that uses it, and it is destroyed
// after them.
struct Record {
    QStringList calls;
    KivoTransport::Inputs inputs(DeckId deck) {
        KivoTransport::Inputs in;
        // The track flags are left at their defaults, which stand for an empty deck; the last part
        // of the rebuild test relies on that.
        in.deck = deck;
        in.onPlay = [this](DeckId d) { calls << "play-" + deckName(d); };
        in.onCueDown = [this](DeckId d) { calls << "cueDown-" + deckName(d); };
        in.onCueUp = [this](DeckId d) { calls << "cueUp-" + deckName(d); };
        in.onSync = [this](DeckId d) { calls << "sync-" + deckName(d); };
        return in;
    }
};

// Works on its own copy and returns it, so the caller's inputs stay those of an empty deck.
KivoTransport::Inputs loaded(KivoTransport::Inputs in) {
    in.hasTrack = in.canPlay = in.canCue = true;
    return in;
}

TEST(KivoPressableHold, FingersKeysAndTheDisabledState) {
    auto window = deskWindow(400, 140);
    QStringList calls;
    KivoPressable::Options options;
    options.label = "Hold";
    // Press and release callbacks make this a hold button, while the second one gets a tap
    // callback. They follow different rules when disabled, which the rest of the test compares.
    options.onPress = [&] { calls << "press"; };
    options.onRelease = [&] { calls << "release"; };
    auto* hold = new KivoPressable(options, new QLabel("HOLD"), window.get());
    // The hold button covers x from 10 to 190 and the tap button x from 210 to 390, with a gap
    // between them. The finger moved later to x 300 is therefore over the other button.
    hold->setGeometry(10, 10, 180, 100);
    KivoPressable::Options tapOptions;
    tapOptions.label = "Tap";
    tapOptions.enabled = false;
    tapOptions.onTap = [&] { calls << "tap"; };
    auto* tap = new KivoPressable(tapOptions, new QLabel("TAP"), window.get());
    tap->setGeometry(210, 10, 180, 100);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QPointingDevice* touch = QTest::createTouchDevice();

    // The touch is sent when the temporary sequence ends with the statement. Positions are
    // relative to the widget given with them, so the same {20, 20} is a different place on each
    // button.
    QTest::touchEvent(window.get(), touch).press(0, {20, 20}, hold);
    // A touch event describes all fingers on the screen, so the first one is listed as stationary;
    // left out, it would no longer be part of the touch.
    QTest::touchEvent(window.get(), touch).stationary(0).press(1, {120, 50}, hold);
    EXPECT_EQ(calls, QStringList{"press"}) << "a second finger presses nothing";
    QTest::touchEvent(window.get(), touch).stationary(0).release(1, {120, 50}, hold);
    EXPECT_EQ(calls, QStringList{"press"}) << "lifting the second finger releases nothing";
    QTest::touchEvent(window.get(), touch).move(0, {300, 50}, window.get());
    EXPECT_TRUE(hold->down()) << "leaving the box keeps the press";
    // The lift happens over the tap button, yet the release goes to the hold button, where the
    // press began.
    QTest::touchEvent(window.get(), touch).release(0, {300, 50}, window.get());
    EXPECT_EQ(calls, (QStringList{"press", "release"}));

    calls.clear();
    // The reason matters: focus that comes from the Tab key is what brings up the highlight
    // checked below.
    hold->setFocus(Qt::TabFocusReason);
    QTest::keyClick(hold, Qt::Key_Space);
    EXPECT_EQ(calls, (QStringList{"press", "release"})) << "keyboard activation gives both in one turn";
    EXPECT_TRUE(hold->focusHighlight());
    EXPECT_EQ(hold->border(), options.border) << "the highlight is drawn over the owner's border";
    calls.clear();
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(hold);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_EQ(node->childCount(), 0) << "the child's own nodes are left out";
    // A screen reader has no separate down and up, so its press action has to give the pair, just
    // as a key does.
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(calls, (QStringList{"press", "release"}));

    calls.clear();
    QTest::mousePress(hold, Qt::LeftButton);
    // Disabled between down and up, the button still reports the release. Otherwise whatever
    // onPress started would never be ended.
    hold->setPressableEnabled(false);
    QTest::mouseRelease(hold, Qt::LeftButton);
    EXPECT_EQ(calls, (QStringList{"press", "release"})) << "a release arrives after the button was disabled";
    calls.clear();
    QTest::touchEvent(window.get(), touch).press(0, {20, 20}, hold);
    // Enabling the button under a resting finger does not turn that touch into a press, so no
    // release without a matching press can reach the owner.
    hold->setPressableEnabled(true);
    QTest::touchEvent(window.get(), touch).release(0, {20, 20}, hold);
    EXPECT_TRUE(calls.isEmpty()) << "a press while disabled, and its release, report nothing";
    EXPECT_TRUE(actionsOf(hold).contains(QAccessibleActionInterface::pressAction()));
    // Disabling the window disables its children in Qt without touching the button's own flag,
    // which is still on. The button has to heed both.
    window->setEnabled(false);
    QTest::touchEvent(window.get(), touch).press(0, {20, 20}, hold);
    QTest::touchEvent(window.get(), touch).release(0, {20, 20}, hold);
    EXPECT_TRUE(calls.isEmpty()) << "inside a disabled region a hold button takes no press";
    EXPECT_TRUE(actionsOf(hold).isEmpty());
    // The window is enabled again first, so the checks below depend on the tap button's own flag
    // alone.
    window->setEnabled(true);

    QTest::mouseClick(tap, Qt::LeftButton);
    QTest::touchEvent(window.get(), touch).press(0, {20, 20}, tap);
    QTest::touchEvent(window.get(), touch).release(0, {20, 20}, tap);
    // The direct call is a third way in besides mouse and finger, and the disabled state stops it
    // as well.
    tap->activate();
    EXPECT_TRUE(calls.isEmpty()) << "a disabled tap button ignores taps";
    EXPECT_TRUE(actionsOf(tap).isEmpty()) << "and offers no tap action";
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(tap)->state().disabled);
    tap->setPressableEnabled(true);
    QTest::touchEvent(window.get(), touch).press(0, {20, 20}, tap);
    QTest::touchEvent(window.get(), touch).release(0, {20, 20}, tap);
    EXPECT_EQ(calls, QStringList{"tap"}) << "a finger taps an enabled one";
}

TEST(KivoTransport, LooksFollowTheDeck) {
    Record record;
    // One row of inputs with the look expected of each button. The cue has no Look value; its
    // expectation is a plain ready flag that selects one of two fills.
    struct Case {
        const char* what;
        bool hasTrack, canPlay, canCue, playing, syncOn, atCuePoint;
        KivoTransport::Look play, sync;
        bool cueReady;
    };
    using L = KivoTransport::Look;
    // The last row sets the flags against each other: the track is there but cannot play, so play
    // is off, while sync needs just the track and stays lit. Cue is not ready although the deck is
    // at the cue point.
    const Case cases[] = {
        {"no track", false, false, false, false, false, false, L::off, L::off, false},
        {"loaded, stopped", true, true, true, false, false, false, L::ready, L::ready, true},
        {"playing with sync", true, true, true, true, true, false, L::lit, L::lit, true},
        {"track that cannot play yet", true, false, false, false, true, true, L::off, L::lit, false},
    };
    for (const Case& c : cases) {
        KivoTransport::Inputs in = record.inputs(DeckId::b);
        in.hasTrack = c.hasTrack;
        in.canPlay = c.canPlay;
        in.canCue = c.canCue;
        in.playing = c.playing;
        in.syncOn = c.syncOn;
        in.atCuePoint = c.atCuePoint;
        // The row lives on the stack without a parent and is never shown, as colours and flags can
        // be read without drawing.
        KivoTransport transport(in);
        transport.resize(400, 120);
        // The expected colours come from the same function as the row's own, so this checks which
        // look was chosen and not the colour values themselves.
        const auto play = KivoTransport::colours(c.play, KivoTransport::playAccent());
        const auto sync = KivoTransport::colours(c.sync, KivoTransport::syncAccent());
        EXPECT_EQ(transport.play()->fill(), play.fill) << c.what;
        EXPECT_EQ(transport.play()->border(), play.border) << c.what;
        EXPECT_EQ(transport.sync()->fill(), sync.fill) << c.what;
        // Three different flags decide here: canPlay for play, canCue for cue and hasTrack for
        // sync.
        EXPECT_EQ(transport.play()->isEnabled(), c.canPlay) << c.what;
        EXPECT_EQ(transport.cue()->isEnabled(), c.canCue) << c.what;
        EXPECT_EQ(transport.sync()->isEnabled(), c.hasTrack) << c.what;
        EXPECT_EQ(transport.play()->toggled(), c.playing) << c.what;
        EXPECT_EQ(transport.sync()->toggled(), c.syncOn) << c.what;
        // No value means that cue is not an on/off button at all, which differs from a toggle that
        // is off.
        EXPECT_EQ(transport.cue()->toggled(), std::nullopt) << c.what;
        // The icon shows what a tap would do next, so a playing deck shows pause.
        EXPECT_EQ(transport.play()->findChild<LineIcon*>()->kind(), c.playing ? LineIconKind::pause : LineIconKind::play);
        EXPECT_EQ(transport.cue()->fill(), QColor::fromRgba(c.cueReady ? 0xFF242428 : 0xFF111114)) << c.what;
    }
    KivoTransport::Inputs atCue = loaded(record.inputs(DeckId::a));
    atCue.atCuePoint = true;
    KivoTransport transport(atCue);
    EXPECT_EQ(transport.cue()->border(), QColor::fromRgba(0xFFDEDEDE)) << "light border at the cue point";
    // The key for play ends in a capital deck letter without a dash, unlike the other two.
    // Anything that looks these buttons up by name depends on that difference.
    EXPECT_EQ(transport.play()->objectName(), "kivoDjPlayA");
    EXPECT_EQ(transport.cue()->objectName(), "kivoDjCue-a");
    EXPECT_EQ(transport.sync()->objectName(), "kivoDjSync-a");
}

TEST(KivoTransport, ButtonsCallTheDeckAndCuePressesSurviveARebuild) {
    Record record;
    auto window = deskWindow(420, 140);
    auto* transport = new KivoTransport(loaded(record.inputs(DeckId::b)), window.get());
    transport->setGeometry(10, 10, 400, 120);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QPointingDevice* touch = QTest::createTouchDevice();

    QTest::mouseClick(transport->play(), Qt::LeftButton);
    QTest::mouseClick(transport->sync(), Qt::LeftButton);
    QTest::touchEvent(window.get(), touch).press(0, {10, 10}, transport->cue());
    // The second finger lands on a cue that is already held, so no second cueDown may be recorded.
    QTest::touchEvent(window.get(), touch).stationary(0).press(1, {30, 60}, transport->cue());
    KivoTransport::Inputs playing = loaded(record.inputs(DeckId::b));
    playing.playing = true;
    // New inputs arrive while the cue is held. The button has to live through them; a new one
    // would know nothing of the finger, and the cueUp owed to the deck would be lost.
    transport->setInputs(playing);
    // Lifting the extra finger changes nothing in the list. The cueUp comes with the first finger,
    // after the inputs were replaced.
    QTest::touchEvent(window.get(), touch).stationary(0).release(1, {30, 60}, transport->cue());
    EXPECT_EQ(record.calls, (QStringList{"play-b", "sync-b", "cueDown-b"}));
    QTest::touchEvent(window.get(), touch).release(0, {10, 10}, transport->cue());
    EXPECT_EQ(record.calls, (QStringList{"play-b", "sync-b", "cueDown-b", "cueUp-b"}));

    record.calls.clear();
    // Inputs without the track flags turn all three buttons off, and the same clicks that worked
    // before now leave the list empty.
    transport->setInputs(record.inputs(DeckId::b));
    QTest::mouseClick(transport->play(), Qt::LeftButton);
    QTest::mouseClick(transport->sync(), Qt::LeftButton);
    QTest::mouseClick(transport->cue(), Qt::LeftButton);
    EXPECT_TRUE(record.calls.isEmpty()) << "a deck without a track answers nothing";
}

TEST(KivoTransport, SizesFromTheHeightAndWidthsFromTheWidth) {
    Record record;
    struct Case {
        int height;
        qreal radius;
        qreal cueTextSize;
        int syncIcon;
    };
    // Heights 99 and 100 lie on either side of the step: below 100 the radius, cue text and sync
    // icon take the smaller values, from 100 on the larger ones.
    for (const Case& c : {Case{99, 14, 16, 24}, Case{100, 16, 22, 28}}) {
        auto window = deskWindow(420, 120);
        // The row is made on the heap and belongs to the window, which deletes it; the reference
        // just saves writing arrows.
        auto& transport = *new KivoTransport(loaded(record.inputs(DeckId::a)), window.get());
        transport.setGeometry(0, 0, 401, c.height);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_EQ(transport.cue()->radius(), c.radius) << c.height;
        EXPECT_EQ(transport.cue()->findChild<QLabel*>()->font().pixelSize(), int(c.cueTextSize)) << c.height;
        EXPECT_EQ(transport.syncIconSize(), c.syncIcon) << c.height;
        // An odd width shows the rounding down: 0.28 x 401 = 112.28 gives 112, and 0.24 x 401 =
        // 96.24 gives 96.
        EXPECT_EQ(transport.cue()->geometry(), QRect(0, 0, 112, c.height)) << "floor(0.28 x 401)";
        EXPECT_EQ(transport.sync()->geometry(), QRect(401 - 96, 0, 96, c.height)) << "floor(0.24 x 401)";
        // Play takes what is left: 401 - 112 - 96 - 16 = 177, where 16 is two gaps of 8. It starts
        // at 112 + 8 = 120 and ends at 297, one gap before sync at 305.
        EXPECT_EQ(transport.play()->geometry(), QRect(120, 0, 401 - 112 - 96 - 16, c.height));
    }
}

TEST(KivoTransport, LabelsInTheThreeLanguages) {
    Record record;
    struct Case {
        AppLocale locale;
        bool on;
        const char* play;
        const char* cue;
        const char* sync;
    };
    const Case cases[] = {
        {AppLocale::english(), false, "Play and pause B: paused", "Deck B cue", "Deck B sync: off"},
        {AppLocale::english(), true, "Play and pause B: playing", "Deck B cue: at the cue point", "Deck B sync: on"},
        {AppLocale::spanish(), false, "Reproducir y pausar B: en pausa", "Cue del deck B", "Sync del deck B: desactivado"},
        {AppLocale::spanish(), true, "Reproducir y pausar B: reproduciendo", "Cue del deck B: en el punto",
         "Sync del deck B: activado"},
        {AppLocale::portuguese(), false, "Tocar e pausar B: pausado", "Cue do deck B", "Sync do deck B: desligado"},
        {AppLocale::portuguese(), true, "Tocar e pausar B: tocando", "Cue do deck B: no ponto", "Sync do deck B: ligado"},
    };
    for (const Case& c : cases) {
        // The row is not handed a locale, so the language has to come from the window it is made
        // in. The window is never shown, as the names are ready once the row exists.
        auto window = deskWindow(300, 100, c.locale);
        KivoTransport::Inputs in = loaded(record.inputs(DeckId::b));
        // One flag switches all three states together, so each language needs two rows to cover
        // both wordings of every label.
        in.playing = in.atCuePoint = in.syncOn = c.on;
        auto* transport = new KivoTransport(in, window.get());
        EXPECT_EQ(transport->play()->accessibleName(), QString::fromUtf8(c.play));
        EXPECT_EQ(transport->cue()->accessibleName(), QString::fromUtf8(c.cue));
        EXPECT_EQ(transport->sync()->accessibleName(), QString::fromUtf8(c.sync));
    }
}

TEST(KivoTransport, Screenshot) {
    Record record;
    auto window = deskWindow(860, 420);
    auto* column = new QVBoxLayout(window.get());
    column->setSpacing(14);
    KivoTransport::Inputs empty = record.inputs(DeckId::a);
    KivoTransport::Inputs ready = loaded(record.inputs(DeckId::a));
    ready.atCuePoint = true;
    KivoTransport::Inputs playing = loaded(record.inputs(DeckId::b));
    playing.playing = playing.syncOn = true;
    // The phone row sets its own gap and play icon size. At a height of 64 it also falls under the
    // 100 step, so it is drawn with the smaller text and radius.
    KivoTransport::Inputs phone = loaded(record.inputs(DeckId::b));
    phone.playing = true;
    phone.gap = 6;
    phone.playIconSize = 40;
    for (const auto& [in, height] : {std::pair{empty, 110}, std::pair{ready, 110}, std::pair{playing, 110},
                                     std::pair{phone, 64}}) {
        // Made without a parent; adding it to the layout gives it to the window, which then
        // deletes it.
        auto* transport = new KivoTransport(in);
        transport->setFixedHeight(height);
        column->addWidget(transport);
    }
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(testing::saveScreenshot(*window, "kivo_transport_looks"));
}

}  // namespace
}  // namespace quorvalen
