/*
 * Shows the deck panel and its parts in windows and checks what a user sees and touches: times,
 * header layout and labels, drags that hide a deck, the rolling title, the pad countdown and the
 * track overview. A rig owns the values the panel points to and records its callbacks; tests hand
 * the panel new inputs to change what it shows. Animations run on a virtual clock, so they can be
 * read at chosen times, and several tests save screenshots. The last test puts the panel over the
 * desk controller and the engine double and follows a click to the engine and back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <chrono>

#include "core/motion/motion_settings.h"
#include "screens/kivo_dj/deck/kivo_deck_panel.h"
#include "screens/kivo_dj/deck/kivo_marquee_text.h"
#include "screens/kivo_dj/deck/kivo_pad_countdown.h"
#include "screens/kivo_dj/deck/kivo_track_overview.h"
#include "screens/kivo_dj/state/kivo_layout_state.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "screens/kivo_dj/widgets/kivo_transport.h"
#include "widgets/frame_animation.h"
#include "core/async/detach.h"
#include "desk_rig.h"
#include "desk_window.h"
#include "support/screenshots.h"
#include "support/virtual_scheduler.h"

namespace quorvalen {
namespace {

using namespace std::chrono_literals;
using testing::deskWindow;
using testing::VirtualScheduler;

// Switches motion off for one scope. The member initialiser reads the old setting before the
// constructor body changes it, and the destructor restores it even when an ASSERT leaves the test
// early.
struct MotionOff {
    bool was = MotionSettings::animationsEnabled();
    MotionOff() { MotionSettings::setAnimationsEnabled(false); }
    ~MotionOff() { MotionSettings::setAnimationsEnabled(was); }
};

// The same guard with motion on, for a test that needs the roll whatever the setting was before.
struct MotionOn {
    bool was = MotionSettings::animationsEnabled();
    MotionOn() { MotionSettings::setAnimationsEnabled(true); }
    ~MotionOn() { MotionSettings::setAnimationsEnabled(was); }
};

// Ten columns stand for one second, so 600 columns make a one-minute track. Peaks depend on the
// index and the count alone, so two calls with the same count give equal waves.
KivoDeckWave waveOf(int columns) {
    WaveformData data;
    data.columnsPerSecond = 10;
    // Loud passages and a quiet break, with beats.
    for (int i = 0; i < columns; ++i) {
        const double body = (i > columns * 0.45 && i < columns * 0.55) ? 0.25 : 0.8;
        // The factor in brackets stays between 0.45 and 1, so peaks lie between 0.36 and 0.8 in
        // the loud parts and reach at most 0.25 in the break around the middle.
        data.peaks << float(body * (0.45 + 0.55 * std::abs(std::sin(i * 0.004) * std::sin(i * 0.6))));
    }
    return {data, columns};
}

KivoDeckView loadedView(DeckState state = DeckState::stopped) {
    KivoDeckView view;
    view.state = state;
    view.hasTrack = true;
    view.title = QStringLiteral("Midnight Avenue (Extended Mix)");
    // Reads as 4:05 in the label tests.
    view.remaining = 245s;
    view.bpm = 124;
    view.key = QStringLiteral("8A");
    return view;
}

// A panel in a window, with a record of the calls its controls make.
struct PanelRig {
    // The panel gets pointers to these first three members. They are declared before the window,
    // so the window and the panel in it are destroyed first.
    VirtualScheduler scheduler;
    KivoLayoutState layout;
    ListenableValue<KivoWavePositions> positions{KivoWavePositions{30, 90}};
    QStringList calls;
    std::unique_ptr<QWidget> window;
    KivoDeckPanel* panel = nullptr;

    // Pointers and callbacks refer to this rig, so it must outlive the panel and stay where it is.
    // Another call gives a complete new set for setInputs; what a test added by hand, such as
    // onHide, is not carried over.
    KivoDeckPanel::Inputs inputs(DeckId deck, KivoDeckPanelForm form, KivoDeckView view, KivoDeckWave wave = {}) {
        KivoDeckPanel::Inputs in;
        in.deck = deck;
        in.form = form;
        in.view = std::move(view);
        in.wave = std::move(wave);
        in.positions = &positions;
        in.layout = &layout;
        in.scheduler = &scheduler;
        // Calls become strings such as play-a, so their order and their deck can be compared in
        // one list.
        const auto record = [this](const char* name) {
            return [this, name](DeckId d) { calls << QString::fromLatin1(name) + "-" + deckName(d); };
        };
        in.onPlay = record("play");
        in.onCueDown = record("cueDown");
        in.onCueUp = record("cueUp");
        in.onSync = record("sync");
        in.onTrack = record("track");
        in.onSettings = record("settings");
        return in;
    }

    // Read when show builds the window, so a test has to set it before that call.
    AppLocale locale = AppLocale::english();

    // The window leaves 10 pixels around the panel and owns it, so a second call would delete the
    // previous panel. The exposure check is an EXPECT because ASSERT returns without a value and
    // cannot be used in a function that returns one.
    KivoDeckPanel* show(KivoDeckPanel::Inputs in, int width = 520, int height = 360) {
        window = deskWindow(width + 20, height + 20, locale);
        panel = new KivoDeckPanel(std::move(in), window.get());
        panel->setGeometry(10, 10, width, height);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return panel;
    }
};

QString remainingText(KivoDeckPanel* panel) {
    auto* time = panel->findChild<QWidget*>(KivoDeckPanel::remainingKey(panel->inputs().deck));
    return time ? time->accessibleName() : QString();
}

TEST(KivoDeckPanelTime, MinutesAndSecondsReadWholeUnpaddedMinutes) {
    // Fractions are cut and not rounded, so 59.9 s reads 0:59. Minutes run past 59 without an hour
    // part, and a negative time reads as zero.
    const struct {
        std::chrono::microseconds duration;
        const char* text;
    } cases[] = {{59'900'000us, "0:59"}, {600s, "10:00"}, {75min + 3s, "75:03"}, {0us, "0:00"}, {-5s, "0:00"}};
    for (const auto& c : cases) EXPECT_EQ(minutesAndSeconds(c.duration), QString::fromLatin1(c.text)) << c.text;
}

TEST(KivoDeckPanelTime, RemainingShowsAMinusAndItsAbsenceKeepsTheTimeRow) {
    PanelRig rig;
    KivoDeckView view = loadedView();
    view.remaining = 59'900'000us;
    auto* panel = rig.show(rig.inputs(DeckId::a, KivoDeckPanelForm::big, view));
    auto* time = panel->remaining();
    EXPECT_TRUE(time->isVisible());
    EXPECT_EQ(time->accessibleName(), "Deck A time remaining: 0:59");
    // The painted text starts with the minus sign U+2212, not a hyphen. The accessible name leaves
    // it out and says it in words.
    EXPECT_EQ(panel->remainingText(), QString(QChar(0x2212)) + "0:59");
    // Taken while the time is visible, to prove below that the transport does not jump when it
    // goes.
    const int transportTop = panel->transport()->y();
    EXPECT_EQ(time->height(), 56);

    view.remaining.reset();
    panel->setInputs(rig.inputs(DeckId::a, KivoDeckPanelForm::big, view));
    EXPECT_FALSE(time->isVisible()) << "no time and no minus";
    EXPECT_EQ(panel->remainingText(), QString());
    EXPECT_EQ(time->accessibleName(), QString());
    EXPECT_EQ(panel->transport()->y(), transportTop) << "the time row keeps its height";

    view.remaining = 600s;
    panel->setInputs(rig.inputs(DeckId::a, KivoDeckPanelForm::big, view));
    EXPECT_EQ(remainingText(panel), "Deck A time remaining: 10:00");
    EXPECT_EQ(panel->remainingText(), QString(QChar(0x2212)) + "10:00");
}

TEST(KivoDeckPanelHeader, EdgeDragHidesPastAThirdOfTheWidthOutwardsOnly) {
    const struct {
        // 201 is exactly a third and must not hide; 202 is the first whole pixel past it. The
        // negative travels go well beyond a third, but towards the centre, and must not hide
        // either.
        DeckId deck;
        int travel;  // towards the deck's outer edge when positive
        bool hides;
    } cases[] = {{DeckId::a, 201, false}, {DeckId::a, 202, true},  {DeckId::b, 201, false},
                 {DeckId::b, 202, true},  {DeckId::a, -300, false}, {DeckId::b, -300, false}};
    for (const auto& c : cases) {
        PanelRig rig;
        // 603 wide: a third is 201 pixels.
        auto* panel = rig.show(rig.inputs(c.deck, KivoDeckPanelForm::compact, loadedView()), 603);
        QWidget* track = panel->trackControl();
        const QPoint start(track->width() / 2, track->height() / 2);
        // Outwards is left for deck A and right for deck B.
        const int dx = c.deck == DeckId::a ? -c.travel : c.travel;
        QTest::mousePress(track, Qt::LeftButton, {}, start);
        // Goes about half the way, below the threshold, so in the hiding cases the second move is
        // the one that crosses it.
        QTest::mouseMove(track, start + QPoint(dx / 2, 0));
        QTest::mouseMove(track, start + QPoint(dx, 0));
        EXPECT_EQ(rig.layout.hiddenDeck().has_value(), c.hides) << deckName(c.deck).toStdString() << " " << c.travel;
        if (c.hides) {
            EXPECT_EQ(*rig.layout.hiddenDeck(), c.deck);
            // Brings the deck back while the button is still down; dragging on in the same touch
            // must not hide it a second time.
            rig.layout.showBothDecks();
            QTest::mouseMove(track, start + QPoint(dx * 2, 0));
            EXPECT_FALSE(rig.layout.hiddenDeck()) << "once per touch";
        }
        QTest::mouseRelease(track, Qt::LeftButton, {}, start + QPoint(dx * 2, 0));
        EXPECT_FALSE(rig.calls.contains("track-" + deckName(c.deck))) << "a drag is not a tap";
    }
}

TEST(KivoDeckPanelHeader, AFingerDragOnTheHideControlHidesTheDeck) {
    PanelRig rig;
    auto in = rig.inputs(DeckId::a, KivoDeckPanelForm::big, loadedView());
    QStringList hidden;
    in.onHide = [&](DeckId d) { hidden << deckName(d); };
    auto* panel = rig.show(in, 600);
    QPointingDevice* touch = QTest::createTouchDevice();
    QWidget* hide = panel->hideControl();
    // Touch events are sent to the window, so the point inside the hide control is mapped to
    // window coordinates.
    const QPoint start = hide->mapTo(rig.window.get(), QPoint(40, 24));
    // A touch sequence is sent when its temporary object ends, so separate statements give
    // separate events.
    QTest::touchEvent(rig.window.get(), touch).press(0, start);
    QTest::touchEvent(rig.window.get(), touch).move(0, start + QPoint(100, 0));
    EXPECT_TRUE(hidden.isEmpty()) << "towards the centre";
    // A third of 600 is 200: 100 pixels outwards are too few, and 210 call onHide once.
    QTest::touchEvent(rig.window.get(), touch).move(0, start + QPoint(-100, 0));
    QTest::touchEvent(rig.window.get(), touch).move(0, start + QPoint(-210, 0));
    EXPECT_EQ(hidden, QStringList{"a"});
    QTest::touchEvent(rig.window.get(), touch).release(0, start + QPoint(-210, 0));
    EXPECT_FALSE(rig.layout.hiddenDeck()) << "the drag is not also a tap of the hide control";
}

TEST(KivoDeckPanelHeader, OnHideTakesTheDragAndTapsStillReachTheControls) {
    PanelRig rig;
    auto in = rig.inputs(DeckId::b, KivoDeckPanelForm::big, KivoDeckView{});
    QStringList hidden;
    in.onHide = [&](DeckId d) { hidden << deckName(d); };
    auto* panel = rig.show(in, 600);
    QWidget* empty = panel->emptyDrag();
    ASSERT_TRUE(empty->isVisible());
    QTest::mousePress(empty, Qt::LeftButton, {}, {10, 10});
    // From 10 to 250 is 240 pixels, past a third of 600, and right is outwards for deck B.
    QTest::mouseMove(empty, {250, 10});
    QTest::mouseRelease(empty, Qt::LeftButton, {}, {250, 10});
    EXPECT_EQ(hidden, QStringList{"b"});
    EXPECT_FALSE(rig.layout.hiddenDeck()) << "the callback replaces the layout's hide";

    QTest::mouseClick(panel->chooseTrackControl(), Qt::LeftButton);
    QTest::mouseClick(panel->settingsControl(), Qt::LeftButton);
    EXPECT_EQ(rig.calls, (QStringList{"track-b", "settings-b"}));

    // The tap goes to the layout although onHide is set, since onHide takes over the drag and not
    // the tap.
    QTest::mouseClick(panel->hideControl(), Qt::LeftButton);
    EXPECT_EQ(rig.layout.hiddenDeck(), DeckId::b) << "both shown: the hide control hides this deck";
    panel->setInputs(rig.inputs(DeckId::b, KivoDeckPanelForm::big, KivoDeckView{}));
    QTest::mouseClick(panel->hideControl(), Qt::LeftButton);
    EXPECT_EQ(rig.layout.hiddenDeck(), DeckId::a) << "one hidden: it swaps the decks";
}

TEST(KivoDeckPanelHeader, CompactRowsMirrorForDeckBAndTheTimeBoxShrinks) {
    PanelRig rig;
    auto* b = rig.show(rig.inputs(DeckId::b, KivoDeckPanelForm::compact, loadedView()), 500);
    // Listed from left to right as deck B should show them, the reverse of deck A's order below.
    // Positions are mapped to the panel because a widget's own x counts from its parent.
    const QList<QWidget*> order{b->settingsControl(), b->remaining(), b->trackControl(), b->hideControl()};
    for (int i = 1; i < order.size(); ++i)
        EXPECT_LT(order[i - 1]->mapTo(b, QPoint()).x(), order[i]->mapTo(b, QPoint()).x()) << i;
    EXPECT_EQ(b->remaining()->width(), 104);
    EXPECT_EQ(b->hideControl()->width(), 64);

    PanelRig narrow;
    // 2 * 14 + 64 + 96 + 3 * 8 = 212: a 262 wide panel leaves 50, a 200 wide one nothing.
    auto* a = narrow.show(narrow.inputs(DeckId::a, KivoDeckPanelForm::compact, loadedView()), 262);
    const QList<QWidget*> aOrder{a->hideControl(), a->trackControl(), a->remaining(), a->settingsControl()};
    for (int i = 1; i < aOrder.size(); ++i)
        EXPECT_LT(aOrder[i - 1]->mapTo(a, QPoint()).x(), aOrder[i]->mapTo(a, QPoint()).x()) << i;
    EXPECT_EQ(a->headerTimeWidth(), 50);
    // The room would be 200 - 212 = -12, so the time gets 0 and not a negative width, while the
    // controls on both sides keep theirs.
    a->resize(200, 360);
    EXPECT_EQ(a->headerTimeWidth(), 0);
    EXPECT_EQ(a->hideControl()->width(), 64);
    EXPECT_EQ(a->settingsControl()->width(), 48);

    PanelRig big;
    auto* p = big.show(big.inputs(DeckId::a, KivoDeckPanelForm::big, loadedView()), 500);
    EXPECT_GT(p->remaining()->y(), p->hideControl()->mapTo(p, QPoint()).y()) << "the big form's time has its own row";
}

TEST(KivoDeckPanelHeader, ChooseTrackShowsItsIconFrom200Pixels) {
    // The big form's choose-track control spans the panel less two insets of 14.
    const struct {
        int panelWidth;
        bool icon;
        bool wholeText;
    } cases[] = {{600, true, true}, {228, true, false}, {227, false, true}};
    // 228 - 28 leaves 200 and keeps the icon, which crowds the text into an ellipsis. One pixel
    // less drops the icon, and the whole text fits again.
    for (const auto& c : cases) {
        PanelRig rig;
        auto* panel = rig.show(rig.inputs(DeckId::a, KivoDeckPanelForm::big, KivoDeckView{}), c.panelWidth);
        EXPECT_EQ(panel->chooseTrackShowsIcon(), c.icon) << panel->chooseTrackControl()->width();
        const QString shown = panel->chooseTrackText();
        if (c.wholeText) EXPECT_EQ(shown, "Choose a track");
        else EXPECT_TRUE(shown.endsWith(QChar(0x2026)) && shown.startsWith("Choose")) << shown.toStdString();
    }
}

TEST(KivoDeckPanelLooks, OnlyPlayingChangesTheBorderAndPlayButton) {
    const struct {
        DeckState state;
        bool hasTrack;
        bool lit;
    } cases[] = {{DeckState::loading, true, false}, {DeckState::stopped, true, false},
                 {DeckState::playing, true, true},  {DeckState::loading, false, false}};
    // The state drives the border and the lit play button, while hasTrack drives the header and
    // whether play can be pressed. A loading deck with a track therefore looks like a stopped one
    // and can already be pressed.
    for (const auto& c : cases) {
        PanelRig rig;
        KivoDeckView view = loadedView(c.state);
        view.hasTrack = c.hasTrack;
        auto* panel = rig.show(rig.inputs(DeckId::b, KivoDeckPanelForm::compact, view));
        EXPECT_EQ(panel->borderColour() == KivoPalette::deckB(), c.lit);
        EXPECT_EQ(panel->transport()->inputs().playing, c.lit);
        EXPECT_EQ(panel->trackControl()->isVisible(), c.hasTrack) << "hasTrack alone picks the header";
        EXPECT_EQ(panel->chooseTrackControl()->isVisible(), !c.hasTrack);
        EXPECT_EQ(panel->transport()->play()->pressableEnabled(), c.hasTrack);
    }
}

TEST(KivoDeckPanelTexts, LabelsInEachLanguage) {
    const struct {
        AppLocale locale;
        const char* hide;
        const char* track;
        const char* choose;
        const char* chooseLabel;
        const char* settings;
        const char* remaining;
    } cases[] = {
        {AppLocale::english(), "Hide deck B at the right edge", "Deck B track: Blue. Tap to choose another",
         "Choose a track", "Choose a track for deck B", "Deck B settings", "Deck B time remaining: 4:05"},
        {AppLocale::spanish(), "Ocultar el deck B en el borde derecho", "Música del deck B: Blue. Toca para elegir otra",
         "Elegir música", "Elegir música para el deck B", "Ajustes del deck B", "Tiempo restante del deck B: 4:05"},
        {AppLocale::brazilianPortuguese(), "Esconder o deck B na borda direita",
         "Música do deck B: Blue. Toque para escolher outra", "Escolher música", "Escolher música para o deck B",
         "Ajustes do deck B", "Tempo restante do deck B: 4:05"},
    };
    for (const auto& c : cases) {
        PanelRig rig;
        rig.locale = c.locale;
        KivoDeckView view = loadedView();
        view.title = QStringLiteral("Blue");
        auto* panel = rig.show(rig.inputs(DeckId::b, KivoDeckPanelForm::compact, view), 600);
        EXPECT_EQ(panel->hideControl()->accessibleName(), QString::fromUtf8(c.hide));
        EXPECT_EQ(panel->trackControl()->accessibleName(), QString::fromUtf8(c.track));
        EXPECT_EQ(panel->settingsControl()->accessibleName(), QString::fromUtf8(c.settings));
        EXPECT_EQ(panel->remaining()->accessibleName(), QString::fromUtf8(c.remaining));
        // The empty view swaps the track control for the choose-track control in the same panel,
        // so both header labels are checked in each language.
        panel->setInputs(rig.inputs(DeckId::b, KivoDeckPanelForm::compact, KivoDeckView{}));
        EXPECT_EQ(panel->chooseTrackText(), QString::fromUtf8(c.choose));
        EXPECT_EQ(panel->chooseTrackControl()->accessibleName(), QString::fromUtf8(c.chooseLabel));
    }
}

TEST(KivoDeckPanelLooks, BigTimeRowMirrorsAndTheOverviewCanBeWrapped) {
    PanelRig rig;
    auto in = rig.inputs(DeckId::b, KivoDeckPanelForm::big, loadedView(), waveOf(600));
    in.sizing = KivoDeckPanelSizing::fullDeck();
    QWidget* wrapper = nullptr;
    // The callback moves the overview into a widget of its own and returns that. The panel then
    // adopts the wrapper and gives it the overview's height; the overview is still found by its
    // key, as findChild searches all levels.
    in.wrapOverview = [&](DeckId, KivoTrackOverview* overview) {
        wrapper = new QWidget;
        wrapper->setObjectName("wrapper");
        overview->setParent(wrapper);
        return wrapper;
    };
    auto* panel = rig.show(in, 600, 420);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->parentWidget(), panel);
    EXPECT_EQ(wrapper->height(), 30) << "the full deck body's overview height";
    EXPECT_NE(panel->findChild<KivoTrackOverview*>(KivoDeckPanel::overviewKey(DeckId::b)), nullptr);
    EXPECT_EQ(panel->remaining()->height(), 64) << "the full deck body's time row";
    EXPECT_GT(panel->remaining()->x(), panel->bpmAndKey()->x()) << "deck B's time sits at its right edge";
    // QRect::right is the last column inside the rectangle, hence the extra 1: 600 - 14 - 1 = 585.
    EXPECT_EQ(panel->remaining()->geometry().right(), 600 - 14 - 1);

    // The phone form leaves out the overview and the tempo and key, and its hide control is 48
    // wide where the compact form has 64.
    PanelRig phone;
    auto* small = phone.show(phone.inputs(DeckId::a, KivoDeckPanelForm::phone, loadedView()), 300, 200);
    EXPECT_FALSE(small->overview()->isVisible()) << "no overview on the phone form";
    EXPECT_FALSE(small->bpmAndKey()->isVisible());
    EXPECT_EQ(small->hideControl()->width(), 48);
    EXPECT_EQ(small->headerTimeWidth(), 70);
}

TEST(KivoMarqueeText, ATextFortyPixelsTooWideRestsMovesRestsAndReturns) {
    MotionOn motion;
    VirtualScheduler scheduler;
    auto window = deskWindow(400, 60);
    const TextStyle style = KivoTextStyles::bold17();
    auto* marquee = new KivoMarqueeText(scheduler, QStringLiteral("Midnight Avenue (Extended Mix)"), style, window.get());
    const int natural = marquee->sizeHint().width();
    // Starts with just the width the text asks for, so that the later loss of 40 pixels is what
    // sets it rolling.
    marquee->setGeometry(0, 0, natural, 30);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QCoreApplication::processEvents();
    EXPECT_FALSE(marquee->rolling()) << "a text that fits does not roll";
    EXPECT_FALSE(marquee->ellipsized());

    // Measured from the font and not assumed to be 40, because the size hint is a whole number and
    // the text's exact width need not be.
    const double over = QFontMetricsF(marquee->font()).horizontalAdvance(marquee->text()) - (natural - 40);
    marquee->resize(natural - 40, 30);
    QCoreApplication::processEvents();
    ASSERT_TRUE(marquee->rolling());
    // Two rests of 1500 ms plus the way there and the way back at 40 pixels a second.
    EXPECT_EQ(marquee->rollMs(), 3000 + 2 * int(std::lround(over / 40 * 1000)));

    // The roll's shape, read at its own times (a 40 px distance travels in 1000 ms).
    marquee->startRoll(40);
    EXPECT_EQ(marquee->rollMs(), 5000);
    // For 40 pixels the text rests until 1500, moves until 2500, rests until 4000 and is back at
    // 5000. That gives 20 at 2000 on the way out and again at 4500 on the way home. offset takes
    // the elapsed share of the roll, not milliseconds.
    const struct {
        int ms;
        double offset;
    } shape[] = {{0, 0}, {1499, 0}, {2000, 20}, {2500, 40}, {3999, 40}, {4500, 20}, {5000, 0}};
    for (const auto& s : shape) EXPECT_NEAR(marquee->offset(s.ms / 5000.0), s.offset, 0.05) << s.ms;

    scheduler.advance(Millis(2000));
    // A pixel of tolerance, as the running roll moves in frames and may be slightly behind the
    // clock.
    EXPECT_NEAR(marquee->currentOffset(), 20, 1);
    const int rollMs = marquee->rollMs();
    marquee->startRoll(40);
    EXPECT_NEAR(marquee->currentOffset(), 20, 1) << "the same distance leaves the running roll alone";
    EXPECT_EQ(marquee->rollMs(), rollMs);
    // 2000 + 3100 = 5100 ms, past the 5000 of the whole roll.
    scheduler.advance(Millis(3100));
    EXPECT_FALSE(marquee->rolling());
    EXPECT_EQ(marquee->currentOffset(), 0) << "the roll ends back at the start";

    marquee->startRoll(0.01);  // travel rounds to 0 ms
    // 0.01 / 40 * 1000 is 0.25 ms and rounds to 0, so the two rests remain. The offset has to stay
    // 0 throughout and not come out of a division by the empty travel.
    EXPECT_EQ(marquee->rollMs(), 3000);
    for (double v : {0.0, 0.5, 1.0}) EXPECT_EQ(marquee->offset(v), 0) << v;
    testing::saveScreenshot(window.get(), QStringLiteral("kivo_marquee_rolling"));
}

TEST(KivoMarqueeText, ReducedMotionCutsWithAnEllipsisAndNeverMoves) {
    // Set before the marquee exists, so the text is laid out without motion from the start.
    MotionOff motion;
    VirtualScheduler scheduler;
    auto window = deskWindow(200, 40);
    auto* marquee =
        new KivoMarqueeText(scheduler, QStringLiteral("A title far too long for this box"), KivoTextStyles::bold15(), window.get());
    marquee->setGeometry(0, 0, 120, 30);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QCoreApplication::processEvents();
    // A rolling text would have left its first rest of 1500 ms by now, so a roll started by
    // mistake would show.
    scheduler.advance(Millis(2500));
    EXPECT_TRUE(marquee->ellipsized());
    EXPECT_FALSE(marquee->rolling());
    EXPECT_EQ(marquee->rollMs(), 0);
    EXPECT_EQ(marquee->currentOffset(), 0);
}

TEST(KivoPadCountdown, EmptiesOverItsSecondsAndAtOnceForNone) {
    VirtualScheduler scheduler;
    auto window = deskWindow(200, 60);
    auto* countdown = new KivoPadCountdown(scheduler, 2.5, window.get());
    countdown->setGeometry(0, 0, 200, 60);
    auto* none = new KivoPadCountdown(scheduler, 0, window.get());
    EXPECT_EQ(countdown->durationMs(), 2500);
    EXPECT_EQ(countdown->remaining(), 1);
    EXPECT_EQ(none->remaining(), 0) << "a countdown of 0 s is empty at once";
    // 1248 of 2500 ms leaves 0.5008. The next step reaches 2480, just short of the end, and the
    // last one passes 2500 by a whole frame, so that a frame is sure to fall after the end.
    scheduler.advance(Millis(1248));
    EXPECT_NEAR(countdown->remaining(), 0.5, 0.01);
    scheduler.advance(Millis(1232));
    EXPECT_GT(countdown->remaining(), 0) << "still running at 2480 ms";
    scheduler.advance(Millis(FrameAnimation::kFrame.count() + 20));
    EXPECT_EQ(countdown->remaining(), 0) << "empty in the first frame from 2500 ms";
}

TEST(KivoTrackOverview, FlatLineWithoutColumnsAndAPositionLineThatFollowsThePositions) {
    ListenableValue<KivoWavePositions> positions{KivoWavePositions{0, 0}};
    auto window = deskWindow(620, 50);
    auto* overview = new KivoTrackOverview({DeckId::a, {}, &positions}, window.get());
    overview->setGeometry(10, 10, 600, 30);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QImage flat = overview->grab().toImage();
    // Rows 14 and 15 are the middle two of 30. Pixel numbers in the grabbed image match widget
    // coordinates at a device pixel ratio of 1.
    EXPECT_EQ(flat.pixelColor(300, 14), TrackOverviewPainter::flatLine());
    EXPECT_EQ(flat.pixelColor(300, 15), TrackOverviewPainter::flatLine());
    EXPECT_NE(flat.pixelColor(300, 12), TrackOverviewPainter::flatLine());

    // 6000 columns at 10 a second: a ten-minute track; 150 s is a quarter of it.
    overview->setInputs({DeckId::a, waveOf(6000), &positions});
    TrackOverviewPainter* painter = &overview->painter();
    // 600 pixels for 600 s make one pixel a second, so 150 s falls on column 150. The first of the
    // two positions is deck A's, the one this overview follows.
    positions.setValue({150, 0});
    QImage at = overview->grab().toImage();
    EXPECT_EQ(at.pixelColor(150, 2), TrackOverviewPainter::positionLine());
    positions.setValue({450, 0});
    at = overview->grab().toImage();
    EXPECT_EQ(at.pixelColor(450, 2), TrackOverviewPainter::positionLine());
    EXPECT_NE(at.pixelColor(150, 2), TrackOverviewPainter::positionLine());
    EXPECT_EQ(painter->recordings(), 1) << "a new position copies the recording";
    // A freshly built but equal wave, so the painter has to be kept by comparing values and not by
    // the identity of the data.
    overview->setInputs({DeckId::a, waveOf(6000), &positions});
    EXPECT_EQ(&overview->painter(), painter) << "same deck and source keep the painter";
    overview->setInputs({DeckId::b, waveOf(6000), &positions});
    // Asks for the deck and does not compare addresses, since a new painter could be allocated
    // where the old one was.
    EXPECT_NE(overview->painter().deck(), DeckId::a);
    testing::saveScreenshot(overview, QStringLiteral("kivo_track_overview"));
}

// Decks empty, loaded and playing in each form, both decks side by side.
TEST(KivoDeckPanelScreens, EmptyLoadedAndPlayingInEachForm) {
    const struct {
        KivoDeckPanelForm form;
        const char* name;
        int width;
        int height;
    } forms[] = {{KivoDeckPanelForm::big, "big", 520, 400},
                 {KivoDeckPanelForm::compact, "compact", 420, 300},
                 {KivoDeckPanelForm::phone, "phone", 250, 190}};
    const struct {
        const char* name;
        KivoDeckView view;
    } states[] = {{"empty", KivoDeckView{}}, {"loaded", loadedView()}, {"playing", loadedView(DeckState::playing)}};
    for (const auto& f : forms) {
        for (const auto& s : states) {
            // These three are declared before the window so that they outlive the panels in it,
            // which are given pointers to them.
            VirtualScheduler scheduler;
            KivoLayoutState layout;
            ListenableValue<KivoWavePositions> positions{KivoWavePositions{150, 400}};
            // Two panels with 10 pixels before, between and after them make 2 * width + 30.
            auto window = deskWindow(2 * f.width + 30, f.height + 20, AppLocale::english());
            for (DeckId deck : kBothDecks) {
                KivoDeckPanel::Inputs in;
                in.deck = deck;
                in.form = f.form;
                in.view = s.view;
                // Gives B a short title, so one picture shows it beside A's long one.
                if (deck == DeckId::b && s.view.hasTrack) in.view.title = QStringLiteral("Blue");
                in.wave = s.view.hasTrack ? waveOf(6000) : KivoDeckWave{};
                in.positions = &positions;
                in.layout = &layout;
                in.scheduler = &scheduler;
                auto* panel = new KivoDeckPanel(in, window.get());
                panel->setGeometry(10 + deckIndex(deck) * (f.width + 10), 10, f.width, f.height);
            }
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
            QCoreApplication::processEvents();
            EXPECT_TRUE(testing::saveScreenshot(window.get(), QStringLiteral("kivo_deck_panel_%1_%2").arg(f.name, s.name)));
        }
    }
}

// The panel over the real desk controller and the engine double, rebuilt on every deck view.
TEST(KivoDeckPanelDesk, PlayAsksTheGateAndCueReachesTheEngine) {
    testing::DeskRig rig(false);
    auto& sound = rig.jingles.sound;
    sound.controls.setOutput(OutputKind::cable, "Line", 2);
    sound.snapshot();
    sound.routes.publishFromEngine(ActiveAudioOutput{OutputKind::cable, QStringLiteral("out"), 2});
    int gateAsks = 0;
    auto listener = std::make_shared<EngineSoundGate::DeckListener>(
        [&](DeckId, std::shared_ptr<SoundGateCancellation>) -> QCoro::Task<void> {
            ++gateAsks;
            co_return;
        });
    sound.gate().registerBeforeDeckSound(listener);
    // 48000 * 200 frames are 200 s, which the panel reads as 3:20.
    rig.controls().loadTrack(DeckId::a, 48000 * 200);
    rig.controller->attach();
    // Brings the loaded track into the desk's values before the first inputs are read from them.
    rig.frame();

    KivoLayoutState layout;
    KivoController& desk = *rig.controller;
    // Builds a full set of inputs from the desk's current values. The first panel and the later
    // updates both use it, so what is shown comes from the controller and not from the test.
    const auto inputsNow = [&] {
        KivoDeckPanel::Inputs in;
        in.deck = DeckId::a;
        in.form = KivoDeckPanelForm::big;
        in.view = desk.deckA.value();
        in.wave = desk.waves.value().deckA;
        in.positions = &desk.wavePositions;
        in.layout = &layout;
        in.scheduler = &sound.scheduler;
        // The panel reports the same press in both directions; this callback picks pause or play
        // from the deck's state.
        in.onPlay = [&](DeckId d) {
            if (desk.deck(d).value().state == DeckState::playing) return desk.pause(d);
            // The lambda captures nothing and takes the desk and the deck as parameters, which the
            // coroutine keeps in its frame. Captures would live in the temporary lambda, which is
            // gone by the time a suspended play resumes.
            detach([](KivoController& c, DeckId deck) -> QCoro::Task<void> { co_await c.play(deck); }(desk, d), "test");
        };
        in.onCueDown = [&](DeckId d) {
            detach([](KivoController& c, DeckId deck) -> QCoro::Task<void> { co_await c.cueDown(deck); }(desk, d), "test");
        };
        in.onCueUp = [&](DeckId d) { desk.cueUp(d); };
        return in;
    };
    auto window = deskWindow(540, 380, AppLocale::english());
    auto* panel = new KivoDeckPanel(inputsNow(), window.get());
    panel->setGeometry(10, 10, 520, 360);
    // The returned number is kept because it is needed to remove the listener again.
    const int rebuilds = desk.deckA.addListener([&] { panel->setInputs(inputsNow()); });
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(panel->trackControl()->isVisible());
    EXPECT_EQ(panel->remaining()->accessibleName(), "Deck A time remaining: 3:20");

    // Settling resumes the gate's coroutines, and a frame brings the engine's state into the
    // desk's values. A click may need several turns of both before the panel shows its effect.
    const auto pump = [&] {
        for (int i = 0; i < 20; ++i) {
            testing::settle();
            rig.frame();
        }
    };
    QTest::mouseClick(panel->transport()->play(), Qt::LeftButton);
    pump();
    EXPECT_EQ(gateAsks, 1) << "play asks the sound gate";
    EXPECT_EQ(desk.deckA.value().state, DeckState::playing);
    EXPECT_EQ(panel->borderColour(), KivoPalette::deckA()) << "the rebuilt panel shows the playing deck";
    EXPECT_TRUE(testing::saveScreenshot(window.get(), QStringLiteral("kivo_deck_panel_desk_playing")));

    // The deck is playing now, so the same control takes the pause branch.
    QTest::mouseClick(panel->transport()->play(), Qt::LeftButton);
    pump();
    EXPECT_EQ(desk.deckA.value().state, DeckState::stopped);
    // Press and release are checked apart: the engine must get the press while the button is still
    // down and the release when it comes up.
    QTest::mousePress(panel->transport()->cue(), Qt::LeftButton);
    pump();
    EXPECT_EQ(rig.controls().cuePresses(DeckId::a), 1);
    QTest::mouseRelease(panel->transport()->cue(), Qt::LeftButton);
    pump();
    EXPECT_EQ(rig.controls().cueReleases(DeckId::a), 1);
    // The listener uses the panel, which dies with the window, while the desk belongs to the rig
    // and lives longer, so it has to be removed here. The gate's listener refers to gateAsks,
    // another local that goes before the rig.
    desk.deckA.removeListener(rebuilds);
    sound.gate().unregisterBeforeDeckSound(listener);
}

}  // namespace
}  // namespace quorvalen
