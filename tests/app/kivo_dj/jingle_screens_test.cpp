/*
 * Checks the jingle names, the waveform with its cut handles, and the jingle list screen through
 * what a user sees and taps. The waveform tests use WaveRig, whose callback feeds each cut back
 * into the widget, and work out seconds from pixels. The list tests prepare the library and the
 * engine double's load results, show the screen, tap widgets by name and compare texts, rows and
 * the library's snapshot. The preparation comes first, since a load result has to be known before
 * the tap that needs it.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QPainter>

#include "jingle_screens_rig.h"
#include "screens/kivo_dj/jingles/jingle_name.h"
#include "screens/kivo_dj/jingles/jingle_row.h"
#include "screens/kivo_dj/jingles/jingle_waveform.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/widgets/speaker_rehearsal_confirm.h"
#include "support/screenshots.h"

namespace quorvalen::testing {
namespace {

// Built-in jingles carry a key as their name, which is translated on display. An unknown key and a
// plain name such as Siren come back unchanged, so a user's own name is never altered by the
// locale.
TEST(JingleNameTest, BuiltInNamesAreTranslatedAndOthersKept) {
    struct Case {
        AppLocale locale;
        const char* siren;
        const char* horn;
        const char* call;
    };
    const Case cases[] = {{AppLocale::english(), "Siren", "Horn", "Call"},
                          {AppLocale::spanish(), "Sirena", "Bocina", "Llamada"},
                          {AppLocale::brazilianPortuguese(), "Sirene", "Buzina", "Chamada"}};
    for (const Case& c : cases) {
        syncActiveLocale(c.locale);
        // No widget is passed, so the language comes from the active locale set just above.
        EXPECT_EQ(jingleName(nullptr, QStringLiteral("kivoJinglesNameSiren")), QString::fromUtf8(c.siren));
        EXPECT_EQ(jingleName(nullptr, QStringLiteral("kivoJinglesNameHorn")), QString::fromUtf8(c.horn));
        EXPECT_EQ(jingleName(nullptr, QStringLiteral("kivoJinglesNameCall")), QString::fromUtf8(c.call));
        EXPECT_EQ(jingleName(nullptr, QStringLiteral("kivoJinglesNameOther")), QStringLiteral("kivoJinglesNameOther"));
        EXPECT_EQ(jingleName(nullptr, QStringLiteral("Siren")), QStringLiteral("Siren"));
    }
    // The active locale outlives the test. The checks above are EXPECTs, which do not return
    // early, so this line is reached even after a failure.
    syncActiveLocale(AppLocale::english());
}

// A waveform whose owner takes every cut at once, as the record screen does.
struct WaveRig {
    std::unique_ptr<QWidget> window;
    JingleWaveform* wave;
    // The cuts reported by the widget, in order; an empty list proves that a drag changed nothing.
    QList<std::pair<double, double>> cuts;
    JingleWaveform::Values values;

    WaveRig(int width, double duration, double start, double end, bool editable = true) {
        window = deskWindow(width, 120);
        wave = new JingleWaveform(window.get());
        wave->setGeometry(0, 0, width, 100);
        // Ten peaks make one accessibility step a tenth of the duration: one second for a 10 s
        // wave.
        values.peaks = QList<double>(10, 0.5);
        values.duration = duration;
        values.cutStart = start;
        values.cutEnd = end;
        values.startLabel = QStringLiteral("Cut start");
        values.endLabel = QStringLiteral("Cut end");
        // Without onCut the waveform is not editable: it shows the cut but offers no way to change
        // it.
        if (editable)
            values.onCut = [this](double s, double e) {
                // The widget reports a cut and gets it back through setValues, so during a drag
                // the strips move before the next mouse event arrives.
                cuts.append({s, e});
                values.cutStart = s;
                values.cutEnd = e;
                wave->setValues(values);
            };
        wave->setValues(values);
        window->show();
    }
    void drag(CutHandle handle, int dx) {
        JingleCutStrip* strip = wave->strip(handle);
        const QPoint at = strip->rect().center();
        QTest::mousePress(strip, Qt::LeftButton, {}, at);
        // The strip moves along with the cut, so positions are kept in global coordinates and
        // mapped back to the strip at each step. Local ones would shift under the pointer and
        // falsify the distance.
        const QPoint global = strip->mapToGlobal(at);
        // Four moves of growing distance: a dx of 40 gives 10, 20, 30 and 40 px from the press.
        for (int step = 1; step <= 4; ++step) {
            // A move event names no button of its own but carries the left one as held, as Qt does
            // during a drag.
            QMouseEvent move(QEvent::MouseMove, strip->mapFromGlobal(global + QPoint(dx * step / 4, 0)),
                             QPointF(global + QPoint(dx * step / 4, 0)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(strip, &move);
        }
        QTest::mouseRelease(strip, Qt::LeftButton, {}, strip->mapFromGlobal(global + QPoint(dx, 0)));
    }
};

TEST(JingleWaveformTest, HandlesLyingOnEachOtherFollowTheDragDirection) {
    // Track 200 wide over 10 s: 20 px are one second.
    {
        // The handles lie together at 4 s. 40 px to the right are 2 s, so the end goes to 6
        // although the start strip was pressed.
        WaveRig rig(248, 10, 4, 4);
        rig.drag(CutHandle::start, 40);
        ASSERT_FALSE(rig.cuts.isEmpty());
        EXPECT_DOUBLE_EQ(rig.values.cutStart, 4);
        EXPECT_DOUBLE_EQ(rig.values.cutEnd, 6) << "a drag to the right takes the end handle";
    }
    {
        WaveRig rig(248, 10, 4, 4);
        // The mirror case: the end strip is pressed, but 40 px to the left bring the start to 4 -
        // 2 = 2.
        rig.drag(CutHandle::end, -40);
        EXPECT_DOUBLE_EQ(rig.values.cutStart, 2) << "a drag to the left takes the start handle";
        EXPECT_DOUBLE_EQ(rig.values.cutEnd, 4);
    }
}

// Distances of 400 px stand for 20 s, twice the track, so each drag must run into a limit. The
// start is held between 0 and the end, the end between the start and the duration.
TEST(JingleWaveformTest, DragsStopAtTheEndsAndTheOtherHandle) {
    struct Case {
        CutHandle handle;
        int dx;
        double start;
        double end;
    };
    // 2 - 20 = -18 s is held at 0. To the right, 2 + 20 = 22 s is held at the end handle, 6.
    const Case cases[] = {{CutHandle::start, -400, 0, 6},
                          {CutHandle::start, 400, 6, 6},
                          {CutHandle::end, 400, 2, 10},
                          {CutHandle::end, -400, 2, 2}};
    for (const Case& c : cases) {
        WaveRig rig(248, 10, 2, 6);
        // The first of the four moves is already 100 px or 5 s, so the handles can meet early, as
        // in 2 + 5 > 6. The pressed handle stays the one being dragged after that, unlike when
        // both lie together at the press.
        rig.drag(c.handle, c.dx);
        EXPECT_DOUBLE_EQ(rig.values.cutStart, c.start) << c.dx;
        EXPECT_DOUBLE_EQ(rig.values.cutEnd, c.end) << c.dx;
    }
}

TEST(JingleWaveformTest, ATrackWithNoRoomMovesNothing) {
    // The track is 48 px narrower than the widget, as 248 gives 200, so a width of 48 leaves 0.
    // Pixels then have no length in seconds and a division by the width must not happen.
    WaveRig rig(48, 10, 2, 6);
    EXPECT_EQ(rig.wave->trackWidth(), 0);
    rig.drag(CutHandle::end, 30);
    // Called directly as well, without a mouse press before it.
    rig.wave->dragUpdate(CutHandle::start, 30);
    EXPECT_TRUE(rig.cuts.isEmpty());
}

TEST(JingleWaveformTest, AccessibleValuesAndStepsOnlyWhileEditable) {
    WaveRig rig(248, 10, 2, 6);
    JingleCutStrip* start = rig.wave->strip(CutHandle::start);
    JingleCutStrip* end = rig.wave->strip(CutHandle::end);
    EXPECT_EQ(start->accessibleName(), QStringLiteral("Cut start"));
    EXPECT_EQ(start->valueText(), QStringLiteral("2.00"));
    EXPECT_EQ(start->increasedValue(), QStringLiteral("3.00")) << "one step is the duration over 10 peaks";
    EXPECT_EQ(end->increasedValue(), QStringLiteral("7.00"));
    // Asks Qt's accessibility layer instead of the strip, to show that a screen reader gets the
    // same value.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(end);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(QAccessible::Value), QStringLiteral("6.00"));
    ASSERT_NE(node->actionInterface(), nullptr);
    // Goes the same way as a drag: 6 - 1 = 5 is reported through onCut, and the rig stores it.
    node->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_DOUBLE_EQ(rig.values.cutEnd, 5);

    // One second steps from here would leave the range: 0 - 1 = -1 is held at 0 and 9.5 + 1 = 10.5
    // at 10.
    rig.values.cutStart = 0;
    rig.values.cutEnd = 9.5;
    rig.wave->setValues(rig.values);
    EXPECT_EQ(start->decreasedValue(), QStringLiteral("0.00")) << "clamped to the range";
    EXPECT_EQ(end->increasedValue(), QStringLiteral("10.00"));

    WaveRig still(248, 10, 2, 6, false);
    JingleCutStrip* fixed = still.wave->strip(CutHandle::start);
    EXPECT_TRUE(fixed->actionNames().isEmpty());
    EXPECT_EQ(fixed->increasedValue(), std::nullopt);
    EXPECT_EQ(fixed->decreasedValue(), std::nullopt);
    // Neither an action nor a drag may move a fixed cut. The value is read from the widget itself,
    // since no callback copies cuts into the rig here.
    fixed->doAction(QAccessibleActionInterface::increaseAction());
    still.drag(CutHandle::start, 40);
    EXPECT_DOUBLE_EQ(still.wave->values().cutStart, 2);
}

TEST(JingleWaveformTest, OnlyColumnsInsideTheCutTakeTheKeptColour) {
    // Paints the peaks at 100 by 40 and reads one pixel at half height. Ten peaks get 10 px each,
    // so x 45 falls into the column from 0.4 to 0.5.
    auto pixel = [](const Peaks& peaks, int x) {
        QImage image(100, 40, QImage::Format_ARGB32);
        QPainter painter(&image);
        peaks.paint(painter, image.size());
        // Painting has to be ended before the image is read.
        painter.end();
        return image.pixelColor(x, 20);
    };
    const QColor kept = KivoPalette::jingleRecordedWave();
    // The cut from 0.3 to 0.6 covers x 30 to 60: 45 lies inside, 15 before it and 85 after it.
    const Peaks cut(QList<double>(10, 1.0), 0.3, 0.6);
    EXPECT_EQ(pixel(cut, 45), kept);
    EXPECT_NE(pixel(cut, 15), kept);
    EXPECT_NE(pixel(cut, 85), kept);
    EXPECT_NE(pixel(Peaks(QList<double>(10, 1.0), 0.4, 0.4), 45), kept) << "an empty cut keeps nothing";
    // With no peaks nothing is drawn at this spot but the ground, which gives the colour to
    // compare silent columns with.
    const QColor ground = pixel(Peaks({}, 0, 0), 50);
    EXPECT_EQ(pixel(Peaks(QList<double>(10, 0.0), 0, 1), 50), ground) << "silent columns have no height";

    // A duration of zero gives no scale for placing the handles, so both strips stay at the left
    // edge.
    WaveRig empty(248, 0, 0, 0);
    EXPECT_EQ(empty.wave->strip(CutHandle::start)->x(), 0);
    EXPECT_EQ(empty.wave->strip(CutHandle::end)->x(), 0);

    // Copies of a QList share their data, so both Peaks hold the same list and need no repaint.
    // The list in the next check has equal contents but its own data, and that already counts as a
    // change.
    const QList<double> list(4, 0.5);
    EXPECT_FALSE(Peaks(list, 0, 1).shouldRepaint(Peaks(list, 0, 1)));
    EXPECT_TRUE(Peaks(QList<double>(4, 0.5), 0, 1).shouldRepaint(Peaks(list, 0, 1))) << "another list";
    EXPECT_TRUE(Peaks(list, 0.1, 1).shouldRepaint(Peaks(list, 0, 1)));
}

// Null when the row is not in the list, for instance because a filter leaves it out.
JingleRow* rowOf(const JingleScreensRig& rig, const QString& id) {
    return rig.find<JingleRow>(QStringLiteral("jingle-row-") + id);
}

TEST(JinglesScreenTest, RowsShowOriginsButtonsAndTheirActions) {
    JingleScreensRig rig;
    // 65 s and a half, 3,144,000 frames, which the row shows rounded up as 1:06.
    const JingleRecord mine = rig.jingles.saveTake(QStringLiteral("Intro"), 48000 * 65 + 24000);
    const JingleRecord gone = rig.jingles.saveTake(QStringLiteral("Gone"));
    // After the reopen the takes are not loaded, so the library has to go back to the file. It is
    // removed first and then triggered, which is how the library finds out that it is missing.
    rig.jingles.reopen();
    QFile::remove(rig.jingles.path(gone.file()));
    rig.jingles.trigger(gone.id());
    rig.showJingles();

    JingleRow* horn = rowOf(rig, QStringLiteral("app:buzina"));
    ASSERT_NE(horn, nullptr);
    EXPECT_TRUE(horn->detail().startsWith(QStringLiteral("from the app · "))) << horn->detail().toStdString();
    EXPECT_EQ(horn->buttonLines(), QStringList{QStringLiteral("on the Horn button")});
    // A built-in jingle offers no delete button, while a take can be deleted even when its file is
    // missing.
    EXPECT_EQ(rig.find(QStringLiteral("jingle-delete-app:buzina")), nullptr);
    EXPECT_TRUE(rig.enabled(QStringLiteral("jingle-play-app:buzina")));

    ASSERT_NE(rowOf(rig, mine.id()), nullptr);
    EXPECT_EQ(rowOf(rig, mine.id())->detail(), QStringLiteral("recorded · 1:06"));
    EXPECT_EQ(rowOf(rig, gone.id())->detail(), QStringLiteral("file missing"));
    EXPECT_FALSE(rig.enabled(QStringLiteral("jingle-play-") + gone.id()));
    EXPECT_TRUE(rig.enabled(QStringLiteral("jingle-delete-") + gone.id()));

    // Filter 2 leaves the take and hides the built-in rows, filter 1 does the reverse, and filter
    // 0 brings both back for the assignment below.
    rig.tap(QStringLiteral("jingles-filter-2"));
    EXPECT_EQ(rowOf(rig, QStringLiteral("app:buzina")), nullptr);
    EXPECT_NE(rowOf(rig, mine.id()), nullptr);
    EXPECT_TRUE(rig.find(QStringLiteral("jingles-filter-2"))->toggled().value_or(false));
    rig.tap(QStringLiteral("jingles-filter-1"));
    EXPECT_EQ(rowOf(rig, mine.id()), nullptr);
    EXPECT_NE(rowOf(rig, QStringLiteral("app:sirene")), nullptr);

    rig.tap(QStringLiteral("jingles-filter-0"));
    // Selecting a pad puts assign buttons on the rows. The jingle already on that pad gets none,
    // and one whose file is missing gets a disabled one.
    rig.tap(QStringLiteral("jingles-pad-buzina"));
    EXPECT_EQ(rig.find(QStringLiteral("jingle-assign-app:buzina")), nullptr) << "already on the horn";
    EXPECT_FALSE(rig.enabled(QStringLiteral("jingle-assign-") + gone.id()));
    EXPECT_TRUE(rig.enabled(QStringLiteral("jingle-assign-") + mine.id()));
    EXPECT_EQ(rig.textOf(QStringLiteral("jingles-hint")), QStringLiteral("Horn ← pick the sound"));
    saveScreenshot(rig.window.get(), QStringLiteral("kivo_jingles_selected"));
}

TEST(JinglesScreenTest, AssigningClearsTheSelectionOrKeepsItWithTheRefusal) {
    JingleScreensRig rig;
    const JingleRecord good = rig.jingles.saveTake(QStringLiteral("Good"));
    const JingleRecord bad = rig.jingles.saveTake(QStringLiteral("Bad"));
    // Saving has already loaded both takes, so the library is reopened to forget them. The refusal
    // set next then meets the load that the assignment causes.
    rig.jingles.reopen();
    rig.jingles.sound.controls.setJingleFile(rig.jingles.path(bad.file()),
                                             JingleLoadOutcome::refused(JingleLoadStatus::refusedFormat));
    auto* screen = rig.showJingles();

    rig.tap(QStringLiteral("jingles-pad-buzina"));
    rig.tap(QStringLiteral("jingle-assign-") + bad.id());
    EXPECT_EQ(screen->selected(), JingleButton::horn);
    EXPECT_EQ(rig.textOf(QStringLiteral("jingles-message")),
              QStringLiteral("This file format is not accepted. Use MP3, WAV, AIFF, FLAC or M4A."));
    // A refused assignment leaves the button with the jingle it had.
    EXPECT_EQ(rig.jingles.library->snapshot().buttons().horn, jingleBuiltInId(JingleButton::horn));

    // The pad is still selected after the refusal, so another row can be tried without tapping the
    // pad again.
    rig.tap(QStringLiteral("jingle-assign-") + good.id());
    EXPECT_EQ(screen->selected(), std::nullopt);
    EXPECT_EQ(rig.jingles.library->snapshot().buttons().horn, good.id());
    EXPECT_EQ(rowOf(rig, good.id())->buttonLines(), QStringList{QStringLiteral("on the Horn button")});
}

TEST(JinglesScreenTest, CloseClearsTheSelectionFirst) {
    JingleScreensRig rig;
    auto* screen = rig.showJingles();
    rig.tap(QStringLiteral("jingles-pad-chamada"));
    EXPECT_EQ(screen->selected(), JingleButton::call);
    rig.tap(QStringLiteral("jingles-pad-chamada"));
    EXPECT_EQ(screen->selected(), std::nullopt) << "a second tap clears it";
    rig.tap(QStringLiteral("jingles-pad-chamada"));
    rig.tap(QStringLiteral("jingles-close"));
    EXPECT_EQ(screen->selected(), std::nullopt);
    // The same button has two stages: with a pad selected it clears the selection, and without one
    // it closes the panel.
    EXPECT_NE(rig.panels.panel(), nullptr) << "the first close only clears the selection";
    rig.tap(QStringLiteral("jingles-close"));
    EXPECT_EQ(rig.panels.panel(), nullptr);
}

TEST(JinglesScreenTest, WhileTheMicrophoneRecordsPadsAreOffAndPlayIsRefused) {
    JingleScreensRig rig;
    rig.showJingles();
    EXPECT_TRUE(rig.enabled(QStringLiteral("jingles-pad-sirene")));
    // The library is told directly, so no recorder or microphone takes part.
    rig.jingles.library->microphoneRecordingStarted();
    rig.pump();
    for (const char* key : {"jingles-pad-sirene", "jingles-pad-buzina", "jingles-pad-chamada"})
        EXPECT_FALSE(rig.enabled(QString::fromLatin1(key))) << key;
    // The play button stays enabled, as tap() checks, and the refusal shows up as a message
    // instead.
    rig.tap(QStringLiteral("jingle-play-app:sirene"));
    EXPECT_EQ(rig.textOf(QStringLiteral("jingles-message")), QStringLiteral("A jingle is being recorded on the microphone"));
    rig.jingles.library->microphoneRecordingStopped();
    rig.pump();
    rig.tap(QStringLiteral("jingles-pad-listen-sirene"));
    // textOf() gives an empty string for a hidden label too, so this holds whether the message is
    // blanked or hidden.
    EXPECT_EQ(rig.textOf(QStringLiteral("jingles-message")), QString()) << "a played jingle clears the message";
}

TEST(JinglesScreenTest, OpenedToLoadAFileItAsksAtOnce) {
    JingleScreensRig rig;
    auto* screen = rig.showJingles(JinglesOpening::loadFile);
    ASSERT_TRUE(screen->question());
    EXPECT_EQ(rig.textOf(QStringLiteral("jingles-question-title")), QStringLiteral("Load from file"));
    // The import button may be disabled or the screen idle; an enabled button on a busy screen is
    // what must not happen.
    EXPECT_FALSE(rig.enabled(QStringLiteral("jingles-import")) && screen->busy());
    saveScreenshot(rig.window.get(), QStringLiteral("kivo_jingles_question"));

    // Starts as true, so the false below has to come from the answer.
    bool second = true;
    // The screen and the result pointer are parameters, not captures: the coroutine keeps its
    // parameters, while the lambda object is gone once this statement ends.
    detach([](JinglesScreen* s, bool* out) -> QCoro::Task<void> {
        auto asking = s->confirm(QStringLiteral("Another"), QString(), QStringLiteral("Yes"));
        *out = co_await std::move(asking);
    }(screen, &second), "test");
    rig.pump();
    EXPECT_FALSE(second) << "a second question is answered no";

    rig.tap(QStringLiteral("jingles-question-no"));
    EXPECT_FALSE(screen->question());
    // The picker counts a dialog as soon as it opens, so 0 proves that none was shown.
    EXPECT_EQ(rig.jingles.picker->mostOpen, 0) << "Cancel picks no file";
    EXPECT_TRUE(rig.shown(QStringLiteral("jingles-list")));
}

TEST(JinglesScreenTest, DeletingAsksAndTheImportRefusalIsShown) {
    JingleScreensRig rig;
    const JingleRecord mine = rig.jingles.saveTake(QStringLiteral("Mine"));
    rig.showJingles();
    rig.tap(QStringLiteral("jingle-delete-") + mine.id());
    EXPECT_EQ(rig.textOf(QStringLiteral("jingles-question-title")), QStringLiteral("Delete the jingle Mine?"));
    rig.tap(QStringLiteral("jingles-question-yes"));
    // Checked in the library as well as on the screen, since a row could vanish without the jingle
    // being deleted.
    EXPECT_FALSE(rig.jingles.library->snapshot().jingle(mine.id()));
    EXPECT_EQ(rowOf(rig, mine.id()), nullptr);

    const QString source = rig.jingles.dir.filePath(QStringLiteral("long.mp3"));
    write(source);
    rig.jingles.picker->picks.append(PickedJingleFile{source, QStringLiteral("long.mp3")});
    // The import copies the file under the next id, so the refusal is set for that path before the
    // button is tapped.
    const QString copy = QStringLiteral("user/file-") + rig.jingles.idOf(rig.jingles.nextId + 1) + QStringLiteral(".wav");
    rig.jingles.sound.controls.setJingleFile(rig.jingles.path(copy),
                                             JingleLoadOutcome::refused(JingleLoadStatus::refusedTooLong));
    rig.tap(QStringLiteral("jingles-import"));
    // The import asks first, and the picker is reached after a yes.
    rig.tap(QStringLiteral("jingles-question-yes"));
    EXPECT_EQ(rig.textOf(QStringLiteral("jingles-message")), QStringLiteral("Too long for a jingle. A long track goes to Music."));
}

TEST(JinglesScreenTest, ASpeakerStartWaitsForTheConfirmation) {
    JingleScreensRig rig;
    auto* screen = rig.showJingles();
    // The rig starts on a cable output, so the switch to the speaker is what brings up the
    // confirmation.
    rig.output(OutputKind::speaker, QStringLiteral("Phone speaker"));
    rig.tap(QStringLiteral("jingle-play-app:buzina"));
    EXPECT_EQ(screen->confirmationId(), QStringLiteral("app:buzina"));
    EXPECT_TRUE(rig.shown(QStringLiteral("jingles-confirm")));
    saveScreenshot(rig.window.get(), QStringLiteral("kivo_jingles_speaker_confirm"));
    auto* confirm = rig.window->findChild<SpeakerRehearsalConfirm*>();
    ASSERT_NE(confirm, nullptr);
    // Dragging over the full travel and letting go confirms. This bypasses tap(), so the rig is
    // pumped by hand afterwards.
    confirm->dragUpdate(confirm->travel());
    confirm->dragEnd();
    rig.pump();
    EXPECT_EQ(screen->confirmationId(), std::nullopt);
    EXPECT_TRUE(rig.jingles.sound.engine.readSnapshot().jingles.playing.contains(QStringLiteral("app:buzina")))
        << "confirmed, the jingle plays";
}

TEST(JinglesScreenTest, CompactBelow900) {
    struct Case {
        int width;
        bool compact;
        const char* picture;
    };
    // 899 is one pixel under the limit.
    for (const Case& c : {Case{1280, false, "kivo_jingles_1280"}, Case{899, true, "kivo_jingles_899"}}) {
        JingleScreensRig rig(c.width);
        rig.jingles.saveTake(QStringLiteral("Opening night"));
        auto* screen = rig.showJingles();
        EXPECT_EQ(screen->compact(), c.compact) << c.width;
        EXPECT_EQ(rig.shown(QStringLiteral("jingles-record")), !c.compact);
        EXPECT_EQ(rig.find<JingleAction>(QStringLiteral("jingles-import"))->width(), c.compact ? 156 : 240);
        // The filter is a pressable but not a JingleAction, so the search by that type finds
        // nothing and the next line finds it with the default type.
        EXPECT_EQ(rig.find<JingleAction>(QStringLiteral("jingles-filter-0")), nullptr);
        EXPECT_EQ(rig.find(QStringLiteral("jingles-filter-0"))->width(), c.compact ? 68 : 80);
        // The record button is hidden in the compact form, but this one leads to the recorder at
        // both widths.
        rig.tap(QStringLiteral("jingles-new"));
        rig.tap(QStringLiteral("jingles-phrase"));
        EXPECT_EQ(rig.calls, (QStringList{QStringLiteral("record"), QStringLiteral("phrase")}));
        saveScreenshot(rig.window.get(), QString::fromLatin1(c.picture));
    }
}

}  // namespace
}  // namespace quorvalen::testing
