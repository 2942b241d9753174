/*
 * Drives the desk's touch controls, lock gate and panel host as live Qt widgets and checks what
 * they report back. Tests that send input or measure geometry put the widgets in a deskWindow,
 * show it and wait for exposure first. Callbacks handed to the controls write to local counters or
 * vectors, which the assertions then compare, so the order of events decides the expected numbers.
 * Scope lookups and MixerScale arithmetic run without a shown window.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "screens/kivo_dj/layout/kivo_panel_host.h"
#include "screens/kivo_dj/state/kivo_dj_actions.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/widgets/kivo_mixer_fader.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "screens/kivo_dj/widgets/kivo_touch_lock_gate.h"
#include "desk_window.h"
#include "support/screenshots.h"

namespace quorvalen {
namespace {

using testing::deskWindow;

// The label comes back without a parent, so the caller has to place it in a widget that will own
// it. Its text is white because the desk window behind it is nearly black.
QLabel* caption(const QString& text) {
    auto* label = new QLabel(text);
    label->setStyleSheet("color: white; font-weight: 700; font-size: 15px;");
    return label;
}

// The play and cue buttons share one tap counter, so the expected numbers include earlier taps: 1
// after a click, 2 after a separate press and release, 4 after Return and Space, still 4 after the
// disabled click, and 5 once cue is enabled. An extra tap early on shifts the later numbers.
TEST(KivoPressable, TapsKeysHoldsAndTheDisabledState) {
    auto window = deskWindow(560, 120);
    auto* row = new QHBoxLayout(window.get());
    int taps = 0, holds = 0, releases = 0;
    KivoPressable::Options options;
    options.label = "Play deck A";
    options.key = "kivoDjPlaya";
    options.border = KivoPalette::deckA();
    options.onTap = [&] { ++taps; };
    auto* play = new KivoPressable(options, caption("PLAY"));
    KivoPressable::Options holdOptions;
    holdOptions.label = "Cue deck A";
    holdOptions.key = "kivoDjCuea";
    holdOptions.onPress = [&] { ++holds; };
    holdOptions.onRelease = [&] { ++releases; };
    auto* hold = new KivoPressable(holdOptions, caption("HOLD"));
    KivoPressable::Options offOptions;
    offOptions.label = "Cue deck B";
    offOptions.key = "kivoDjCueb";
    offOptions.enabled = false;
    offOptions.onTap = [&] { ++taps; };
    auto* cue = new KivoPressable(offOptions, caption("CUE"));
    KivoPressable::Options selectedOptions;
    selectedOptions.label = "Sync deck B";
    selectedOptions.key = "kivoDjSyncb";
    selectedOptions.toggled = true;
    selectedOptions.border = KivoPalette::deckB();
    auto* sync = new KivoPressable(selectedOptions, caption("SYNC"));
    row->addWidget(play);
    row->addWidget(hold);
    row->addWidget(cue);
    row->addWidget(sync);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    // The key doubles as the Qt object name, which is what findChild matches.
    auto* found = window->findChild<KivoPressable*>("kivoDjPlaya");
    ASSERT_EQ(found, play);
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    QTest::mousePress(play, Qt::LeftButton);
    EXPECT_EQ(taps, 1) << "the tap comes with the release";
    QTest::mouseRelease(play, Qt::LeftButton);
    EXPECT_EQ(taps, 2);
    QTest::mousePress(hold, Qt::LeftButton);
    EXPECT_EQ(holds, 1) << "the press comes at the pointer's down";
    EXPECT_EQ(releases, 0);
    QTest::mouseRelease(hold, Qt::LeftButton);
    EXPECT_EQ(releases, 1);

    play->setFocus(Qt::TabFocusReason);
    QTest::keyClick(play, Qt::Key_Return);
    QTest::keyClick(play, Qt::Key_Space);
    EXPECT_EQ(taps, 4) << "keyboard activation taps";
    EXPECT_TRUE(play->focusHighlight());
    ASSERT_TRUE(testing::saveScreenshot(*window, "kivo_pressables"));

    QTest::mouseClick(cue, Qt::LeftButton);
    EXPECT_EQ(taps, 4) << "a disabled pressable ignores taps";
    EXPECT_EQ(cue->focusPolicy(), Qt::NoFocus);
    // Screen readers see the control through this interface, so state and label are read from it
    // and not from the widget's own getters.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(cue);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->state().disabled);
    EXPECT_EQ(node->text(QAccessible::Name), "Cue deck B");
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(sync)->state().checked) << "selected is announced as toggled";

    QTest::mouseClick(sync, Qt::LeftButton);
    EXPECT_EQ(sync->toggled(), true) << "a tap does not change the selection its owner gives";
    cue->setPressableEnabled(true);
    QTest::mouseClick(cue, Qt::LeftButton);
    EXPECT_EQ(taps, 5);
}

// Both faders push into the same two vectors, so the order of calls tells which entry belongs to
// which fader. A fader reports a value without adopting it: gain still holds 0.25 after the drag.
TEST(KivoMixerFader, ReportsTheValueUnderTheFingerAndSteps) {
    auto window = deskWindow(340, 260);
    std::vector<double> changes;
    std::vector<int> steps;
    auto* gain = new KivoMixerFader(MixerScale(12, 12), 0.25, [&](double v) { changes.push_back(v); },
                                    [&](int s) { steps.push_back(s); }, "Gain deck A", Qt::Horizontal, window.get());
    gain->setObjectName("kivoGainFadera");
    // The travel starts and ends 10 pixels inside the widget, leaving 200 pixels for the range -1
    // to 1. At x = 160 that gives (160 - 10) / 100 - 1 = 0.5, and x = 0 is clamped to -1.
    gain->setGeometry(20, 20, 220, 48);
    auto* eq = new KivoMixerFader(MixerScale(9, 9), -0.5, [&](double v) { changes.push_back(v); },
                                  [&](int s) { steps.push_back(s); }, "Bass deck B", Qt::Vertical, window.get());
    // Upright, the same 200 pixels run from bottom to top, so y = 210 gives -1 and y = 10 gives 1.
    eq->setGeometry(260, 20, 48, 220);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    struct Case {
        QWidget* fader;
        QPoint at;
        double value;
    };
    const Case cases[] = {
        {gain, {10, 24}, -1},   {gain, {110, 24}, 0}, {gain, {210, 24}, 1}, {gain, {0, 24}, -1},
        {gain, {160, 24}, 0.5}, {eq, {24, 210}, -1},  {eq, {24, 10}, 1},    {eq, {24, 110}, 0},
    };
    for (const Case& c : cases) {
        changes.clear();
        QTest::mousePress(c.fader, Qt::LeftButton, Qt::NoModifier, c.at);
        QTest::mouseRelease(c.fader, Qt::LeftButton, Qt::NoModifier, c.at);
        // The press reports and a release at the same point adds nothing. The size is asserted
        // because the next line indexes the vector.
        ASSERT_EQ(changes.size(), 1u) << c.at.x() << "," << c.at.y();
        EXPECT_NEAR(changes[0], c.value, 1e-9) << c.at.x() << "," << c.at.y();
    }
    changes.clear();
    // The press reports 0, the move reports (60 - 10) / 100 - 1 = -0.5, and the release adds no
    // third entry.
    QTest::mousePress(gain, Qt::LeftButton, Qt::NoModifier, {110, 24});
    QTest::mouseMove(gain, {60, 24});
    QTest::mouseRelease(gain, Qt::LeftButton, Qt::NoModifier, {60, 24});
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_NEAR(changes[1], -0.5, 1e-9) << "a drag reports where the finger is";
    EXPECT_EQ(gain->value(), 0.25) << "the fader shows what its owner sets";

    gain->setFocus();
    QTest::keyClick(gain, Qt::Key_Right);
    QTest::keyClick(gain, Qt::Key_Left);
    // The keys went to the horizontal fader and these actions go to the vertical one, so the steps
    // read right 1, left -1, increase 1, decrease -1.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(eq);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(QAccessible::Name), "Bass deck B");
    ASSERT_NE(node->actionInterface(), nullptr);
    node->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    node->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(steps, (std::vector<int>{1, -1, 1, -1}));
    ASSERT_TRUE(testing::saveScreenshot(*window, "kivo_mixer_faders"));
}

// The arguments weigh the parts below and above zero, so zero sits at 4 / (4 + 12) = 0.25 on the
// uneven scale. The lower part is linear by itself, which puts -0.5 halfway into it, at 0.125.
TEST(MixerScale, PositionsValuesAndSteps) {
    const MixerScale eq(9, 9), uneven(4, 12);
    EXPECT_DOUBLE_EQ(eq.zeroPosition(), 0.5);
    EXPECT_DOUBLE_EQ(uneven.zeroPosition(), 0.25);
    EXPECT_DOUBLE_EQ(uneven.positionOf(1), 1);
    EXPECT_DOUBLE_EQ(uneven.positionOf(-0.5), 0.125);
    EXPECT_DOUBLE_EQ(uneven.positionAt(0.125), -0.5);
    EXPECT_DOUBLE_EQ(uneven.positionAt(2), 1);
    // Half of 9 steps is 4.5, which rounds away from zero in both directions.
    EXPECT_EQ(eq.stepsAt(0.5), 5);
    EXPECT_EQ(eq.stepsAt(-0.5), -5);
    EXPECT_EQ(MixerScale(0, 0).below(), 1);
}

// Events sent straight to the button skip Qt's hit testing and show what locking does to a press
// already under way. Events sent to the window handle are routed by position, as touches are, and
// show what the gate lets through.
TEST(KivoTouchLockGate, TheLockedRegionTakesNoTouchesAndReminds) {
    auto window = deskWindow(360, 200);
    int panelCloses = 0;
    KivoTouchLock lock([&] { ++panelCloses; });
    QSignalSpy lockChanges(&lock, &KivoTouchLock::changed);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    int clicks = 0, faderReports = 0;
    auto* button = new QPushButton("CUE");
    button->setObjectName("kivoDjCuea");
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    auto* fader = new KivoMixerFader(MixerScale(1, 1), 0, [&](double) { ++faderReports; }, [](int) {}, "Filter",
                                     Qt::Horizontal);
    column->addWidget(button);
    column->addWidget(fader);
    auto* gate = new KivoTouchLockGate(lock, content, window.get());
    gate->setGeometry(window->rect());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    button->setFocus();
    QTest::mousePress(button, Qt::LeftButton);
    ASSERT_TRUE(button->isDown());
    // Before lock() returns it has run the close callback, lifted the held button without a click
    // and taken its focus away.
    lock.lock();
    EXPECT_EQ(panelCloses, 1);
    EXPECT_FALSE(button->isDown()) << "a finger down when the lock closed is cancelled";
    EXPECT_FALSE(button->hasFocus());
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    ASSERT_TRUE(testing::saveScreenshot(*window, "kivo_touch_lock_gate_locked"));

    QWindow* handle = window->windowHandle();
    const QPoint onButton = button->mapTo(window.get(), button->rect().center());
    const QPoint onFader = fader->mapTo(window.get(), fader->rect().center());
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, onButton);
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, onFader);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(faderReports, 0);
    EXPECT_TRUE(lock.reminding());
    // One change is the lock itself, the other the first touch starting the reminder. The second
    // touch finds the reminder already on and emits nothing more.
    EXPECT_EQ(lockChanges.count(), 2) << "a run of touches reminds once";

    lock.unlock();
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, onButton);
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, onFader);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(faderReports, 1);
    ASSERT_TRUE(testing::saveScreenshot(*window, "kivo_touch_lock_gate_open"));
}

// Lookup starts at a widget and climbs its parents, so a leaf finds its scope without being handed
// a pointer. A widget outside such a scope gets std::logic_error, not a null result.
TEST(KivoDeskScopes, WidgetsFindTheActionsAndThePanelControllerAbove) {
    std::vector<DeckId> toggled;
    std::vector<int> pads;
    auto* inner = new QWidget;
    auto* leaf = new QPushButton("pad", inner);
    KivoDjActions actions([&](DeckId d) { toggled.push_back(d); }, [&](int pad) { pads.push_back(pad); }, inner);
    KivoDjActions::of(leaf).togglePlay()(DeckId::b);
    KivoDjActions::of(leaf).triggerJingle()(2);
    EXPECT_EQ(toggled, std::vector<DeckId>{DeckId::b});
    EXPECT_EQ(pads, std::vector<int>{2});
    QWidget stray;
    EXPECT_THROW(KivoDjActions::of(&stray), std::logic_error);

    KivoPanelController panels;
    auto* body = new QWidget;
    auto* deep = new QWidget(body);
    KivoPanelHost host(panels, KivoStageForm::tabletWide, body);
    EXPECT_EQ(&KivoPanelHost::of(deep), &panels);
    EXPECT_THROW(KivoPanelHost::of(&stray), std::logic_error);
}

TEST(KivoPanelHost, PlacesSmallAndLargePanels) {
    auto window = deskWindow(800, 500);
    KivoPanelController panels;
    auto* body = caption("DESK");
    body->setAlignment(Qt::AlignCenter);
    auto* strip = caption("SHOW STRIP");
    strip->setMinimumHeight(60);
    int wraps = 0;
    auto* host = new KivoPanelHost(
        panels, KivoStageForm::tabletWide, body, strip,
        [&](QWidget* panel) {
            ++wraps;
            auto* frame = new QWidget;
            auto* layout = new QVBoxLayout(frame);
            // Adding the panel to this layout makes the frame its parent, and the parentWidget()
            // calls below rely on that to find the placed frame.
            layout->addWidget(panel);
            frame->setStyleSheet("background: #1f1f24;");
            return frame;
        },
        QMargins(0, 40, 0, 0), 12, window.get());
    host->setGeometry(window->rect());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    auto* sheet = caption("DECK B SHEET");
    sheet->setMinimumSize(300, 200);
    panels.showSmall(sheet, KivoPanelSide::deckB);
    QWidget* placed = sheet->parentWidget();
    ASSERT_NE(placed, nullptr);
    const auto onHost = [host](QWidget* w) { return QRect(w->mapTo(host, QPoint()), w->size()); };
    EXPECT_EQ(wraps, 1);
    EXPECT_TRUE(placed->isVisible());
    // QRect::right() is left + width - 1, so the right edge of an 800 pixel host is 799.
    EXPECT_EQ(onHost(placed).right(), 799) << "a deck B panel hangs on the right";
    EXPECT_EQ(onHost(placed).top(), 40);
    ASSERT_TRUE(testing::saveScreenshot(*window, "kivo_panel_host_small"));

    auto* library = caption("LIBRARY");
    panels.showLarge(library);
    QCoreApplication::processEvents();
    placed = library->parentWidget();
    // The strip's real height is read because 60 is just its minimum. At exactly 60 the panel
    // would be 500 - 40 - 60 - 12 = 388 pixels high.
    EXPECT_EQ(onHost(placed), QRect(0, 40, 800, 500 - 40 - strip->height() - 12));
    EXPECT_TRUE(strip->isVisible());
    ASSERT_TRUE(testing::saveScreenshot(*window, "kivo_panel_host_large"));
    QPointer<QWidget> closed(library);
    panels.close();
    // Deferred deletes wait for an event loop, and none runs here, so they are sent by hand before
    // the QPointer is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull()) << "a closed panel is deleted with its wrapper";
    EXPECT_TRUE(body->isVisible());
}

}  // namespace
}  // namespace quorvalen
