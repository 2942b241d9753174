/*
 * Checks where KivoPanelHost puts an open panel, what the panel covers, and when
 * KivoPanelController lets it be closed or replaced. The layout tests give a body and a HostRig to
 * a shown window, open panels through the controller and compare geometry with rectangles worked
 * out by hand. Some reactions of the host come only after the current event, so settleHost runs
 * between such a change and its check. The controller tests use no host and process events by
 * hand, so that guard coroutines and deferred deletes finish at known points.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <optional>
#include <stdexcept>

#include "core/async/shared_completion.h"
#include "screens/kivo_dj/layout/kivo_keyboard_area.h"
#include "screens/kivo_dj/layout/kivo_panel_host.h"
#include "screens/kivo_dj/layout/kivo_panel_scope.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "desk_window.h"
#include "support/log_capture.h"
#include "support/screenshots.h"

namespace quorvalen {
namespace {

using testing::deskWindow;

// Runs the event loop twenty times with a 1 ms wait in each round. One round may not be enough,
// because handling an event can post the next one.
void settleHost() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(1);
    }
}

QLabel* block(const QString& text, const QString& key, const char* colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(key);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("background: %1; color: #0A0A0C; font-weight: 800; border-radius: 10px;")
                             .arg(QLatin1String(colour)));
    return label;
}

// A desk body with the controls a small panel must leave free, at fixed places.
struct Desk {
    // Nothing here deletes the body; the tests hand it to a KivoPanelHost. The labels are its
    // children and die with it.
    QWidget* body = new QWidget;
    QLabel* panic;
    QLabel* playA;
    QLabel* playB;
    QLabel* crossfader;
    // With width 1000 and crossfaderTop 500 the crossfader starts at y 500, the play buttons at
    // 560 and panic at 620. The panel heights expected below follow from these tops.
    explicit Desk(int width, int crossfaderTop) {
        block("DECK A", "kivoDeckA", "#F21CC0", body)->setGeometry(12, 12, width / 2 - 18, 300);
        block("DECK B", "kivoDeckB", "#1E96F5", body)->setGeometry(width / 2 + 6, 12, width / 2 - 18, 300);
        crossfader = block("CROSSFADER", "kivoDjCrossfader", "#DEDEDE", body);
        crossfader->setGeometry(width / 2 - 120, crossfaderTop, 240, 48);
        playA = block("PLAY A", "kivoDjPlayA", "#00FF88", body);
        playA->setGeometry(12, crossfaderTop + 60, 200, 60);
        playB = block("PLAY B", "kivoDjPlayB", "#00FF88", body);
        playB->setGeometry(width - 212, crossfaderTop + 60, 200, 60);
        panic = block("PANIC", "kivoDjPanic", "#FF3B30", body);
        panic->setGeometry(width / 2 - 60, crossfaderTop + 120, 120, 48);
    }
};

// A panel of the given width (its own when 0) with a text field in it.
QWidget* sheet(const QString& title, int width) {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("sheet"));
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(0xFF1F1F24));
    panel->setPalette(palette);
    // With width 0 nothing is fixed, so the panel can take the full width of the host.
    if (width > 0) panel->setFixedWidth(width);
    auto* column = new QVBoxLayout(panel);
    auto* label = new QLabel(title);
    label->setStyleSheet("color: #DEDEDE; font-weight: 800; font-size: 18px;");
    column->addWidget(label);
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("field"));
    column->addWidget(field);
    column->addStretch();
    return panel;
}

// Gives the widget's rectangle in host coordinates, whatever containers lie between. mapTo needs
// the host to be an ancestor of the widget.
QRect onHost(const KivoPanelHost& host, const QWidget* widget) {
    return QRect(widget->mapTo(&host, QPoint()), widget->size());
}

class TestKeyboard : public KivoKeyboardArea {
public:
    QRectF rectangle() const override { return rect_; }
    // The rectangle is stored before the signal goes out, so a slot that reads rectangle() gets
    // the new one. The tests pass an empty rectangle to take the keyboard away.
    void set(QRectF rect) {
        rect_ = rect;
        emit changed();
    }

private:
    QRectF rect_;
};

QWidget* showStrip() {
    auto* strip = new QLabel("SHOW STRIP");
    strip->setObjectName(QStringLiteral("strip"));
    strip->setAlignment(Qt::AlignCenter);
    strip->setStyleSheet("background: #16161A; color: #DEDEDE; font-weight: 800;");
    strip->setFixedHeight(80);
    return strip;
}

// A host filling a shown desk window, with a keyboard the test moves.
struct HostRig {
    // Declared before the window and so destroyed after it: the host, a child of the window, is
    // gone before its controller.
    KivoPanelController panels;
    std::unique_ptr<QWidget> window;
    QWidget* strip;
    // Not owned here. The constructor gives it to the host in a unique_ptr, so this pointer is
    // good only while the host keeps that keyboard.
    TestKeyboard* keys;
    KivoPanelHost* host;
    HostRig(QSize size, KivoStageForm form, QWidget* body, QWidget* showStrip, QMargins insets, int gap)
        : window(deskWindow(size.width(), size.height())), strip(showStrip), keys(new TestKeyboard) {
        host = new KivoPanelHost(panels, form, body, strip, {}, insets, gap, window.get());
        host->setKeyboardArea(std::unique_ptr<KivoKeyboardArea>(keys));
        host->setGeometry(window->rect());
        window->show();
    }
    bool exposed() { return QTest::qWaitForWindowExposed(window.get()); }
};

TEST(KivoPanelHostFreeAreas, SmallTabletPanelsStopAboveTheDesksMainControls) {
    Desk desk(1000, 500);
    HostRig rig({1000, 700}, KivoStageForm::tabletWide, desk.body, nullptr, QMargins(0, 40, 0, 0), 0);
    ASSERT_TRUE(rig.exposed());
    KivoPanelController& panels = rig.panels;
    KivoPanelHost* host = rig.host;

    struct Case {
        KivoPanelSide side;
        int left;
    };
    // Height 460 is the crossfader top 500 less the top inset 40. A panel 320 wide sits at 0 for
    // deck A and the menu, at 1000 - 320 = 680 for deck B and at (1000 - 320) / 2 = 340 in the
    // center.
    for (const Case& c : {Case{KivoPanelSide::deckA, 0}, Case{KivoPanelSide::menu, 0}, Case{KivoPanelSide::deckB, 680},
                          Case{KivoPanelSide::center, 340}}) {
        panels.showSmall(sheet("SHEET", 320), c.side);
        EXPECT_EQ(onHost(*host, host->panelView()), QRect(c.left, 40, 320, 460)) << int(c.side);
    }
    EXPECT_FALSE(host->coversTheBody());
    EXPECT_TRUE(host->body()->isVisible());
    settleHost();
    ASSERT_TRUE(testing::saveScreenshot(*rig.window, "kivo_panel_small_tablet"));

    host->setGap(12);
    EXPECT_EQ(host->panelView()->height(), 448) << "the gap is kept above the free areas";
    host->setGap(0);
    ASSERT_TRUE(host->followingFreeAreas());
    // No call tells the host of this move; it has to notice by itself, which takes until after the
    // frame. The new height is 420 - 40 = 380.
    desk.crossfader->move(desk.crossfader->x(), 420);
    settleHost();
    EXPECT_EQ(host->panelView()->height(), 380) << "followed after the frame";
    // A hidden control no longer counts, so the limit passes to the play buttons at 560, and 560 -
    // 40 = 520.
    desk.crossfader->hide();
    settleHost();
    EXPECT_EQ(host->panelView()->height(), 520) << "the play buttons are next";
    for (QWidget* control : {desk.playA, desk.playB, desk.panic}) control->hide();
    host->setInsets(QMargins(0, 40, 0, 30));
    settleHost();
    EXPECT_EQ(host->panelView()->height(), 700 - 30 - 40) << "with no free area the panel reaches the bottom inset";

    panels.showLarge(sheet("LARGE", 320));
    EXPECT_FALSE(host->followingFreeAreas());
    panels.close();
    settleHost();
    EXPECT_FALSE(host->followingFreeAreas());
    EXPECT_FALSE(host->panelView()->isVisible());
}

TEST(KivoPanelHostLayout, LargePanelsCoverTheDeskDownToTheShowStrip) {
    Desk desk(1000, 500);
    HostRig rig({1000, 700}, KivoStageForm::tabletWide, desk.body, showStrip(), QMargins(0, 40, 0, 0), 12);
    ASSERT_TRUE(rig.exposed());
    KivoPanelController& panels = rig.panels;
    KivoPanelHost* host = rig.host;
    QWidget* strip = rig.strip;
    EXPECT_FALSE(strip->isVisible()) << "the strip shows only under a panel that covers the desk";

    panels.showLarge(sheet("MUSIC LIBRARY", 0));
    settleHost();
    // The panel ends at 40 + 568 = 608 and the strip starts at 620; the 12 between them is the
    // gap.
    EXPECT_EQ(onHost(*host, host->panelView()), QRect(0, 40, 1000, 700 - 40 - 12 - 80));
    EXPECT_EQ(onHost(*host, strip), QRect(0, 700 - 80, 1000, 80));
    EXPECT_TRUE(strip->isVisible());
    EXPECT_FALSE(host->body()->isVisible());
    EXPECT_TRUE(host->coversTheBody());
    ASSERT_TRUE(testing::saveScreenshot(*rig.window, "kivo_panel_large_tablet"));
    panels.close();
    EXPECT_FALSE(strip->isVisible());
    EXPECT_TRUE(host->body()->isVisible());
}

TEST(KivoPanelHostLayout, TheKeyboardFoldsASmallPanelIntoTheColumnAboveTheShowStrip) {
    Desk desk(1000, 500);
    HostRig rig({1000, 700}, KivoStageForm::tabletUpright, desk.body, showStrip(), QMargins(0, 40, 0, 0), 10);
    ASSERT_TRUE(rig.exposed());
    KivoPanelController& panels = rig.panels;
    KivoPanelHost* host = rig.host;
    QWidget* strip = rig.strip;
    TestKeyboard* keys = rig.keys;
    QWidget* panel = sheet("VOICE", 320);
    panels.showSmall(panel, KivoPanelSide::deckB);
    settleHost();
    EXPECT_EQ(onHost(*host, host->panelView()), QRect(680, 40, 320, 450));

    // The keyboard covers y 400 to 700 of a host 700 high, an overlap of 300. Below the inset 400
    // - 40 = 360 is left for panel, gap and strip, so the panel gets 360 - 10 - 80 = 270 and the
    // strip ends at 400, right on the keyboard.
    keys->set(QRectF(0, 400, 1000, 300));
    settleHost();
    EXPECT_EQ(host->keyboardOverlap(), 300);
    EXPECT_TRUE(host->coversTheBody());
    EXPECT_EQ(onHost(*host, host->panelView()), QRect(680, 40, 320, 360 - 10 - 80)) << "in the column, on its side";
    EXPECT_EQ(onHost(*host, strip), QRect(0, 40 + 270 + 10, 1000, 80));
    // The content keeps the 500 - 10 - 40 = 450 it had without the keyboard. The view shows 270 of
    // it, so the other 180 is reached by scrolling.
    EXPECT_EQ(panel->height(), 450) << "the measured height is kept";
    EXPECT_TRUE(host->panelView()->verticalScrollBar()->isVisible()) << "and scrolls";
    // Giving the panel a new parent would hide it and take the focus from a field being typed in,
    // so folding may change only the geometry around it.
    EXPECT_EQ(panel->parentWidget(), host->panelView()->viewport()) << "the panel stays where it was";

    keys->set({});
    settleHost();
    EXPECT_EQ(host->keyboardOverlap(), 0);
    EXPECT_EQ(onHost(*host, host->panelView()), QRect(680, 40, 320, 450)) << "hanging from the top again";
    EXPECT_FALSE(strip->isVisible());
    EXPECT_TRUE(host->body()->isVisible());
}

TEST(KivoPanelHostLayout, PhonePanelsCoverTheDeskWhichKeepsItsState) {
    auto* body = new QWidget;
    auto* field = new QLineEdit("kept", body);
    field->setGeometry(10, 10, 200, 40);
    HostRig rig({390, 700}, KivoStageForm::phone, body, showStrip(), QMargins(0, 20, 0, 0), 0);
    ASSERT_TRUE(rig.exposed());
    KivoPanelController& panels = rig.panels;
    KivoPanelHost* host = rig.host;
    QWidget* strip = rig.strip;
    TestKeyboard* keys = rig.keys;

    // On the phone both kinds of panel get the same rectangle: the whole width and 700 - 20 = 680
    // of height. The large one replaces the small one with no close between them.
    for (bool large : {false, true}) {
        QWidget* panel = sheet(large ? "JINGLES" : "MENU", 390);
        if (large) panels.showLarge(panel);
        else panels.showSmall(panel, KivoPanelSide::menu);
        settleHost();
        EXPECT_EQ(onHost(*host, host->panelView()), QRect(0, 20, 390, 680)) << large;
        EXPECT_FALSE(body->isVisible()) << large;
        EXPECT_FALSE(strip->isVisible()) << "no show strip on the phone";
    }
    ASSERT_TRUE(testing::saveScreenshot(*rig.window, "kivo_panel_phone"));
    keys->set(QRectF(0, 500, 390, 200));
    settleHost();
    EXPECT_EQ(host->panelView()->height(), 480);
    EXPECT_EQ(host->panelView()->widget()->height(), 680) << "the part under the keyboard scrolls into view";
    keys->set({});
    panels.close();
    settleHost();
    EXPECT_TRUE(body->isVisible());
    EXPECT_EQ(body->findChild<QLineEdit*>(), field);
    EXPECT_EQ(field->text(), "kept");
}

TEST(KivoPanelHostFocus, FocusEntersThePanelAndEscapeClosesThroughTheGuard) {
    auto window = deskWindow(800, 500);
    KivoPanelController panels;
    auto* host = new KivoPanelHost(panels, KivoStageForm::tabletWide, new QWidget, nullptr, {}, {}, 0, window.get());
    host->setGeometry(window->rect());
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QWidget* panel = sheet("SHEET", 300);
    panels.showSmall(panel, KivoPanelSide::deckA);
    settleHost();
    QWidget* field = panel->findChild<QLineEdit*>("field");
    EXPECT_EQ(window->focusWidget(), field);

    QObject owner;
    int asked = 0;
    bool answer = false;
    // The guard reads answer by reference, so setting it to true further down changes the next
    // reply without a new registration.
    panels.guardClose(&owner, [&]() -> QCoro::Task<bool> {
        ++asked;
        co_return answer;
    });
    QTest::keyClick(field, Qt::Key_Escape);
    settleHost();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(panels.panel(), panel) << "the guard kept the panel";
    answer = true;
    QTest::keyClick(field, Qt::Key_Escape);
    settleHost();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(panels.panel(), nullptr);
}

TEST(KivoPanelController, AFailingCheckKeepsThePanelAndAnUnguardedQuestionAppliesNothing) {
    // On the stack, so the controller must never delete it, and declared first so that it outlives
    // the controller.
    QWidget menu;
    // Panels handed over and never shown are freed.
    QPointer<QWidget> sheet = new QWidget;
    KivoPanelController panels;
    QSignalSpy changes(&panels, &KivoPanelController::changed);
    QObject owner;
    int asked = 0;
    panels.guardClose(&owner, [&]() -> QCoro::Task<bool> {
        ++asked;
        co_return true;
    });
    panels.close();
    EXPECT_EQ(asked, 0) << "close with no panel open asks nothing";
    EXPECT_EQ(changes.count(), 0);
    panels.unguardClose(&owner);
    panels.showSmall(&menu, KivoPanelSide::menu);
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // exception is therefore kept in the task and comes out where the task is awaited, not at the
    // call.
    panels.guardClose(&owner, []() -> QCoro::Task<bool> {
        throw std::runtime_error("no answer");
        co_return true;
    });
    testing::LogCapture log;
    panels.close();
    QCoreApplication::processEvents();
    EXPECT_EQ(panels.panel(), &menu);
    EXPECT_FALSE(panels.checking());
    EXPECT_TRUE(log.contains("kivo_panel_controller: close check failed: no answer"));

    std::optional<SharedCompletion<bool>> answer;
    // Each question makes a fresh completion that the test answers later, which keeps the check
    // pending across the calls below.
    panels.guardClose(&owner, [&]() -> QCoro::Task<bool> {
        answer.emplace();
        co_return co_await answer->future();
    });
    // The menu is open, so replacing it has to ask first. checking() is true with no events
    // processed, so the question is already under way when this call returns.
    panels.showLarge(sheet);
    ASSERT_TRUE(panels.checking());
    QPointer<QWidget> meanwhile = new QWidget;
    panels.showSmall(meanwhile, KivoPanelSide::center);
    // processEvents leaves deferred deletes queued when no event loop is running, so they are sent
    // by type. Until then the QPointer still holds the widget.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(meanwhile) << "a request while a question is pending is dropped, and its panel freed";
    panels.unguardClose(&owner);
    // The answer is yes, but it comes after the guard was removed, so it must not let the large
    // panel in.
    answer->complete(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(panels.panel(), &menu) << "the owner went away while its question was pending";
    EXPECT_EQ(changes.count(), 1) << "refused and cancelled requests notify nobody";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sheet) << "the panel of the cancelled request is freed";
}

TEST(KivoPanelController, APanelTheGuardRefusesIsFreedAndTheOpenOneKept) {
    QWidget menu;
    KivoPanelController panels;
    QObject owner;
    panels.showSmall(&menu, KivoPanelSide::menu);
    panels.guardClose(&owner, []() -> QCoro::Task<bool> { co_return false; });
    QPointer<QWidget> refused = new QWidget;
    panels.showLarge(refused);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(panels.panel(), &menu);
    EXPECT_FALSE(refused);
    // The guard refuses again, but this time the requested panel is the open one. Freeing it like
    // other refused panels would delete a widget that lives on the stack.
    panels.showSmall(&menu, KivoPanelSide::menu);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(panels.panel(), &menu) << "the open panel asked again is never freed";
}

TEST(KivoPanelScope, CarriesTheControllerAndTheHostFollowsANewOne) {
    KivoPanelController first, second;
    auto* body = new QWidget;
    auto* deep = new QWidget(body);
    KivoPanelHost host(first, KivoStageForm::tabletWide, body);
    KivoPanelScope* scope = KivoPanelScope::above(deep);
    ASSERT_NE(scope, nullptr);
    QSignalSpy moved(scope, &KivoPanelScope::controllerChanged);
    auto* open = new QLabel("open");
    // Opened before the host knows this controller, so the change has already been announced. The
    // host has to read the open panel when it switches.
    second.showLarge(open);
    host.setController(second);
    host.setController(second);
    EXPECT_EQ(moved.count(), 1) << "dependents hear only of a new controller";
    EXPECT_EQ(&KivoPanelHost::of(deep), &second);
    EXPECT_EQ(host.panelView()->widget(), open) << "the host takes over the open panel";
    QLabel elsewhere("elsewhere");
    // Were the host still listening to the first controller, this would replace the panel it
    // shows.
    first.showLarge(&elsewhere);
    EXPECT_EQ(host.panelView()->widget(), open) << "the old controller is no longer heard";
}

}  // namespace
}  // namespace quorvalen
