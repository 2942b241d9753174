/*
 * Puts the jingle screens into a desk window and operates them by object name, as a user would by
 * hand. showJingles() and showRecorder() build a screen on the library, outputs and touch lock of
 * this rig, hand it to the panel controller and pump until it has settled. tap() clicks a widget
 * and pumps again, so the result can be read right after it. Callbacks that lead out of a screen
 * are noted in calls, in the order they came.
 */
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "desk_window.h"
#include "jingle_rig.h"
#include "l10n/app_localizations.h"
#include "screens/kivo_dj/jingles/jingle_action.h"
#include "screens/kivo_dj/jingles/jingle_record_screen.h"
#include "screens/kivo_dj/jingles/jingles_screen.h"
#include "screens/kivo_dj/layout/kivo_panel_controller.h"
#include "screens/kivo_dj/layout/kivo_panel_host.h"
#include "screens/kivo_dj/state/kivo_touch_lock.h"
#include "take_microphone.h"

namespace quorvalen::testing {

// The jingle screens in a desk panel host over the engine double, the real library in a temporary
// folder and a scripted microphone.
struct JingleScreensRig {
    LibraryRig jingles;
    TakeRecorders recorders;
    // Read at each createRecorder() call, so a test can swap the factory before the record screen
    // opens.
    platform::AudioRecorderFactory* recorderFactory = &recorders;
    ListenableValue<bool> setRecording{false};
    QTemporaryDir temporary;
    KivoTouchLock lock{[] {}};
    KivoPanelController panels;
    std::unique_ptr<QWidget> window;
    QStringList calls;
    bool settingsOpen = true;

    explicit JingleScreensRig(int width = 1280, AppLocale locale = AppLocale::english(), int height = 720) {
        // Set before the window and screens are built, so their texts come out in this locale.
        syncActiveLocale(locale);
        jingles.open();
        jingles.sound.controls.loadTrack(DeckId::a, 48000 * 60);
        window = deskWindow(width, height, locale);
        // The host joins the window's child tree, which is why find() can reach the panels through
        // the window.
        auto* host = new KivoPanelHost(panels, KivoStageForm::tabletWide, new QWidget, nullptr, {}, {}, 0, window.get());
        host->setGeometry(window->rect());
        window->show();
    }
    ~JingleScreensRig() {
        // The screens were given plain pointers to the lock and the outputs, so the window goes
        // first, while these still live. The active locale is shared between tests, so English is
        // put back at the end.
        window.reset();
        settle();
        syncActiveLocale(AppLocale::english());
    }

    JinglesScreen* showJingles(JinglesOpening opening = JinglesOpening::list) {
        JinglesScreen::Inputs in;
        in.library = jingles.library;
        in.outputs = jingles.sound.outputs.get();
        in.touchLock = &lock;
        in.onRecord = [this] { calls.append(QStringLiteral("record")); };
        in.onPhrase = [this] { calls.append(QStringLiteral("phrase")); };
        in.opening = opening;
        auto* screen = new JinglesScreen(std::move(in));
        // The returned pointer is good until the host lets the panel go and pump() deletes it.
        panels.showLarge(screen);
        pump();
        return screen;
    }
    std::shared_ptr<JingleRecorder> createRecorder() {
        JingleRecorder::Inputs inputs;
        inputs.library = jingles.library;
        inputs.session = &jingles.sound.session();
        inputs.setRecording = &setRecording;
        inputs.snapshots = jingles.sound.stream;
        inputs.routes = &jingles.sound.routes;
        inputs.recorders = recorderFactory;
        inputs.scheduler = &jingles.sound.scheduler;
        inputs.temporaryDirectory = [this] { return temporary.path(); };
        return JingleRecorder::create(std::move(inputs));
    }
    JingleRecordScreen* showRecorder() {
        JingleRecordScreen::Inputs in;
        in.createRecorder = [this] { return createRecorder(); };
        in.library = jingles.library;
        in.outputs = jingles.sound.outputs.get();
        in.touchLock = &lock;
        in.onBack = [this] { calls.append(QStringLiteral("back")); };
        in.onUseFile = [this] { calls.append(QStringLiteral("file")); };
        in.onPhrase = [this] { calls.append(QStringLiteral("phrase")); };
        in.openSettings = [this]() -> QCoro::Task<bool> {
            calls.append(QStringLiteral("settings"));
            // Read when the screen asks, so a test can change the answer after the screen is
            // shown.
            co_return settingsOpen;
        };
        auto* screen = new JingleRecordScreen(std::move(in));
        panels.showLarge(screen);
        pump();
        return screen;
    }

    // Runs the due work and deletes the panels the host let go.
    void pump() {
        jingles.pump();
        // Qt does not handle deferred deletes in plain event processing outside a running event
        // loop, so they are sent by hand. The second round runs work that the deletions set off.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        jingles.pump();
    }
    template <typename T = KivoPressable>
    T* find(const QString& key) const {
        // Null both when the name is missing and when the widget is of another type.
        return window->findChild<T*>(key);
    }
    bool enabled(const QString& key) const {
        // A missing widget counts as disabled, so a false answer does not prove that the widget
        // exists.
        auto* widget = find<QWidget>(key);
        return widget && widget->isEnabled();
    }
    bool shown(const QString& key) const {
        auto* widget = find<QWidget>(key);
        // Judged relative to the window, so a hidden parent in between gives false.
        return widget && widget->isVisibleTo(window.get());
    }
    QString textOf(const QString& key) const {
        auto* label = find<QLabel>(key);
        // Empty for a missing or hidden label as well as for a blank one.
        return label && label->isVisibleTo(window.get()) ? label->text() : QString();
    }
    void tap(const QString& key) {
        auto* button = find<QWidget>(key);
        ASSERT_NE(button, nullptr) << key.toStdString();
        // Checked first because a disabled widget would not react to the click, and the failure
        // would show up later and further from its cause.
        ASSERT_TRUE(button->isEnabled()) << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        pump();
    }
    // Records for that long and stops: the take holds that many samples.
    void recordTake(Millis length) {
        tap(QStringLiteral("jingle-record-start"));
        ASSERT_TRUE(shown(QStringLiteral("jingle-record-stop")));
        // Set before time moves and before the stop: 1500 ms gives 72,000 samples.
        recorders.mic->takeSamples = length.count() * 48;
        jingles.sound.scheduler.advance(length);
        pump();
        tap(QStringLiteral("jingle-record-stop"));
    }
    void output(OutputKind kind, const QString& name = QStringLiteral("Output")) {
        jingles.sound.controls.setOutput(kind, name, 2);
        jingles.sound.snapshot();
        // Lets a screen that is already open take in the new output.
        pump();
    }
};

}  // namespace quorvalen::testing
