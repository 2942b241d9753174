/*
 * Tests the desk layout with one deck hidden: a narrow strip for the hidden deck, and beside it
 * the other deck's wave, panel, mixer and bottom row. BodyRig and StripRig put the widgets in a
 * real window over a layout state and record the callbacks, so clicks and drags can be followed to
 * their effect. The last tests put the body over a real controller and an engine double, where a
 * change of a deck's view feeds new inputs back into the body. Expected sizes are exact pixels for
 * each form.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <chrono>

#include "core/async/detach.h"
#include "screens/kivo_dj/deck/kivo_deck_panel.h"
#include "screens/kivo_dj/deck/kivo_full_deck_body.h"
#include "screens/kivo_dj/deck/kivo_hidden_deck_strip.h"
#include "screens/kivo_dj/deck/kivo_wave_strip.h"
#include "screens/kivo_dj/state/kivo_layout_state.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/widgets/kivo_bottom_row.h"
#include "screens/kivo_dj/widgets/kivo_center_mixer.h"
#include "screens/kivo_dj/widgets/kivo_level_meter.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "desk_rig.h"
#include "desk_window.h"
#include "support/screenshots.h"
#include "support/virtual_scheduler.h"
#include "wave_fixtures.h"

namespace quorvalen {
namespace {

using namespace std::chrono_literals;
using testing::deskWindow;
using testing::VirtualScheduler;

// The typographic minus U+2212 that precedes the remaining time; an ordinary hyphen would not
// compare equal.
const QString kMinus(QChar(0x2212));

// The 245 s left are what the language test expects to read as 4:05.
KivoDeckView loaded(const QString& title, DeckState state = DeckState::stopped) {
    KivoDeckView view;
    view.state = state;
    view.hasTrack = true;
    view.title = title;
    view.remaining = 245s;
    view.bpm = 124;
    view.key = QStringLiteral("8A");
    return view;
}

// A stand-in for the caller's wave lane or bottom row: a plain tinted box.
QWidget* standIn(QColor colour) {
    auto* widget = new QWidget;
    // Without this a plain child widget leaves its background unpainted and the tint would not
    // show in a screenshot.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    return widget;
}

// A full deck body in a window over the layout state, rebuilt when the layout changes.
struct BodyRig {
    VirtualScheduler scheduler;
    // Declared before the window, so it is destroyed after it, and the body never outlives the
    // state it points to. The same holds for the scheduler and the positions.
    KivoLayoutState layout;
    ListenableValue<KivoWavePositions> positions{KivoWavePositions{30, 90}};
    QStringList calls;
    QList<std::pair<DeckId, double>> waves;
    std::unique_ptr<QWidget> window;
    // Owned by the window as its child; not to be deleted here.
    KivoFullDeckBody* body = nullptr;
    AppLocale locale = AppLocale::english();

    KivoFullDeckBody::Inputs inputs(KivoStageForm form) {
        KivoFullDeckBody::Inputs in;
        // The fallback only matters when no deck is hidden. show() does not refresh the body in
        // that state.
        in.hiddenDeck = layout.hiddenDeck().value_or(DeckId::a);
        in.form = form;
        in.layout = &layout;
        in.viewA = loaded(QStringLiteral("Pink"));
        in.viewB = loaded(QStringLiteral("Blue"), DeckState::playing);
        // 59.9 s, just short of a minute: the strip cuts the fraction off and shows 0:59.
        in.viewB.remaining = 59'900'000us;
        // The two meters differ in level and zone, so a test can tell whose meter reached the
        // strip.
        in.mixerView.meterA = {0.8, KivoMeterZone::yellow};
        in.mixerView.meterB = {0.95, KivoMeterZone::red};
        in.positions = &positions;
        in.scheduler = &scheduler;
        // Writes the callback's name and the deck, such as "play-a" or "stop-b", into one list, so
        // an empty list proves that none of the three was called.
        const auto record = [this](const char* name) {
            return [this, name](DeckId d) { calls << QString::fromLatin1(name) + "-" + deckName(d); };
        };
        in.onPlay = record("play");
        in.onSettings = record("settings");
        in.onStopHidden = record("stop");
        // Notes each time the body asks for a wave lane, so the length of the list tells how often
        // the lane was built.
        in.buildWave = [this](DeckId shown, double span) {
            waves << std::pair{shown, span};
            return standIn(QColor::fromRgba(0xFF16161C));
        };
        in.buildBottom = [] { return standIn(QColor::fromRgba(0xFF1A1A22)); };
        return in;
    }

    KivoFullDeckBody* show(KivoStageForm form, int width, int height) {
        window = deskWindow(width, height, locale);
        body = new KivoFullDeckBody(inputs(form), window.get());
        body->setGeometry(0, 0, width, height);
        // With the body as context the connection ends when the body is destroyed. When both decks
        // are shown there is no hidden deck to build for, so the old inputs stay.
        QObject::connect(&layout, &KivoLayoutState::changed, body, [this, form] {
            if (layout.hiddenDeck()) body->setInputs(inputs(form));
        });
        window->show();
        // Geometry and mouse events are only dependable once the window is really on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return body;
    }
};

// Runs with each deck hidden in turn, because the layout is mirrored: the strip sits at the left
// for deck A and at the right for deck B.
TEST(KivoFullDeckBody, StripAtTheHiddenDecksEdgeAndTheOtherDeckInTheBody) {
    for (DeckId hidden : kBothDecks) {
        BodyRig rig;
        rig.layout.hide(hidden);
        auto* body = rig.show(KivoStageForm::tabletWide, 1280, 760);
        const DeckId shown = otherDeck(hidden);
        auto* panel = body->findChild<KivoDeckPanel*>(KivoFullDeckBody::panelKey());
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->inputs().deck, shown);
        EXPECT_EQ(panel->inputs().view.title, shown == DeckId::a ? "Pink" : "Blue");
        EXPECT_EQ(body->strip()->inputs().deck, hidden);
        // The strip is 72 wide. At the right it starts at 1280 − 72 = 1208.
        EXPECT_EQ(body->strip()->x(), hidden == DeckId::a ? 0 : 1280 - 72);
        EXPECT_EQ(body->strip()->height(), 760);
        // 84 is the strip's 72 plus a gap of 12. With deck B hidden the area starts at 0 and ends
        // at 1196, leaving the same gap before the strip.
        EXPECT_EQ(body->area()->x(), hidden == DeckId::a ? 84 : 0);
        EXPECT_EQ(body->area()->width(), 1280 - 84);
        EXPECT_EQ(rig.waves, (QList<std::pair<DeckId, double>>{{shown, 11.0}})) << "one lane, of the shown deck";
        EXPECT_TRUE(body->findChild<QWidget*>(KivoFullDeckBody::waveKey()));
        EXPECT_TRUE(body->findChild<KivoCenterMixer*>(KivoFullDeckBody::mixerKey()));
        EXPECT_TRUE(body->findChild<QWidget*>(KivoFullDeckBody::bottomKey()));
        // The panel keeps to the shown deck's outer edge, the mixer to the centre side.
        EXPECT_EQ(panel->x() < body->mixer()->x(), shown == DeckId::a);
    }
}

TEST(KivoFullDeckBody, TheShownDecksHideControlAndHeaderDragSwapTheDecks) {
    BodyRig rig;
    rig.layout.hide(DeckId::a);
    auto* body = rig.show(KivoStageForm::tabletWide, 1280, 760);
    // The control belongs to deck B, the shown one. Hiding it brings deck A back, since the layout
    // hides one deck at a time.
    QTest::mouseClick(body->deck()->hideControl(), Qt::LeftButton);
    EXPECT_EQ(rig.layout.hiddenDeck(), DeckId::b) << "the hidden deck comes back full";
    // Widgets marked with deleteLater() go only when this event is delivered; without it the old
    // panel could still be counted below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(body->deck()->inputs().deck, DeckId::a);
    EXPECT_EQ(body->strip()->inputs().deck, DeckId::b);
    EXPECT_EQ(body->strip()->x(), 1280 - 72) << "deck B's strip is at the right";
    EXPECT_EQ(body->findChildren<KivoDeckPanel*>().size(), 1) << "the old parts are gone";

    // Deck A's header dragged outwards (left) past a third of its width swaps back.
    QWidget* track = body->deck()->trackControl();
    // Starts near the right end of the header, to leave room for a drag to the left.
    const QPoint start(track->width() - 10, track->height() / 2);
    // Two pixels more than a third of the panel's width, just enough to pass the threshold.
    const int travel = body->deck()->width() / 3 + 2;
    QTest::mousePress(track, Qt::LeftButton, {}, start);
    // The first move covers half the way and stays under the threshold; the second passes it.
    QTest::mouseMove(track, start - QPoint(travel / 2, 0));
    QTest::mouseMove(track, start - QPoint(travel, 0));
    // Checked before the button is released: the swap happens during the drag.
    EXPECT_EQ(rig.layout.hiddenDeck(), DeckId::a);
    // The release still goes to the header of the panel being replaced, so a swap may delete the
    // old parts only later, not while the mouse event is handled.
    QTest::mouseRelease(track, Qt::LeftButton, {}, start - QPoint(travel, 0));
    testing::settle();
    EXPECT_EQ(body->deck()->inputs().deck, DeckId::b);
    // Neither the click on the hide control nor the drag may count as play, settings or stop.
    EXPECT_TRUE(rig.calls.isEmpty()) << rig.calls.join(',').toStdString();
}

TEST(KivoFullDeckBody, SizesByForm) {
    const struct {
        KivoStageForm form;
        int width;
        int height;
        int strip;  // width, gap to the area
        int stripGap;
        // Upright at 800 high: 800 − 166 − 96 − 36 − 260 = 242, capped at 220, which leaves the
        // panel 800 − 220 − 166 − 96 − 36 = 282. At 500 the sum is −58, so the wave gets 0 and the
        // panel shrinks to 202.
        int wave;
        // Wide at 760 high: 760 − 220 − 96 − 24 = 420 for the middle row, where 340 of mixer and a
        // gap of 12 put the panel at 352. Phone at 380 high: 380 − 154 − 54 − 12 = 160 for the
        // wave, with gaps of 6 between the rows.
        QRect panel;  // within the area
        QRect mixer;
        QRect bottom;
        KivoDeckPanelForm panelForm;
        bool ownSizes;
    } cases[] = {
        // Upright: 600 − 166 − 96 − 36 − 260 = 42; the panel takes the rest.
        {KivoStageForm::tabletUpright, 812, 600, 72, 12, 42, {0, 54, 728, 260}, {0, 326, 728, 166}, {0, 504, 728, 96},
         KivoDeckPanelForm::big, true},
        {KivoStageForm::tabletUpright, 812, 800, 72, 12, 220, {0, 232, 728, 282}, {0, 526, 728, 166},
         {0, 704, 728, 96}, KivoDeckPanelForm::big, true},
        {KivoStageForm::tabletUpright, 812, 500, 72, 12, 0, {0, 12, 728, 202}, {0, 226, 728, 166}, {0, 404, 728, 96},
         KivoDeckPanelForm::big, true},
        // Wide: the wave capped, panel and mixer side by side in what is left.
        {KivoStageForm::tabletWide, 1280, 760, 72, 12, 220, {352, 232, 844, 420}, {0, 232, 340, 420},
         {0, 664, 1196, 96}, KivoDeckPanelForm::big, true},
        // Phone: the wave takes what the 154 row and the 54 bottom row leave.
        {KivoStageForm::phone, 800, 380, 56, 8, 160, {214, 166, 522, 154}, {0, 166, 206, 154}, {0, 326, 736, 54},
         KivoDeckPanelForm::phone, false},
    };
    // Deck A is hidden throughout, so the strip stands at the left and the shown deck's panel is
    // right of the mixer where the two share a row.
    for (const auto& c : cases) {
        BodyRig rig;
        rig.layout.hide(DeckId::a);
        auto* body = rig.show(c.form, c.width, c.height);
        const std::string name = std::to_string(int(c.form)) + " at " + std::to_string(c.height);
        // The static height calculation and the geometry really laid out are checked against the
        // same number, so they cannot drift apart.
        EXPECT_EQ(KivoFullDeckBody::waveHeightOf(c.form, c.height), c.wave) << name;
        EXPECT_EQ(body->strip()->width(), c.strip) << name;
        EXPECT_EQ(body->area()->x(), c.strip + c.stripGap) << name;
        EXPECT_EQ(body->wave()->geometry(), QRect(0, 0, body->area()->width(), c.wave)) << name;
        EXPECT_EQ(body->deck()->geometry(), c.panel) << name;
        EXPECT_EQ(body->mixer()->geometry(), c.mixer) << name;
        EXPECT_EQ(body->bottom()->geometry(), c.bottom) << name;
        EXPECT_EQ(body->deck()->inputs().form, c.panelForm) << name;
        EXPECT_EQ(body->deck()->inputs().sizing.ownSizes, c.ownSizes) << name;
        // The phone lane shows a shorter span than the tablet lanes. value(0) gives a default pair
        // when no lane was built, so the check fails without reading past the end.
        EXPECT_DOUBLE_EQ(rig.waves.value(0).second, c.form == KivoStageForm::phone ? 6.4 : 11.0) << name;
    }
}

TEST(KivoFullDeckBody, MarksReachBothMetersAndUpdatesKeepTheParts) {
    BodyRig rig;
    rig.layout.hide(DeckId::b);
    auto* body = rig.show(KivoStageForm::tabletWide, 1280, 760);
    auto* mixerMeter = body->mixer()->findChild<KivoLevelMeter*>(QStringLiteral("kivoDjMeterA"));
    ASSERT_TRUE(mixerMeter);
    // rig.inputs() sets no marks, and both meters must then hold zero for yellow and red.
    EXPECT_EQ(body->strip()->meter()->painter().yellow, 0) << "no marks published";
    EXPECT_EQ(body->strip()->meter()->painter().red, 0);
    EXPECT_EQ(mixerMeter->painter().yellow, 0);
    // Deck B is hidden here, so the strip must show meter B at 0.95 and not meter A at 0.8.
    EXPECT_EQ(body->strip()->meter()->painter().zone, MeterZone::red) << "deck B's meter view";
    EXPECT_DOUBLE_EQ(body->strip()->meter()->painter().level, 0.95);

    // Remembered to prove that the update below changes this same widget and does not build a new
    // one.
    KivoDeckPanel* panel = body->deck();
    // The same hidden deck and form as before; only marks, a title and a play state differ.
    auto in = rig.inputs(KivoStageForm::tabletWide);
    in.yellow = 0.75;
    in.red = 0.9;
    in.viewA.title = QStringLiteral("Pink Two");
    in.viewB.state = DeckState::stopped;
    body->setInputs(in);
    EXPECT_EQ(body->deck(), panel) << "kept while the hidden deck and form stay";
    EXPECT_EQ(panel->inputs().view.title, "Pink Two");
    EXPECT_EQ(body->strip()->meter()->painter().yellow, 0.75);
    // Read through the pointer found before the update, so the mixer's meter has to be the same
    // object too.
    EXPECT_EQ(mixerMeter->painter().red, 0.9);
    EXPECT_FALSE(body->strip()->showsPlaying());
    // Still the one lane from the first build: an update does not ask for the wave again.
    EXPECT_EQ(rig.waves.size(), 1);
}

// ---- hidden deck strip

KivoHiddenDeckStrip::Inputs stripInputs(DeckId deck, KivoStageForm form, KivoDeckView view) {
    // Leaves the layout and the stop callback empty; StripRig::show() fills them in.
    KivoHiddenDeckStrip::Inputs in;
    in.deck = deck;
    in.form = form;
    in.view = std::move(view);
    return in;
}

// Shows a strip on its own, without the body around it. The window comes last among the members,
// so the strip is gone before the layout and the list its callback writes to.
struct StripRig {
    KivoLayoutState layout;
    QStringList stops;
    std::unique_ptr<QWidget> window;

    KivoHiddenDeckStrip* show(KivoHiddenDeckStrip::Inputs in, AppLocale locale = AppLocale::english(),
                              int height = 420) {
        in.layout = &layout;
        in.onStop = [this](DeckId d) { stops << deckName(d); };
        window = deskWindow(100, height, locale);
        // There is no body to size the strip here, so the rig takes the width from the form as the
        // strip defines it.
        const int width = KivoHiddenDeckStrip::Sizes::of(in.form).width;
        auto* strip = new KivoHiddenDeckStrip(std::move(in), window.get());
        strip->setGeometry(0, 0, width, height);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return strip;
    }
};

TEST(KivoHiddenDeckStrip, PlayStateRemainingTimeAndTheirAbsence) {
    const struct {
        DeckState state;
        // Without a value the strip must show no time at all, not 0:00.
        std::optional<std::chrono::microseconds> remaining;
        const char* word;
        QRgb colour;
        const char* time;
    } cases[] = {{DeckState::playing, 59'900'000us, "Playing", 0xFF00FF88, "0:59"},
                 {DeckState::stopped, 600s, "Stopped", 0xFF999999, "10:00"},
                 {DeckState::loading, std::nullopt, "Stopped", 0xFF999999, nullptr},
                 {DeckState::empty, std::nullopt, "Stopped", 0xFF999999, nullptr}};
    // The strip knows just two words: loading and empty read as "Stopped" too, in the same grey.
    for (const auto& c : cases) {
        StripRig rig;
        KivoDeckView view;
        view.state = c.state;
        view.remaining = c.remaining;
        auto* strip = rig.show(stripInputs(DeckId::b, KivoStageForm::tabletWide, view));
        auto* state = strip->findChild<QWidget*>(KivoHiddenDeckStrip::stateKey(DeckId::b));
        ASSERT_TRUE(state);
        EXPECT_EQ(state->accessibleName(), c.word);
        EXPECT_EQ(strip->stateColour(), QColor::fromRgba(c.colour)) << c.word;
        auto* remaining = strip->findChild<QWidget*>(KivoHiddenDeckStrip::remainingKey(DeckId::b));
        ASSERT_TRUE(remaining);
        if (c.time) {
            EXPECT_EQ(strip->remainingText(), kMinus + c.time);
            // The accessible text gives the time without the minus sign that the drawn text has.
            EXPECT_EQ(remaining->accessibleName(), QStringLiteral("Deck B time remaining: ") + c.time);
        } else {
            EXPECT_EQ(strip->remainingText(), QString()) << "nothing without a remaining time";
            EXPECT_EQ(remaining->accessibleName(), QString());
        }
        // The line keeps its height even when it is empty, so the parts around it do not move when
        // a time appears.
        EXPECT_EQ(remaining->height(), KivoHiddenDeckStrip::kRemainingHeight);
    }
}

TEST(KivoHiddenDeckStrip, BringBackShowsBothDecksAndStopReportsTheDeck) {
    StripRig rig;
    rig.layout.hide(DeckId::a);
    auto* strip = rig.show(stripInputs(DeckId::a, KivoStageForm::tabletWide, loaded(QStringLiteral("Pink"), DeckState::playing)));
    // Stop and bring back are independent: the first reports the deck and leaves it hidden, the
    // second shows it again without another stop report.
    QTest::mouseClick(strip->stop(), Qt::LeftButton);
    EXPECT_EQ(rig.stops, QStringList{"a"});
    EXPECT_EQ(rig.layout.hiddenDeck(), DeckId::a) << "stop leaves the layout alone";
    QTest::mouseClick(strip->bringBack(), Qt::LeftButton);
    EXPECT_FALSE(rig.layout.hiddenDeck());
    EXPECT_EQ(rig.stops, QStringList{"a"});
}

TEST(KivoHiddenDeckStrip, ColumnBySizesOfTheForm) {
    const struct {
        KivoStageForm form;
        int width;
        int inset;
        int button;
    } cases[] = {{KivoStageForm::phone, 56, 4, 48}, {KivoStageForm::tabletUpright, 72, 8, 56},
                 {KivoStageForm::tabletWide, 72, 8, 56}};
    for (const auto& c : cases) {
        StripRig rig;
        auto* strip = rig.show(stripInputs(DeckId::a, c.form, loaded(QStringLiteral("Pink"))), AppLocale::english(), 400);
        const QRect back = strip->bringBack()->geometry();
        // The button fills the width between the insets: 56 − 2 × 4 = 48 on the phone and 72 − 2 ×
        // 8 = 56 on the tablets, so it comes out square.
        EXPECT_EQ(back, QRect(c.inset, c.inset, c.width - 2 * c.inset, c.button));
        // Anchored to the lower edge of the 400 high strip: y is 400 − 4 − 48 = 348 on the phone
        // and 400 − 8 − 56 = 336 on the tablets.
        EXPECT_EQ(strip->stop()->geometry(), QRect(c.inset, 400 - c.inset - c.button, c.width - 2 * c.inset, c.button));
        const QRect meter = strip->meter()->geometry();
        EXPECT_EQ(meter.width(), 14);
        // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge
        // before the gap.
        EXPECT_EQ(strip->state()->geometry().bottom() + 1 + KivoHiddenDeckStrip::kGap, meter.top());
        EXPECT_EQ(meter.bottom() + 1 + KivoHiddenDeckStrip::kGap, strip->remaining()->y());
        EXPECT_EQ(strip->remaining()->geometry().bottom() + 1 + KivoHiddenDeckStrip::kGap, strip->stop()->y());
        EXPECT_GT(meter.height(), 100) << "the meter takes the height left over";
    }
}

TEST(KivoHiddenDeckStrip, TextsInEachLanguage) {
    const struct {
        AppLocale locale;
        DeckId deck;
        const char* back;
        const char* backText;
        const char* playing;
        const char* stopped;
        const char* meter;
        const char* remaining;
        const char* stop;
        const char* stopLabel;
    } cases[] = {
        {AppLocale::english(), DeckId::a, "Bring deck A back: both decks on screen", "‹ A", "Playing", "Stopped",
         "Signal level of deck A", "Deck A time remaining: 4:05", "STOP", "Stop deck A: the sound ramps down"},
        {AppLocale::spanish(), DeckId::b, "Traer el deck B de vuelta: los dos decks en pantalla", "B ›", "Tocando",
         "Detenido", "Nivel de la señal del deck B", "Tiempo restante del deck B: 4:05", "PARAR",
         "Detener el deck B: el sonido baja en rampa"},
        {AppLocale::brazilianPortuguese(), DeckId::a, "Trazer o deck A de volta: os dois decks na tela", "‹ A", "Tocando",
         "Parado", "Nível do sinal do deck A", "Tempo restante do deck A: 4:05", "PARAR",
         "Parar o deck A: o som desce em rampa"},
    };
    for (const auto& c : cases) {
        // Both states are shown for each language, so the words for playing and stopped are both
        // checked.
        for (DeckState state : {DeckState::playing, DeckState::stopped}) {
            StripRig rig;
            auto* strip = rig.show(stripInputs(c.deck, KivoStageForm::tabletWide, loaded(QStringLiteral("T"), state)), c.locale);
            // The expected texts contain accents and angle quotes, so they are read as UTF-8.
            EXPECT_EQ(strip->bringBack()->accessibleName(), QString::fromUtf8(c.back));
            EXPECT_EQ(strip->state()->accessibleName(),
                      QString::fromUtf8(state == DeckState::playing ? c.playing : c.stopped));
            // Only the start is compared, which leaves room for a level after the name.
            EXPECT_TRUE(strip->meter()->accessibleName().startsWith(QString::fromUtf8(c.meter))) << c.meter;
            EXPECT_EQ(strip->remaining()->accessibleName(), QString::fromUtf8(c.remaining));
            EXPECT_EQ(strip->stop()->accessibleName(), QString::fromUtf8(c.stopLabel));
            EXPECT_EQ(strip->bringBackText(), QString::fromUtf8(c.backText));
            EXPECT_EQ(strip->stopText(), QString::fromUtf8(c.stop));
        }
    }
}

// The forms with a window size each.
const struct {
    // Shared by the screenshot test and the test with the real parts; the name goes into the
    // screenshot files and the trace.
    KivoStageForm form;
    const char* name;
    int width;
    int height;
} kForms[] = {{KivoStageForm::phone, "phone", 800, 380},
              {KivoStageForm::tabletUpright, "upright", 820, 1000},
              {KivoStageForm::tabletWide, "wide", 1280, 760}};

// Runs the desk's frames until the controller and the engine double settle.
void pumpDesk(testing::DeskRig& rig) {
    // Settling and frames alternate because each can give the other new work: a finished task
    // changes the engine double, and a frame brings that change to the controller. The fixed 20
    // rounds keep the wait bounded.
    for (int i = 0; i < 20; ++i) {
        testing::settle();
        rig.frame();
    }
}

// The desk with a cable output and a 200 s track on each of `loadedDecks`, then `playing` played.
void playOnDesk(testing::DeskRig& rig, std::initializer_list<DeckId> loadedDecks, DeckId playing) {
    auto& sound = rig.jingles.sound;
    // The cable output is set on the engine double first and then published as the active route,
    // so that engine and route agree before the controller attaches.
    sound.controls.setOutput(OutputKind::cable, "Line", 2);
    sound.snapshot();
    sound.routes.publishFromEngine(ActiveAudioOutput{OutputKind::cable, QStringLiteral("out"), 2});
    // The tracks are on the engine double before the controller attaches, and a frame runs before
    // play is requested.
    for (DeckId deck : loadedDecks) rig.controls().loadTrack(deck, 48000 * 200);
    rig.controller->attach();
    rig.frame();
    // Controller and deck are passed as parameters, so the coroutine does not depend on the lambda
    // object. The controller is passed by reference and must outlive the task, which pumpDesk()
    // then gives time to finish.
    detach([](KivoController& c, DeckId d) -> QCoro::Task<void> { co_await c.play(d); }(*rig.controller, playing), "test");
    pumpDesk(rig);
}

// Makes one picture for each form and hidden deck, six in all, and checks only that each was
// saved.
TEST(KivoFullDeckBodyScreens, EachForm) {
    for (const auto& f : kForms) {
        for (DeckId hidden : kBothDecks) {
            BodyRig rig;
            rig.layout.hide(hidden);
            auto* body = rig.show(f.form, f.width, f.height);
            QCoreApplication::processEvents();
            EXPECT_TRUE(testing::saveScreenshot(
                body, QStringLiteral("kivo_full_deck_body_%1_hidden_%2").arg(f.name, deckName(hidden))));
        }
    }
}

// The body over the real desk controller and the engine double, rebuilt on every view.
TEST(KivoFullDeckBodyDesk, AHiddenDeckThatPlaysShowsItAndItsStopHaltsTheDeck) {
    testing::DeskRig rig(false);
    auto& sound = rig.jingles.sound;
    playOnDesk(rig, {DeckId::b}, DeckId::b);
    KivoController& desk = *rig.controller;
    // A precondition of the test: a deck that never started would make the "stopped" at the end
    // meaningless.
    ASSERT_EQ(desk.deckB.value().state, DeckState::playing);

    KivoLayoutState layout;
    layout.hide(DeckId::b);
    // Reads the controller's current values at each call, so the listener below passes on the
    // newest view. It dereferences the hidden deck, which is valid because this test never shows
    // both decks.
    const auto inputsNow = [&] {
        KivoFullDeckBody::Inputs in;
        in.hiddenDeck = *layout.hiddenDeck();
        in.form = KivoStageForm::tabletWide;
        in.layout = &layout;
        in.viewA = desk.deckA.value();
        in.viewB = desk.deckB.value();
        in.mixerView = desk.mixer.value();
        in.waveView = desk.waves.value();
        in.positions = &desk.wavePositions;
        in.scheduler = &sound.scheduler;
        // The one callback wired up here; it leads the strip's button back to the controller and
        // so closes the loop from click to engine to view.
        in.onStopHidden = [&](DeckId d) { desk.stopHiddenDeck(d); };
        return in;
    };
    auto window = deskWindow(1280, 760, AppLocale::english());
    auto* body = new KivoFullDeckBody(inputsNow(), window.get());
    body->setGeometry(0, 0, 1280, 760);
    // Each change of deck B's view goes straight into the body. The id is needed to remove the
    // listener again.
    const int rebuilds = desk.deckB.addListener([&] { body->setInputs(inputsNow()); });
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    // This pointer is used again after the updates. It stays valid because the hidden deck and the
    // form do not change, so the body keeps its parts.
    KivoHiddenDeckStrip* strip = body->strip();
    EXPECT_EQ(strip->state()->accessibleName(), "Playing");
    EXPECT_EQ(strip->stateColour(), QColor::fromRgba(0xFF00FF88));
    EXPECT_TRUE(strip->remainingText().startsWith(kMinus)) << "its remaining time";
    EXPECT_TRUE(testing::saveScreenshot(window.get(), QStringLiteral("kivo_full_deck_body_desk_hidden_playing")));

    QTest::mouseClick(body->findChild<KivoPressable*>(KivoHiddenDeckStrip::stopKey(DeckId::b)), Qt::LeftButton);
    // The stop has to reach the engine double, and the new state has to come back through the
    // controller, before the strip can show it.
    pumpDesk(rig);
    EXPECT_EQ(desk.deckB.value().state, DeckState::stopped) << "the deck halts";
    EXPECT_EQ(strip->state()->accessibleName(), "Stopped");
    // Stopping a hidden deck does not bring it back on screen.
    EXPECT_EQ(layout.hiddenDeck(), DeckId::b);
    // The rig is declared before the window and outlives it, so a listener left in place could
    // call into a destroyed body.
    desk.deckB.removeListener(rebuilds);
}

// The body with its real parts, the shown deck's wave lane and the bottom row, over the desk controller
// and the engine double with a track on each deck and the shown deck playing.
TEST(KivoFullDeckBodyDesk, TheRealLaneAndBottomRowInEachForm) {
    // Goes through each form with each deck hidden, with a fresh rig every time.
    for (const auto& f : kForms) {
        for (DeckId hidden : kBothDecks) {
            SCOPED_TRACE(std::string(f.name) + " hidden " + deckName(hidden).toStdString());
            const DeckId shown = otherDeck(hidden);
            testing::DeskRig rig;
            auto& sound = rig.jingles.sound;
            playOnDesk(rig, {DeckId::a, DeckId::b}, shown);
            KivoController& desk = *rig.controller;
            ASSERT_EQ(desk.deck(shown).value().state, DeckState::playing);

            // The controller publishes no waves of its own yet, so the lane gets a music-like one.
            const KivoWaveView waves{{testing::musicWave(200), 10000}, {testing::musicWave(200), 10000}};
            KivoLayoutState layout;
            layout.hide(hidden);
            // The builders below store the widget they made last in these two, so they can be
            // compared with what the body reports as its own.
            KivoWaveStrip* lane = nullptr;
            KivoBottomRow* bottom = nullptr;
            QList<int> jingles;
            const auto inputsNow = [&] {
                KivoFullDeckBody::Inputs in;
                in.hiddenDeck = hidden;
                in.form = f.form;
                in.layout = &layout;
                in.viewA = desk.deckA.value();
                in.viewB = desk.deckB.value();
                in.mixerView = desk.mixer.value();
                in.waveView = waves;
                in.positions = &desk.wavePositions;
                in.scheduler = &sound.scheduler;
                in.buildWave = [&](DeckId deck, double span) {
                    lane = new KivoWaveStrip({{}, deck, waves, &desk.wavePositions, span, 0});
                    return lane;
                };
                in.buildBottom = [&] {
                    bottom = new KivoBottomRow({desk.bottomRow.value(), f.form, [&](int pad) { jingles << pad; }, {},
                                                nullptr, nullptr, nullptr},
                                               sound.scheduler);
                    return bottom;
                };
                return in;
            };
            auto window = deskWindow(f.width, f.height, AppLocale::english());
            auto* body = new KivoFullDeckBody(inputsNow(), window.get());
            body->setGeometry(0, 0, f.width, f.height);
            // Only the shown deck is followed; its changes are what the panel has to display.
            const int rebuilds = desk.deck(shown).addListener([&] { body->setInputs(inputsNow()); });
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
            pumpDesk(rig);

            ASSERT_TRUE(lane);
            ASSERT_TRUE(bottom);
            // The body must use the very widgets the builders returned, neither wrapped nor
            // replaced.
            EXPECT_EQ(body->wave(), lane);
            EXPECT_EQ(body->bottom(), bottom);
            EXPECT_TRUE(lane->painterOf(shown)) << "the shown deck's lane";
            EXPECT_FALSE(lane->painterOf(hidden)) << "and no other";
            // The lane's painter fills the lane but its letter tab; none of the parts overlaps another.
            const QRect laneRect = lane->geometry();
            // The lane's geometry is relative to the area, so the painter's corner is mapped to
            // the area as well; otherwise the two rectangles could not be compared.
            const QRect painter(lane->painterOf(shown)->mapTo(body->area(), QPoint()), lane->painterOf(shown)->size());
            // At the sizes in kForms the lane is 160 high on the phone and 220 on the tablets. The
            // check would not apply to a window so low that the wave gets no height, as in the 500
            // high case of SizesByForm.
            if (laneRect.height() > 0) {
                EXPECT_TRUE(laneRect.contains(painter)) << "the painter stays within the lane";
                EXPECT_GT(painter.width(), laneRect.width() / 2);
                EXPECT_EQ(painter.height(), laneRect.height());
            }
            const QList<QWidget*> parts{lane, body->deck(), body->mixer(), bottom};
            // Each part must lie inside the area, and each of the six pairs is compared once,
            // since j starts after i.
            for (int i = 0; i < parts.size(); ++i) {
                EXPECT_TRUE(body->area()->rect().contains(parts[i]->geometry())) << i;
                for (int j = i + 1; j < parts.size(); ++j)
                    EXPECT_FALSE(parts[i]->geometry().intersects(parts[j]->geometry())) << i << " and " << j;
            }
            EXPECT_EQ(body->deck()->inputs().view.state, DeckState::playing) << "the panel reads the playing deck";

            // The row's pads are the controller's jingles and answer a tap.
            auto* pad = bottom->findChild<KivoPressable*>(KivoBottomRow::jingleKey(1));
            ASSERT_TRUE(pad);
            EXPECT_TRUE(bottom->rect().contains(pad->geometry()));
            QTest::mouseClick(pad, Qt::LeftButton);
            // One tap gives exactly one call, with the number of the pad that was looked up.
            EXPECT_EQ(jingles, QList<int>{1});

            EXPECT_TRUE(testing::saveScreenshot(
                window.get(), QStringLiteral("kivo_full_deck_body_real_%1_hidden_%2").arg(f.name, deckName(hidden))));
            // Removed before the window goes at the end of the round, as the controller outlives
            // the body.
            desk.deck(shown).removeListener(rebuilds);
        }
    }
}

}  // namespace
}  // namespace quorvalen
