/*
 * Opens a KivoMenu in a panel host inside a 1000 by 560 window and checks which cells can be
 * pressed, where the focus lands, what the status lines say and how the panel closes. A cell
 * becomes pressable when its destination is given a callback. The recording state reaches the menu
 * through a published snapshot and the output state through a ListenableValue, so the tests change
 * these sources and then read the menu.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "l10n/localization_scope.h"
#include "screens/kivo_dj/layout/kivo_panel_controller.h"
#include "screens/kivo_dj/layout/kivo_panel_host.h"
#include "screens/kivo_dj/recording/set_recording_reading.h"
#include "screens/kivo_dj/services/fake_kivo_engine.h"
#include "screens/kivo_dj/services/kivo_output_reading.h"
#include "screens/kivo_dj/state/kivo_snapshot_stream.h"
#include "screens/kivo_dj/top_bar/kivo_menu.h"
#include "screens/kivo_dj/widgets/kivo_pressable.h"
#include "desk_window.h"
#include "support/screenshots.h"

namespace quorvalen {
namespace {

using testing::deskWindow;

// Goes through ten rounds, because handling one event can post another that a single pass would
// miss. The 1 ms waits are real time, so work that depends on a longer timer may still be pending
// afterwards.
void settleMenu() {
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(1);
    }
}

// The menu opened in a desk's panel host over the real recording and output readings.
struct MenuRig {
    FakeKivoEngine engine;
    KivoSnapshotStream stream;
    SnapshotSetRecordingReading recording{stream};
    ListenableValue<HeardPositionReading> heard;
    ListenableValue<KivoOutputState> state;
    KivoOutputReadingAdapter outputs{heard, state};
    KivoPanelController panels;
    // Declared after the readings and the panel controller, so it is destroyed before them and the
    // widgets inside never outlive what they refer to.
    std::unique_ptr<QWidget> window;
    KivoMenu* menu = nullptr;

    explicit MenuRig(AppLocale locale = AppLocale::english()) : window(deskWindow(1000, 560, locale)) {
        // The host becomes a descendant of the window, which is why no pointer to it is kept and
        // findChild can reach it on the next line.
        new KivoPanelHost(panels, KivoStageForm::tabletWide, new QWidget, nullptr, {}, {}, 0, window.get());
        window->findChild<KivoPanelHost*>()->setGeometry(0, 0, 1000, 560);
        setOutput(OutputKind::bluetoothMusic, QStringLiteral("JBL Go"));
    }
    ~MenuRig() { recording.dispose(); }

    void open(KivoMenuDestinations destinations) {
        // Shown before the menu opens, because QApplication::focusWidget() has nothing to report
        // for a window that is not on screen.
        window->show();
        menu = new KivoMenu(KivoStageForm::tabletWide, recording, outputs, std::move(destinations));
        panels.showSmall(menu, KivoPanelSide::menu);
        settleMenu();
    }
    // A frame count means a running recording of that length; nullopt means idle with 0 frames.
    // The rest of the snapshot is taken from the engine unchanged.
    void record(std::optional<std::int64_t> frames) {
        KivoSnapshot snapshot = engine.readSnapshot();
        snapshot.setRecording.state = frames ? SetRecordingState::recording : SetRecordingState::idle;
        snapshot.setRecording.recordedFrames = frames.value_or(0);
        stream.publish(snapshot);
        settleMenu();
    }
    // Copies the present state so that only the kind and the name change. Unlike record, it
    // processes no events before returning.
    void setOutput(OutputKind kind, std::optional<QString> name) {
        KivoOutputState next = state.value();
        next.output.kind = kind;
        next.output.name = std::move(name);
        state.setValue(next);
    }
    KivoPressable* cell(const QString& name) const {
        // Cells are found by object name, so "output" looks for kivoMenu-output. A name without a
        // cell gives null.
        return window->findChild<KivoPressable*>(QStringLiteral("kivoMenu-") + name);
    }
};

TEST(KivoMenuTest, OnlyTheOutputDestinationGreysTheRestAndFocusesIt) {
    MenuRig rig;
    int opened = 0;
    bool closedFirst = false;
    rig.open({.output = [&] {
        ++opened;
        // Looked up inside the callback, so a null panel proves that the menu was closed before
        // the destination ran, not merely by the end of the click.
        closedFirst = rig.panels.panel() == nullptr;
    }});
    for (KivoMenuItem item : KivoMenu::items()) {
        KivoPressable* cell = rig.cell(KivoMenu::nameOf(item));
        ASSERT_TRUE(cell) << KivoMenu::nameOf(item).toStdString();
        EXPECT_EQ(cell->pressableEnabled(), item == KivoMenuItem::output) << KivoMenu::nameOf(item).toStdString();
    }
    // The message of the next check dereferences the focus widget, so a null one has to stop the
    // test here.
    ASSERT_TRUE(QApplication::focusWidget());

    EXPECT_EQ(QApplication::focusWidget(), rig.cell("output")) << QApplication::focusWidget()->objectName().toStdString();
    testing::saveScreenshot(rig.menu, "kivo_menu_output_only");

    // effects has no callback, so the click must do nothing, and the menu stays open for the click
    // that follows.
    QTest::mouseClick(rig.cell("effects"), Qt::LeftButton);
    EXPECT_TRUE(rig.panels.panel());
    QTest::mouseClick(rig.cell("output"), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(closedFirst);
}

TEST(KivoMenuTest, WithoutDestinationsTheCloseButtonTakesFocusAndCloses) {
    MenuRig rig;
    // No destination means no pressable cell, so the focus has to go to the close button for the
    // menu to be usable from the keyboard.
    rig.open({});
    auto* close = rig.window->findChild<KivoPressable*>("kivoMenuClose");
    ASSERT_TRUE(close);
    EXPECT_EQ(QApplication::focusWidget(), close);
    EXPECT_EQ(close->accessibleName(), "Close the menu and go back to the kivo");
    QTest::keyClick(close, Qt::Key_Space);
    settleMenu();
    EXPECT_EQ(rig.panels.panel(), nullptr);
}

TEST(KivoMenuTest, StatusLinesFollowTheRecordingAndTheOutput) {
    struct Case {
        AppLocale locale;
        const char* stopped;
        const char* recordingLabel;
        const char* outputLabel;
    };
    for (const Case& c :
         {Case{AppLocale::english(), "stopped", "Record the set: 03:07. Opens the recording and the recorded sets",
               "Sound output: JBL Go. Opens the output screen"},
          Case{AppLocale::spanish(), "detenido", "Grabar el set: 03:07. Abre la grabación y los sets grabados",
               "Salida de sonido: JBL Go. Abre la pantalla de la salida"},
          Case{AppLocale::brazilianPortuguese(), "parado", "Gravar o set: 03:07. Abre a gravação e os sets gravados",
               "Saída do som: JBL Go. Abre a tela da saída"}}) {
        MenuRig rig(c.locale);
        KivoMenuDestinations all{.effects = [] {}, .jingles = [] {}, .recordSet = [] {}, .output = [] {},
                                 .chooseModules = [] {}, .controller = [] {}, .leave = [] {}};
        rig.open(all);
        EXPECT_EQ(rig.menu->recordingStatus().toStdString(), c.stopped);
        // With every destination given, the focus lands on effects; in the first test, where only
        // output could be pressed, it landed there instead.
        EXPECT_EQ(QApplication::focusWidget(), rig.cell("effects"));
        // 187 seconds at 48000 frames a second are 8976000 frames, shown as 03:07 since 187 = 3 *
        // 60 + 7.
        rig.record(187 * 48000);
        EXPECT_EQ(rig.menu->recordingStatus(), "03:07");
        EXPECT_EQ(rig.cell("recordSet")->accessibleName().toStdString(), c.recordingLabel);
        EXPECT_EQ(rig.cell("output")->accessibleName().toStdString(), c.outputLabel);
        // The language code keeps the three rounds from writing to the same screenshot name.
        testing::saveScreenshot(rig.menu, QStringLiteral("kivo_menu_recording_") + c.locale.languageCode);
        // Going back to idle restores the stopped text instead of showing 00:00.
        rig.record(std::nullopt);
        EXPECT_EQ(rig.menu->recordingStatus().toStdString(), c.stopped);
    }
}

TEST(KivoMenuTest, AnUnnamedOutputShowsItsKindsName) {
    MenuRig rig;
    rig.open({.output = [] {}});
    // An empty name and a missing one both count as unnamed, and in each case the name of the kind
    // takes its place, in the accessible name too.
    rig.setOutput(OutputKind::cable, QString());
    EXPECT_EQ(rig.menu->outputStatus(), "Cable");
    rig.setOutput(OutputKind::usbInterface, std::nullopt);
    EXPECT_EQ(rig.menu->outputStatus(), "USB interface");
    EXPECT_EQ(rig.cell("output")->accessibleName(), "Sound output: USB interface. Opens the output screen");
}

}  // namespace
}  // namespace quorvalen
